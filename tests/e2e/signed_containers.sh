#!/usr/bin/env bash
# Signs copies of both delivered containers of a Windows build with a throwaway
# certificate, through the build's own signing step, into OUT for the runs
# under Wine. Each must verify; one changed byte inside the archive must not.
# Usage: signed_containers.sh CMAKE SIGN_SCRIPT OSSLSIGNCODE OPENSSL BUILD_DIR OUT
set -u
cmake=$1 sign=$2 osslsigncode=$3 openssl=$4 build=$5 out=$6
failures=0
fail() { printf 'FAIL %s\n' "$*"; failures=$((failures + 1)); }

rm -rf "$out" && mkdir -p "$out" || exit 1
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

verify() { # FILE: exit code of the verification, its output in FILE.verify
  "$osslsigncode" verify -CAfile "$out/cert.pem" -in "$1" >"$1.verify" 2>&1
}

credentials=("-DCERT=$out/cert.pem -DKEY=$out/key.pem" "-DPKCS12=$out/signer.p12 -DPASSWORD_FILE=$out/password")
names=(lumaset.exe lumaset-interactive.exe)
for i in 0 1; do
  name=${names[$i]}
  cp "$build/$name" "$out/$name" || exit 1
  # shellcheck disable=SC2086 # two -D arguments each
  "$cmake" -DOSSLSIGNCODE="$osslsigncode" -DFILE="$out/$name" ${credentials[$i]} -P "$sign" ||
    { fail "$name: signing"; continue; }
  if ! verify "$out/$name" || ! grep -q "Signature verification: ok" "$out/$name.verify"; then
    fail "$name: verification"; cat "$out/$name.verify"
  fi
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

[ $failures -eq 0 ] && echo "signed and verified: ${names[*]}; the changed copy fails verification"
exit $((failures > 0))
