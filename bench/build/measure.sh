#!/usr/bin/env bash
# The build's own figures, on fresh clones of HEAD in a scratch folder:
#   cold   scripts/test with the compiler cache off: CPU minutes (user + system),
#          wall time, the build tree's size and its largest test binary.
#   warm   a first clone built into an empty cache of its own, then a second
#          clone built with that cache: the share of compile steps it served.
# Usage: bench/build/measure.sh cold|warm [scratch folder]
# Pin the cold run to two cores as CI's smallest machine has them:
#   QUENLARK_JOBS=2 taskset -c 0,1 bench/build/measure.sh cold
# Each phase removes its clones when it ends; with QUENLARK_BENCH_KEEP=<folder> the cold
# phase first copies its test log and the build's step log (.ninja_log) there, also when a
# test fails.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
phase="${1:?cold or warm}"
scratch="${2:-${TMPDIR:-/tmp}/quenlark-build-bench}"
rm -rf "$scratch"
mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT
git clone -q "$here" "$scratch/a"

case "$phase" in
cold)
  export CCACHE_DISABLE=1
  start=$(date +%s)
  keep() {
    if [ -n "${QUENLARK_BENCH_KEEP:-}" ]; then
      mkdir -p "$QUENLARK_BENCH_KEEP"
      cp "$scratch/test.log" "$QUENLARK_BENCH_KEEP/test.log"
      cp "$scratch/a/build/.ninja_log" "$QUENLARK_BENCH_KEEP/ninja_log" 2>/dev/null || true
    fi
  }
  /usr/bin/time -f '%U %S' -o "$scratch/cpu" bash "$scratch/a/scripts/test" >"$scratch/test.log" 2>&1 ||
    { keep; tail -40 "$scratch/test.log"; exit 1; }
  wall=$(($(date +%s) - start))
  keep
  read -r user sys <"$scratch/cpu"
  tests=$(grep -E '^[0-9]+% tests passed' "$scratch/test.log" | head -1)
  largest=$(find "$scratch/a/build" -path '*/tests/*' -type f -perm -u+x -printf '%s %p\n' | sort -n | tail -1)
  echo "cold scripts/test: $(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.1f", (u + s) / 60 }') CPU minutes" \
    "(user $(awk -v u="$user" 'BEGIN { printf "%.1f", u / 60 }'), system $(awk -v s="$sys" 'BEGIN { printf "%.1f", s / 60 }')), wall $((wall / 60)) min $((wall % 60)) s"
  echo "build tree: $(du -sh "$scratch/a/build" | cut -f1), with the fuzz tree $(du -sh "$scratch/a/build-fuzz" 2>/dev/null | cut -f1)"
  echo "largest test binary: $(awk '{ printf "%.0f MB %s", $1 / 1e6, $2 }' <<<"$largest")"
  echo "tests: $tests"
  ;;
warm)
  export CCACHE_DIR="$scratch/cache" CCACHE_MAXSIZE=40G
  bash "$scratch/a/scripts/setup" >/dev/null
  QUENLARK_BUILD_DIR="$scratch/a/build" bash "$scratch/a/scripts/build" >/dev/null
  git clone -q "$here" "$scratch/b"
  ccache -z >/dev/null
  QUENLARK_BUILD_DIR="$scratch/b/build" bash "$scratch/b/scripts/build" >/dev/null
  ccache --print-stats | awk -F'\t' '
    $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hit += $2 }
    $1 == "cache_miss" { miss += $2 }
    END { printf "second clone: %d of %d compile steps from the cache (%.1f %%)\n", hit, hit + miss, 100 * hit / (hit + miss) }'
  ;;
*)
  echo "usage: $0 cold|warm [scratch folder]" >&2
  exit 2
  ;;
esac
