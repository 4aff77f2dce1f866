#!/usr/bin/env bash
# Runs every figure of bench/README.md's core-ws section.
# usage: bench/core-ws/run.sh BUILD_DIR   (a Release build with core_ws_bench)
set -euo pipefail
bin="${1:?build dir}/bench/core-ws/core_ws_bench"
"$bin" raw 50
"$bin" cat 50
"$bin" keys 1000
