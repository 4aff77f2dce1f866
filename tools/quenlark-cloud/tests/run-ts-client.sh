#!/usr/bin/env bash
# Runs ts-client.mjs with node: exit 77 (skipped) with a clear line when node
# or the npm package is missing (scripts/setup installs both).
set -euo pipefail
cloud="${1:?quenlark-cloud binary}" npm_dir="${2:?tools/npm}"
if ! command -v node >/dev/null 2>&1; then
  echo "cloud_ts_client_test: skipped: node is not installed (scripts/setup installs it)"
  exit 77
fi
if [ ! -d "$npm_dir/node_modules/@electric-sql/client" ]; then
  echo "cloud_ts_client_test: skipped: @electric-sql/client is not installed in $npm_dir (run scripts/setup)"
  exit 77
fi
exec node "$(dirname "${BASH_SOURCE[0]}")/ts-client.mjs" "$cloud" "$npm_dir"
