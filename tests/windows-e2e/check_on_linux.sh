#!/bin/sh
# The certificates a job under Wine exported, checked with the system's openssl: the server
# certificate verifies under the client certificate (the private CA) and names the host alone, a TLS
# server with it passes a client's handshake that trusts only that CA and checks the host name, and
# server.pfx opens.
#   check_on_linux.sh OPENSSL FOLDER HOST
set -eu
openssl="$1" out="$2" host="$3"
pass="pass:correct horse battery"

"$openssl" verify -CAfile "$out/client.crt" "$out/server.cer"
# The signing gave it the job's name, and the name alone.
test "$("$openssl" x509 -in "$out/server.cer" -noout -ext subjectAltName | tail -n 1 | tr -d ' ')" = "DNS:$host"
# server.pfx, for the Windows certificate store, opens with the export password typed at its console.
"$openssl" pkcs12 -in "$out/server.pfx" -info -nokeys -passin "pass:export pfx 2026" | grep -q "subject=.*$host"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$openssl" s_server -accept "127.0.0.1:$port" -cert "$out/server.cer" -key "$out/server.key" -pass "$pass" \
    -naccept 1 -www </dev/null >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
tries=0
while :; do
    if result=$(echo | "$openssl" s_client -connect "127.0.0.1:$port" -CAfile "$out/client.crt" \
        -verify_hostname "$host" -verify_return_error -servername "$host" -brief 2>&1); then
        break
    fi
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
        echo "$result"
        exit 1
    fi
    sleep 0.05
done
echo "$result"
echo "$result" | grep -q "Verification: OK"
