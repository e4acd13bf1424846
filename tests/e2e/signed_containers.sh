#!/usr/bin/env bash
# Makes in OUT the delivered files of a Windows build as a signed build makes
# them, from the build's unsigned ones, with a throwaway certificate and
# timestamps from a local time-stamping server, through the build's own
# signing step: both modules signed, then packed into OUT/lumaset.jar, then
# both containers packed (the build's lumaset-pack) and signed. They are for
# the runs under Wine and the signed release (release/tests). Each container,
# and each module taken from its archive, must verify, its timestamp
# included; one changed byte inside the archive must not. A server that
# answers with an error, or not at all, must fail the signing step with one
# line and leave no file behind.
# Usage: signed_containers.sh CMAKE SIGN_SCRIPT OSSLSIGNCODE OPENSSL BUILD_DIR OUT START_TSA
#                             LUMASET_PACK LAUNCHER LAUNCHER_INTERACTIVE
#        (START_TSA: testsupport/tsa/start-tsa.sh; the last three: the build's
#        host lumaset-pack and both launcher images)
set -u
cmake=$1 sign=$2 osslsigncode=$3 openssl=$4 build=$5 out=$6 start_tsa=$7 pack=$8
launchers=("$9" "${10}")
failures=0
fail() { printf 'FAIL %s\n' "$*"; failures=$((failures + 1)); }

rm -rf "$out" && mkdir -p "$out" || exit 1
servers=()
# shellcheck disable=SC2317 # called by the trap
stop_servers() {
  local pid
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null; done
}
trap stop_servers EXIT
# tsa MODE: starts a time-stamping server answering in MODE; prints its URL.
tsa() {
  "$start_tsa" "$out/tsa-$1" "$1" 300 || return 1
  servers+=("$(cat "$out/tsa-$1/pid")")
}
tsa reply >/dev/null && url=$(cat "$out/tsa-reply/port") && url="http://127.0.0.1:$url/" || exit 1

# A self-signed code-signing certificate, its key, and the same as a PKCS#12
# file with a password: the two ways the build step takes a signer.
echo "throwaway password" >"$out/password"
if ! "$openssl" req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Lumaset test signer" \
       -addext extendedKeyUsage=codeSigning -keyout "$out/key.pem" -out "$out/cert.pem" 2>"$out/openssl.log" ||
   ! "$openssl" pkcs12 -export -in "$out/cert.pem" -inkey "$out/key.pem" -passout "file:$out/password" \
       -out "$out/signer.p12" 2>>"$out/openssl.log"; then
  cat "$out/openssl.log"
  exit 1
fi

# verify FILE: the signature and its timestamp verify (output in FILE.verify).
verify() {
  "$osslsigncode" verify -CAfile "$out/cert.pem" -TSA-CAfile "$out/tsa-reply/tsa-cert.pem" -in "$1" >"$1.verify" 2>&1 &&
    grep -q "^Signature verification: ok" "$1.verify"
}
# Debian's osslsigncode 2.5 writes "Issuer : /CN=...", the 2.9 of its
# backports "Issuer: /CN=...": the TSA is ours in both.
timestamped() { # FILE: verified, with a timestamp from the local server
  verify "$1" && grep -q "Timestamp Server Signature verification: ok" "$1.verify" &&
    grep -Eq "Issuer ?: /CN=Lumaset test TSA" "$1.verify"
}

credentials=("-DCERT=$out/cert.pem -DKEY=$out/key.pem" "-DPKCS12=$out/signer.p12 -DPASSWORD_FILE=$out/password")
# sign_with I FILE: signs FILE with the I-th way of giving the signer.
sign_with() {
  # shellcheck disable=SC2086 # two -D arguments each
  "$cmake" -DOSSLSIGNCODE="$osslsigncode" -DFILE="$2" ${credentials[$1]} -DTIMESTAMP_URL="$url" -P "$sign"
}

# The modules, signed before packing: the archive made again with the
# signed ones in their place (zip keeps the order and, from the files, the
# entries' time).
modules=(com/corvane/lumaset/Lumaset-x64.dll com/corvane/lumaset/Lumaset-x86.dll)
mkdir "$out/archive" && unzip -q -d "$out/archive" "$build/lumaset.jar" || exit 1
cp "$build/lumaset.jar" "$out/lumaset.jar" || exit 1
for module in "${modules[@]}"; do
  touch -r "$out/archive/$module" "$out/archive.time"
  sign_with 0 "$out/archive/$module" || { fail "$module: signing"; continue; }
  touch -r "$out/archive.time" "$out/archive/$module"
