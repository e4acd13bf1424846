#!/usr/bin/env bash
# Signs copies of both delivered containers of a Windows build with a throwaway
# certificate and timestamps from a local time-stamping server, through the
# build's own signing step, into OUT for the runs under Wine. Each must verify,
# its timestamp included; one changed byte inside the archive must not. A
# server that answers with an error, or not at all, must fail the signing step
# with one line and leave no file behind.
# Usage: signed_containers.sh CMAKE SIGN_SCRIPT OSSLSIGNCODE OPENSSL BUILD_DIR OUT START_TSA
#        (START_TSA: testsupport/tsa/start-tsa.sh)
set -u
cmake=$1 sign=$2 osslsigncode=$3 openssl=$4 build=$5 out=$6 start_tsa=$7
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
timestamped() { # FILE: verified, with a timestamp from the local server
  verify "$1" && grep -q "Timestamp Server Signature verification: ok" "$1.verify" &&
    grep -q "Issuer: /CN=Lumaset test TSA" "$1.verify"
}

credentials=("-DCERT=$out/cert.pem -DKEY=$out/key.pem" "-DPKCS12=$out/signer.p12 -DPASSWORD_FILE=$out/password")
names=(lumaset.exe lumaset-interactive.exe)
for i in 0 1; do
  name=${names[$i]}
  cp "$build/$name" "$out/$name" || exit 1
  # shellcheck disable=SC2086 # two -D arguments each
  "$cmake" -DOSSLSIGNCODE="$osslsigncode" -DFILE="$out/$name" ${credentials[$i]} -DTIMESTAMP_URL="$url" -P "$sign" ||
    { fail "$name: signing"; continue; }
  timestamped "$out/$name" || { fail "$name: verification with its timestamp"; cat "$out/$name.verify"; }
done

# One byte in the middle of the archive of the signed silent container.
unsigned=$(stat -c %s "$build/lumaset.exe")
archive=$(stat -c %s "$build/lumaset.jar")
at=$((unsigned - archive + archive / 2))
cp "$out/lumaset.exe" "$out/tampered.exe"
byte=$(od -An -tu1 -j "$at" -N1 "$out/tampered.exe" | tr -d ' ')
printf '%b' "\\0$(printf '%03o' $(((byte + 1) % 256)))" | dd of="$out/tampered.exe" bs=1 seek="$at" conv=notrunc status=none
cmp -s "$out/lumaset.exe" "$out/tampered.exe" && fail "tampered copy equals the signed one"
verify "$out/tampered.exe" && fail "a changed archive byte still verifies: $(cat "$out/tampered.exe.verify")"

# A server that fails: MODE, and the one line the signing step must end with.
# The silent server takes the connection and never answers: the time limit
# ends the step.
cases=("error|no timestamp from the time-stamping server http://127.0.0.1:[0-9]+/ \(HTTP 500 Internal Server Error\); nothing is signed"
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
  echo "signed, timestamped and verified: ${names[*]}; the changed copy fails verification; a failing or silent time-stamping server fails signing and leaves nothing"
exit $((failures > 0))
