#!/usr/bin/env bash
# The release archive that the target lumaset_release wrote: its checksum
# beside it (sha256sum -c), its entries,
# their checksums (sha256sum -c), the read-me's CR LF line ends, the commit's
# time on every entry, no link time in any image, and the same bytes when
# made again from the same files. Then a signed and timestamped release, as a
# build with the signing options and a time-stamping server makes it: the
# containers of the CTest fixture signed_containers (signed modules in their
# archive, signed containers), the tools signed by the release with
# timestamps from a local server. Every executable verifies with its
# timestamp, the sums are those of the signed files, and CHECK_SIGNED finds
# that it differs from the unsigned release only in its signatures; it finds
# a release whose modules are unsigned, or whose tool is another file.
# Usage: release_test.sh CMAKE MAKE_RELEASE SIGN_SCRIPT OSSLSIGNCODE ZIP README_IN SOURCE_DIR WORK
#                        START_TSA CHECK_SIGNED SIGNED_DIR NAME=FILE...
#        (START_TSA: testsupport/tsa/start-tsa.sh; CHECK_SIGNED:
#        scripts/check-signed; SIGNED_DIR: the fixture's folder; NAME=FILE:
#        the release's inputs, as the target passes them)
set -u
cmake=$1 make_release=$2 sign=$3 osslsigncode=$4 zip=$5 readme_in=$6 source=$7 work=$8
start_tsa=$9 check_signed=${10} signed=${11}
shift 11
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
for file in cert.pem key.pem lumaset.exe lumaset-interactive.exe tsa-reply/tsa-cert.pem; do
  [ -f "$signed/$file" ] || { echo "no $signed/$file: made by the CTest fixture signed_containers"; exit 1; }
done
url=$("$start_tsa" "$signer/tsa" reply 300) || exit 1
error_url=$("$start_tsa" "$signer/tsa-error" error 300) || exit 1
trap 'kill "$(cat "$signer/tsa/pid")" "$(cat "$signer/tsa-error/pid")" 2>/dev/null' EXIT
# Both servers' certificates: the containers' timestamps come from the fixture's.
cat "$signed/tsa-reply/tsa-cert.pem" "$signer/tsa/tsa-cert.pem" >"$signer/tsa-ca.pem"
credentials=(-DCERT="$signed/cert.pem" -DKEY="$signed/key.pem" -DTIMESTAMP_URL="$url")
# release_with DIR NAME=FILE...: a release whose tools the release signs.
release_with() {
  make_release "$@" -DSIGN="lumaset-cli.exe|lumaset-cli-x64.exe" -DOSSLSIGNCODE="$osslsigncode" \
    -DSIGN_SCRIPT="$sign" "${credentials[@]}" >/dev/null
}
signed_inputs=()
for input in "${inputs[@]}"; do
  name=${input%%=*}
  case $name in
    lumaset.exe | lumaset-interactive.exe) signed_inputs+=("$name=$signed/$name") ;;
    *) signed_inputs+=("$input") ;;
  esac
done
release_with "$work/signed" "${signed_inputs[@]}" || fail "making the signed release"
signed_zip=$work/signed/$(basename "$zip")
check_release "$signed_zip" "$work/signed/unpacked"
for file in "${executables[@]}"; do
  "$osslsigncode" verify -CAfile "$signed/cert.pem" -TSA-CAfile "$signer/tsa-ca.pem" -in "$work/signed/unpacked/$file" \
    >"$work/$file.verify" 2>&1
  grep -q "^Signature verification: ok" "$work/$file.verify" && grep -q "Timestamp Server Signature verification: ok" "$work/$file.verify" ||
    { fail "$file: not signed with a timestamp"; cat "$work/$file.verify"; }
  [ "$(grep " $file\$" "$work/signed/unpacked/SHA256SUMS")" != "$(grep " $file\$" "$work/unsigned/SHA256SUMS")" ] ||
    fail "$file: the signed release's sum is the unsigned file's"
done

# A time-stamping server that answers with an error: one line says so, and
# nothing is left.
make_release "$work/tsa-error" "${signed_inputs[@]}" -DSIGN=lumaset-cli.exe -DOSSLSIGNCODE="$osslsigncode" \
  -DSIGN_SCRIPT="$sign" -DCERT="$signed/cert.pem" -DKEY="$signed/key.pem" -DTIMESTAMP_URL="$error_url" \
  >"$work/tsa-error.log" 2>&1 && fail "a release with a failing time-stamping server passed"
# The reason phrase comes with osslsigncode 2.9, not with Debian's 2.5.
expected="make-release: signing lumaset-cli.exe failed: $work/tsa-error/lumaset-$version-windows/lumaset-cli.exe: no timestamp from the time-stamping server $error_url (HTTP 500 Internal Server Error); nothing is signed"
tr -s ' \n' ' ' <"$work/tsa-error.log" | sed 's/(HTTP 500)/(HTTP 500 Internal Server Error)/' | grep -qF "$expected" ||
  { fail "a failing time-stamping server: not [$expected]"; cat "$work/tsa-error.log"; }
[ -z "$(ls -A "$work/tsa-error" 2>/dev/null)" ] || fail "a failing time-stamping server left [$(ls -A "$work/tsa-error")]"

echo "== the signed release differs from the unsigned one only in its signatures"
"$check_signed" "$zip" "$signed_zip" || fail "check-signed on the signed release"
# Releases it must reject (LABEL|NAME=FILE in place of the signed input|the
# line it must print): the build's unsigned container signed as it is, its
# modules unsigned; the 64-bit tool under the 32-bit one's name.
for input in "${inputs[@]}"; do
  [ "${input%%=*}" = lumaset.exe ] && cp "${input#*=}" "$signer/unsigned-modules.exe"
  [ "${input%%=*}" = lumaset-cli-x64.exe ] && other_cli=${input#*=}
done
"$cmake" -DOSSLSIGNCODE="$osslsigncode" -DFILE="$signer/unsigned-modules.exe" "${credentials[@]}" -P "$sign" >/dev/null ||
  fail "signing the build's container"
rejected=("unsigned-modules|lumaset.exe=$signer/unsigned-modules.exe|check-signed: com/corvane/lumaset/Lumaset-x64.dll in lumaset.exe: not signed"
          "other-tool|lumaset-cli.exe=${other_cli:-none}|check-signed: lumaset-cli.exe: differs beyond its signature")
for case in "${rejected[@]}"; do
  IFS='|' read -r label replacement expected <<<"$case"
  changed=()
  for input in "${signed_inputs[@]}"; do
    [ "${input%%=*}" = "${replacement%%=*}" ] && input=$replacement
    changed+=("$input")
  done
  release_with "$work/$label" "${changed[@]}" || { fail "$label: making the release"; continue; }
  "$check_signed" "$zip" "$work/$label/$(basename "$zip")" >"$work/$label.check" 2>&1 && fail "$label: check-signed passed"
  grep -qxF "$expected" "$work/$label.check" || { fail "$label: check-signed did not say [$expected]"; cat "$work/$label.check"; }
done

[ $failures -eq 0 ] && echo "all passed: the release, made again alike, failures, a signed and timestamped release that differs only in its signatures"
exit $((failures > 0))