done
(cd "$out/archive" && zip -X -q ../lumaset.jar "${modules[@]}") || exit 1

names=(lumaset.exe lumaset-interactive.exe)
modes=(--silent --interactive)
for i in 0 1; do
  name=${names[$i]}
  "$pack" container --launcher "${launchers[$i]}" "${modes[$i]}" --archive "$out/lumaset.jar" -o "$out/$name" ||
    { fail "$name: packing"; continue; }
  sign_with "$i" "$out/$name" || { fail "$name: signing"; continue; }
  timestamped "$out/$name" || { fail "$name: verification with its timestamp"; cat "$out/$name.verify"; }
  # Each module as the runtime takes it from the signed container's archive.
  mkdir -p "$out/from-$name" && unzip -q -d "$out/from-$name" "$out/$name" "${modules[@]}" 2>/dev/null
  for module in "${modules[@]}"; do
    timestamped "$out/from-$name/$module" ||
      { fail "$module in $name: verification with its timestamp"; cat "$out/from-$name/$module.verify"; }
  done
done

# One byte in the middle of the archive of the signed silent container.
unsigned=$(stat -c %s "$out/lumaset.exe")
archive=$(stat -c %s "$out/lumaset.jar")
at=$((unsigned - archive + archive / 2))
cp "$out/lumaset.exe" "$out/tampered.exe"
byte=$(od -An -tu1 -j "$at" -N1 "$out/tampered.exe" | tr -d ' ')
printf '%b' "\\0$(printf '%03o' $(((byte + 1) % 256)))" | dd of="$out/tampered.exe" bs=1 seek="$at" conv=notrunc status=none
cmp -s "$out/lumaset.exe" "$out/tampered.exe" && fail "tampered copy equals the signed one"
verify "$out/tampered.exe" && fail "a changed archive byte still verifies: $(cat "$out/tampered.exe.verify")"

# A server that fails: MODE, and the one line the signing step must end with.
# The silent server takes the connection and never answers: the time limit
# ends the step.
# The reason phrase comes with osslsigncode 2.9, not with Debian's 2.5.
cases=("error|no timestamp from the time-stamping server http://127.0.0.1:[0-9]+/ \(HTTP 500( Internal Server Error)?\); nothing is signed"
       "silent|no answer from the time-stamping server http://127.0.0.1:[0-9]+/ within 3 s; nothing is signed")
for case in "${cases[@]}"; do
  mode=${case%%|*} expected=${case#*|}
  tsa "$mode" >/dev/null || { fail "$mode: no server"; continue; }
  file=$out/failing-$mode.exe
  cp "$build/lumaset.exe" "$file" || exit 1
  "$cmake" -DOSSLSIGNCODE="$osslsigncode" -DFILE="$file" -DCERT="$out/cert.pem" -DKEY="$out/key.pem" -DTIMEOUT=3 \
    -DTIMESTAMP_URL="http://127.0.0.1:$(cat "$out/tsa-$mode/port")/" -P "$sign" >"$file.log" 2>&1 &&
    fail "$mode: signing passed"
  [ "$(cat "$out/tsa-$mode/queries" 2>/dev/null)" = 1 ] || fail "$mode: the server was not asked"
  grep -Eqx "   $(printf '%s' "$file" | sed 's/[.[\*^$]/\\&/g'): $expected" "$file.log" ||
    { fail "$mode: not the one expected line"; cat "$file.log"; }
  grep -q ':error:' "$file.log" && fail "$mode: the signer's library noise is shown"
  left=$(cd "$out" && ls "failing-$mode.exe" "failing-$mode.exe.signing" 2>/dev/null)
  [ -z "$left" ] && continue
  fail "$mode: left [$left]"
done

[ $failures -eq 0 ] &&
  echo "signed, timestamped and verified: ${names[*]}, each module in them; the changed copy fails verification; a failing or silent time-stamping server fails signing and leaves nothing"
exit $((failures > 0))
