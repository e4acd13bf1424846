#!/usr/bin/env bash
# Starts the local time-stamping server (tsa-server.pl) in the background and
# prints its URL, http://127.0.0.1:PORT/. It signs with a throwaway TSA
# certificate made here in DIR: self-signed, extended key usage timeStamping,
# critical, as RFC 3161 wants of a TSA; DIR/tsa-cert.pem is the CA file that
# verifies its timestamps. The server ends by itself after LIFETIME seconds
# (default 600); DIR/pid is its process, for an earlier end.
# Usage: start-tsa.sh DIR reply|error|silent [LIFETIME]
set -u
dir=$1 mode=$2 lifetime=${3:-600}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dir" || exit 1
dir=$(cd "$dir" && pwd)
rm -f "$dir/port" "$dir/queries"

if [ ! -s "$dir/tsa-cert.pem" ]; then
  if ! openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Lumaset test TSA" \
         -addext "extendedKeyUsage=critical,timeStamping" -addext "keyUsage=critical,digitalSignature" \
         -keyout "$dir/tsa-key.pem" -out "$dir/tsa-cert.pem" 2>"$dir/openssl.log"; then
    cat "$dir/openssl.log" >&2
    exit 1
  fi
fi
echo 01 >"$dir/serial"
cat >"$dir/tsa.cnf" <<CONF
[ tsa ]
default_tsa = lumaset_test_tsa
[ lumaset_test_tsa ]
serial = $dir/serial
crypto_device = builtin
signer_cert = $dir/tsa-cert.pem
certs = $dir/tsa-cert.pem
signer_key = $dir/tsa-key.pem
signer_digest = sha256
default_policy = 1.3.6.1.4.1.55555.1.1
other_policies = 1.3.6.1.4.1.55555.1.2
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CONF

setsid perl "$here/tsa-server.pl" "$mode" "$dir" "$lifetime" </dev/null >"$dir/server.log" 2>&1 &
echo $! >"$dir/pid"
for _ in $(seq 100); do
  [ -s "$dir/port" ] && { echo "http://127.0.0.1:$(cat "$dir/port")/"; exit 0; }
  kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
  sleep 0.1
done
echo "start-tsa: the server did not start: $(cat "$dir/server.log")" >&2
exit 1
