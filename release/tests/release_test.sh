#!/usr/bin/env bash
# The release archive that the target lumaset_release wrote: its checksum
# beside it (sha256sum -c), its entries,
# their checksums (sha256sum -c), the read-me's CR LF line ends, the commit's
# time on every entry, no link time in any image, and the same bytes when
# made again from the same files. Then a release signed with a throwaway
# certificate, as a build with the signing options makes it (containers
# signed by the build's signing step, the tools by the release): every
# executable verifies and the sums are those of the signed files.
# Usage: release_test.sh CMAKE MAKE_RELEASE SIGN_SCRIPT OSSLSIGNCODE OPENSSL ZIP README_IN SOURCE_DIR WORK NAME=FILE...
#        (NAME=FILE: the release's inputs, as the target passes them)
set -u
cmake=$1 make_release=$2 sign=$3 osslsigncode=$4 openssl=$5 zip=$6 readme_in=$7 source=$8 work=$9
shift 9
inputs=("$@")
failures=0
fail() { printf 'FAIL %s\n' "$*"; failures=$((failures + 1)); }

[ -f "$zip" ] || { echo "no $zip: build the target lumaset_release first (scripts/test does)"; exit 1; }
rm -rf "$work" && mkdir -p "$work" || exit 1
version=$(basename "$zip" | sed -n 's/^lumaset-\(.*\)-windows\.zip$/\1/p')
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct)}
executables=(lumaset-cli-x64.exe lumaset-cli.exe lumaset-interactive.exe lumaset.exe)
entries="README.txt SHA256SUMS ${executables[*]}"

