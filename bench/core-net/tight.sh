#!/usr/bin/env bash
# The initial sync against its tight limit (the core's shape parser + one
# transaction of inserts into a table with the cache's key and apply-order
# index), in alternating rounds: odd rounds run the sync first, even rounds the
# limit first, so a load that changes during the run falls on both. Each round
# also runs the same limit into a table laid out as the cache's is now (rowid
# apply order, no apply-order index), the old limit (nlohmann parse +
# autocommit insert loop), and with a second bench (e.g. the code before a
# change) its sync too.
# usage: bench/core-net/tight.sh ROWS ROUNDS BENCH_A [BENCH_B]
# Prints one line per round, then the medians of the per-round ratios (wall
# clock, and the CPU time of the sync's process against the limit's) and the
# load average before and after.
set -euo pipefail
rows="${1:?rows}" rounds="${2:?rounds}" a="${3:?bench A}" b="${4:-}"
field() { sed -E "s/.*$1.*/\\1/" <<<"$2"; }
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
ratios="$(mktemp)"
trap 'rm -f "$ratios"' EXIT
for round in $(seq "$rounds"); do
  if ((round % 2)); then
    s="$("$a" sync "$rows")"
    t="$("$a" tight "$rows")"
  else
    t="$("$a" tight "$rows")"
    s="$("$a" sync "$rows")"
  fi
  u="$("$a" tight "$rows" apply-seq)"
  sb=""
  [[ -n "$b" ]] && sb="$("$b" sync "$rows")"
  p="$("$a" parse "$rows")"
  q="$("$a" sqlite "$rows")"
  sync_ms="$(field 'rows: ([0-9.]+) ms' "$s")"
  tparse="$(field 'parseShapeMessages ([0-9.]+) ms \+' "$t")"
  tinsert="$(field 'insert ([0-9.]+) ms =' "$t")"
  useq="$(field '= ([0-9.]+) ms \(' "$u")"
  scpu="$(field 'cpu ([0-9.]+) ms' "$s")"
  tcpu="$(field 'cpu ([0-9.]+) ms' "$t")"
  old="$(awk -v p="$(field 'json::parse ([0-9.]+) ms' "$p")" -v q="$(field 'statement\): ([0-9.]+) ms' "$q")" \
    'BEGIN { print p + q }')"
  b_ms="${sb:+$(field 'rows: ([0-9.]+) ms' "$sb")}"
  awk -v r="$round" -v s="$sync_ms" -v tp="$tparse" -v ti="$tinsert" -v old="$old" -v b="${b_ms:-0}" -v u="$useq" -v sc="$scpu" -v tc="$tcpu" 'BEGIN {
    tight = tp + ti
    printf "round %d: sync %.1f ms  tight limit %.1f ms (%.1f parse + %.1f insert)  sync/tight %.2f  same into the apply-seq table %.1f ms  sync/that %.2f  old limit %.1f ms  sync/old %.2f", r, s, tight, tp, ti, s / tight, u, s / u, old, s / old
    if (b > 0) printf "  B sync %.1f ms  B/tight %.2f", b, b / tight
    printf "  cpu: sync %.1f ms, tight limit %.1f ms, ratio %.2f\n", sc, tc, sc / tc }'
  awk -v s="$sync_ms" -v tp="$tparse" -v ti="$tinsert" -v old="$old" -v b="${b_ms:-0}" -v u="$useq" -v sc="$scpu" -v tc="$tcpu" \
    'BEGIN { printf "%f %f %f %f %f\n", s / (tp + ti), s / old, b / (tp + ti), s / u, sc / tc }' >>"$ratios"
done
med() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "median sync/tight $(cut -d' ' -f1 "$ratios" | med)  sync/apply-seq limit $(cut -d' ' -f4 "$ratios" | med)  sync/old $(cut -d' ' -f2 "$ratios" | med)  cpu sync/tight $(cut -d' ' -f5 "$ratios" | med)$([[ -n "$b" ]] && echo "  B/tight $(cut -d' ' -f3 "$ratios" | med)")"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
