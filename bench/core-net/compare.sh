#!/usr/bin/env bash
# Side-by-side rounds of the initial sync: two builds of core_net_bench (A and
# B, e.g. a change and the code before it) and the limit's two parts, one after
# the other in each round, so each round's ratios share the machine's load.
# usage: bench/core-net/compare.sh ROWS ROUNDS BENCH_A BENCH_B
# Per round: both sync times, the limit (nlohmann parse + SQLite insert loop),
# each sync against the limit, each peak memory figure, and how long fetching
# the bodies alone took from the stand-in.
set -euo pipefail
rows="${1:?rows}" rounds="${2:?rounds}" a="${3:?bench A}" b="${4:?bench B}"
field() { sed -E "s/.*$1.*/\\1/" <<<"$2"; }
for _ in $(seq "$rounds"); do
  sa="$("$a" sync "$rows")"
  sb="$("$b" sync "$rows")"
  p="$("$a" parse "$rows")"
  q="$("$a" sqlite "$rows")"
  echo "$(field 'rows: ([0-9.]+) ms' "$sa") $(field 'rows: ([0-9.]+) ms' "$sb") \
$(field 'json::parse ([0-9.]+) ms' "$p") $(field 'statement\): ([0-9.]+) ms' "$q") \
$(field 'that ([0-9.]+)' "$sa") $(field 'that ([0-9.]+)' "$sb") \
$(field 'growth ([0-9.]+) MB' "$sa") $(field 'growth ([0-9.]+) MB' "$sb") \
$(field 'another took ([0-9.]+) ms' "$p")" |
    awk '{ limit = $3 + $4
           printf "A %.1f ms  B %.1f ms  limit %.1f ms (%.1f + %.1f)  A/limit %.2f  B/limit %.2f  ", $1, $2, limit, $3, $4, $1 / limit, $2 / limit
           printf "memory A %.2f (%.1f MB)  B %.2f (%.1f MB)  fetching alone %.0f ms\n", $5, $7, $6, $8, $9 }'
done