# make_release OUT_DIR NAME=FILE... [-D...]: the release script on the given inputs.
make_release() {
  local out=$1 files=()
  shift
  while [ $# -gt 0 ] && [ "${1#-D}" = "$1" ]; do files+=("$1"); shift; done
  "$cmake" -DVERSION="$version" -DSOURCE_DIR="$source" -DOUT_DIR="$out" -DREADME_IN="$readme_in" \
    "-DFILES=$(IFS='|'; echo "${files[*]}")" "$@" -P "$make_release"
}

# check_release ZIP DIR: lists ZIP, checks it against its checksum beside it,
# unpacks it into DIR and checks what every release holds.
check_release() {
  local zip=$1 dir=$2 names file offset stamp
  unzip -l "$zip"
  [ "$(cut -c67- "$zip.sha256" 2>/dev/null)" = "$(basename "$zip")" ] || fail "$zip.sha256: not the one line for the zip"
  (cd "$(dirname "$zip")" && sha256sum -c --strict "$(basename "$zip").sha256") || fail "$zip: sha256sum -c beside it"
  names=$(unzip -Z1 "$zip" | tr '\n' ' ')
  [ "$names" = "$entries " ] || fail "$zip: entries [$names], expected [$entries ]"
  mkdir -p "$dir" && unzip -q -d "$dir" "$zip" || { fail "$zip: cannot unpack"; return; }
  (cd "$dir" && sha256sum -c --strict SHA256SUMS) || fail "$zip: sha256sum -c"
  names=$(cut -c67- "$dir/SHA256SUMS" | tr '\n' ' ')
  [ "$names" = "README.txt ${executables[*]} " ] || fail "$zip: SHA256SUMS covers [$names]"

  [ "$(wc -l <"$dir/README.txt")" = "$(grep -c $'\r$' "$dir/README.txt")" ] || fail "README.txt: a line without CR LF"
  [ -z "$(tail -c 1 "$dir/README.txt")" ] || fail "README.txt: no line end at its end"
  for name in "${executables[@]}" "$version"; do
    grep -qF "$name" "$dir/README.txt" || fail "README.txt does not name $name"
  done

  # zip keeps even seconds, rounded up.
  stamp=$(TZ=UTC date -d "@$(((epoch + 1) / 2 * 2))" +%Y%m%d.%H%M%S)
  names=$(TZ=UTC zipinfo -T "$zip" | awk 'NF == 8 { print $7 }' | sort -u | tr '\n' ' ')
  [ "$names" = "$stamp " ] || fail "$zip: entry times [$names], expected the commit's [$stamp ]"

  for file in "${executables[@]}"; do
    offset=$(od -An -tu4 -j 60 -N 4 "$dir/$file" | tr -d ' ')
    stamp=$(od -An -tu4 -j $((offset + 8)) -N 4 "$dir/$file" | tr -d ' ')
    [ "$stamp" = 0 ] || fail "$file: link time $stamp in the image"
  done
}

echo "== the release: $zip"
check_release "$zip" "$work/unsigned"
for input in "${inputs[@]}"; do
  cmp -s "${input#*=}" "$work/unsigned/${input%%=*}" ||
    fail "${input%%=*} differs from the build's ${input#*=} (an old release? build the target lumaset_release)"
done
make_release "$work/again" "${inputs[@]}" >/dev/null || fail "making the release again"
cmp -s "$zip" "$work/again/$(basename "$zip")" || fail "the release made again from the same files differs"

echo "== failures leave no archive"
make_release "$work/missing" "${inputs[@]}" "lumaset-extra.exe=$work/none" >/dev/null 2>&1 && fail "a missing input passed"
[ -z "$(ls -A "$work/missing" 2>/dev/null)" ] || fail "a missing input left [$(ls -A "$work/missing")]"
make_release "$work/badsign" "${inputs[@]}" -DSIGN=lumaset-cli.exe -DOSSLSIGNCODE="$osslsigncode" \
  -DSIGN_SCRIPT="$sign" -DCERT="$work/none.pem" -DKEY="$work/none.pem" >/dev/null 2>&1 && fail "a failed signing passed"
[ -z "$(ls -A "$work/badsign" 2>/dev/null)" ] || fail "a failed signing left [$(ls -A "$work/badsign")]"

echo "== a signed release"
signer=$work/signer
mkdir -p "$signer"
if ! "$openssl" req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Lumaset test signer" \
       -addext extendedKeyUsage=codeSigning -keyout "$signer/key.pem" -out "$signer/cert.pem" 2>"$signer/openssl.log"; then
  cat "$signer/openssl.log"
  exit 1
fi
credentials=(-DCERT="$signer/cert.pem" -DKEY="$signer/key.pem")
signed_inputs=()
for input in "${inputs[@]}"; do
  name=${input%%=*}
  case $name in
    lumaset.exe | lumaset-interactive.exe) # as the build's signing step signs them
      cp "${input#*=}" "$signer/$name" &&
        "$cmake" -DOSSLSIGNCODE="$osslsigncode" -DFILE="$signer/$name" "${credentials[@]}" -P "$sign" ||
        fail "$name: signing"
      signed_inputs+=("$name=$signer/$name") ;;
    *) signed_inputs+=("$input") ;;
  esac
done
make_release "$work/signed" "${signed_inputs[@]}" -DSIGN="lumaset-cli.exe|lumaset-cli-x64.exe" \
  -DOSSLSIGNCODE="$osslsigncode" -DSIGN_SCRIPT="$sign" "${credentials[@]}" >/dev/null || fail "making the signed release"
check_release "$work/signed/$(basename "$zip")" "$work/signed/unpacked"
for file in "${executables[@]}"; do
  "$osslsigncode" verify -CAfile "$signer/cert.pem" -in "$work/signed/unpacked/$file" >"$work/$file.verify" 2>&1
  grep -q "Signature verification: ok" "$work/$file.verify" || { fail "$file: not signed"; cat "$work/$file.verify"; }
  [ "$(grep " $file\$" "$work/signed/unpacked/SHA256SUMS")" != "$(grep " $file\$" "$work/unsigned/SHA256SUMS")" ] ||
    fail "$file: the signed release's sum is the unsigned file's"
done

[ $failures -eq 0 ] && echo "all passed: the release, made again alike, failures, a signed release"
exit $((failures > 0))
