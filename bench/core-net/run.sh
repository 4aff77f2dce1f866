#!/usr/bin/env bash
# Runs every figure of bench/README.md's core-net section.
# usage: bench/core-net/run.sh BUILD_DIR   (a Release build with core_net_bench)
set -euo pipefail
build="${1:?build dir}"
bin="$build/bench/core-net/core_net_bench"
certs="$(mktemp -d)"
trap 'rm -rf "$certs"' EXIT
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$certs/ca.key" 2>/dev/null
openssl req -x509 -new -key "$certs/ca.key" -subj "/CN=Bench CA" -days 1 -out "$certs/ca.crt" 2>/dev/null
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$certs/localhost.key" 2>/dev/null
openssl req -new -key "$certs/localhost.key" -subj "/CN=localhost" -out "$certs/localhost.csr" 2>/dev/null
echo "subjectAltName=DNS:localhost,IP:127.0.0.1" > "$certs/ext"
openssl x509 -req -in "$certs/localhost.csr" -CA "$certs/ca.crt" -CAkey "$certs/ca.key" -CAcreateserial \
  -days 1 -extfile "$certs/ext" -out "$certs/localhost.crt" 2>/dev/null
for rows in 10000 100000; do
  "$bin" sync "$rows"
  "$bin" parse "$rows"
  "$bin" sqlite "$rows"
  "$bin" tight "$rows"
  "$bin" tight "$rows" apply-seq
done
"$bin" write 200 "$certs"
