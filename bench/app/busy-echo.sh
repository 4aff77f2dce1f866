#!/usr/bin/env bash
# Key -> echo in an idle terminal while another terminal prints without
# pause (`while :; do cat big.txt; done`), on one Xvfb display (1280x800):
#
# - split: the application's terminal tab floods, a split right of it (Ctrl+D)
#   takes the keys; only the right pane's pixels are watched;
# - hidden: the flooding tab is hidden behind a second terminal tab (Ctrl+T)
#   that takes the keys;
# - idle: the application's terminal tab alone (no flood), the baseline;
# - the peer: alacritty taking the keys beside a second, flooding alacritty
#   window (both visible side by side, the grid of the application's idle
#   pane, the same font size).
#
# Keys as in bench/app/run.sh (xprobe echo: an XTest key to the first change
# of the watched picture, each key after it has been still for 150 ms times
# the load factor). The flooding terminal's throughput over the keys: the
# cats of big.txt its loop finished, from its own counter; its visible updates
# a second while the keys are typed (split and the peer): the changes of a
# strip of the flooding pane's pixels, counted by `xprobe frames` over the
# first $QLK_BENCH_FRAMES_MS ms (3000) of the keys. The cases take turns, round
# by round; medians of the rounds' p50 and p90 are compared.
# Every run has a home and state of its own; what it started is ended by pid.
#
#   bench/app/busy-echo.sh [rounds] [keys] [big.txt MiB]
#
# QUENLARK_BUILD_DIR picks the build (another build's for a before/after);
# QLK_BENCH_CASES="split hidden idle alacritty" picks the cases.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
. "$here/bench/lib/processes.sh"
bench_become_reaper "$@"
build="${QUENLARK_BUILD_DIR:-$here/build}"
app="$build/QuenlarkGUI/QuenlarkGUI"
rounds="${1:-3}"
keys="${2:-30}"
mib="${3:-1}"
read -r -a cases <<< "${QLK_BENCH_CASES:-split hidden idle alacritty}"
for tool in Xvfb xdpyinfo xdotool alacritty cc; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed (scripts/setup installs it)" >&2; exit 1; }
done
[ -x "$app" ] || { echo "build the application first (scripts/build)" >&2; exit 1; }

bench_scratch
xvfb=""
cc -O2 -o "$work/xprobe" "$here/bench/app/xprobe.c" -lX11 -lXtst

python3 - "$work/big.txt" "$mib" << 'PY'
import random, sys
rng = random.Random(7)
alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:-_=+()[]{}<>/"
target, written = int(float(sys.argv[2]) * 1024 * 1024), 0
with open(sys.argv[1], "w") as out:
    while written < target:
        line = "".join(rng.choice(alphabet) for _ in range(rng.randint(20, 120))) + "\n"
        out.write(line)
        written += len(line)
PY
# The flood: cats $2 for ever, and counts the cats it finished, with the time, in $1.
cat > "$work/flood" << 'FLOOD'
n=0
while :; do cat "$2"; n=$((n + 1)); echo "$n $(date +%s%N)" > "$1.tmp"; mv "$1.tmp" "$1"; done
FLOOD

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x800x24 -br -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
export DISPLAY="$display"
# Every window is drawn on this server, whatever platform the caller's
# environment names.
export QT_QPA_PLATFORM=xcb
bench_wait_for 10 xdpyinfo > /dev/null 2>&1 || { echo "Xvfb did not start" >&2; exit 1; }
export LIBGL_ALWAYS_SOFTWARE=1

# Every interactive shell writes its grid to a file of its own.
cat > "$work/profile" << 'PROFILE'
PS1='$ '
if [ -t 1 ] && [ -n "$QLK_BENCH_OUT" ]; then
  for _ in $(seq 100); do [ "$(stty size)" != "24 80" ] && break; sleep 0.1; done
  stty size > "$QLK_BENCH_OUT.size.$$"
fi
PROFILE

fresh_run() {
  dir="$work/run-$1"
  mkdir -p "$dir/home" "$dir/runtime" && chmod 700 "$dir/runtime"
  cp "$work/profile" "$dir/home/.bash_profile"
  cp "$work/profile" "$dir/home/.bashrc"
  runenv=(env HOME="$dir/home" SHELL=/bin/bash QLK_BENCH_OUT="$dir/shell"
    XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_STATE_HOME="$dir/state"
    XDG_CACHE_HOME="$dir/cache" XDG_RUNTIME_DIR="$dir/runtime")
}
timeout_ms() { echo $((1000 * $(bench_scaled "$1"))); }
load() { cut -d' ' -f1 /proc/loadavg; }
shells_at_least() { (($(find "$dir" -maxdepth 1 -name 'shell.size.*' | wc -l) >= $1)); }
wait_shells() {
  bench_wait_for 30 shells_at_least "$1" || {
    echo "shell $1 did not start" >&2
    [ -n "${QLK_BENCH_KEEP:-}" ] && import -window root "$dir/failed.png"
    exit 1
  }
}
start() {
  local out
  out=$("$work/xprobe" start "$(timeout_ms 60)" "$dir/log" -- "${runenv[@]}" "$@") || {
    echo "no first frame from $1" >&2
    cat "$dir/log" >&2
    exit 1
  }
  read -r pid wid ms _ <<< "$out"
}
# Cats finished and the time, from a flood's counter.
count() { cat "$1" 2> /dev/null || echo "0 $(date +%s%N)"; }
# MiB/s between two counter readings.
rate() {
  python3 -c "import sys; a, t0, b, t1 = map(float, sys.argv[1:]); print('%.1f' % ((b - a) * $mib / max(1e-9, (t1 - t0) / 1e9)))" $1 $2
}
# Runs the keys against window $1 (pixel columns $2..$3, 0 0 for all), prints "<ms...>".
# With $4..$6 (a window and its pixel columns) it counts that window's visible
# updates a second meanwhile, into $dir/frames.
keys_into() {
  local out frames=""
  if [ -n "${4:-}" ]; then
    "$work/xprobe" frames "$4" "${QLK_BENCH_FRAMES_MS:-3000}" "$5" "$6" > "$dir/frames" &
    frames=$!
  fi
  out=$("$work/xprobe" echo "$1" "$keys" "$(timeout_ms 5)" "$(bench_scaled 150)" "$2" "$3") || {
    [ -n "${QLK_BENCH_KEEP:-}" ] && import -window root "$dir/failed.png"
    return 1
  }
  [ -n "$frames" ] && wait "$frames"
  echo $out
}
# The visible updates a second keys_into counted.
frames_counted() { cut -d' ' -f1 "$dir/frames" 2> /dev/null || echo 0; }

declare -A p50 p90 mibs fps
record() { # case, echo figures, MiB/s[, the flood's visible updates a second]
  local r
  r=$(python3 -c "
import sys
v = sorted(float(x) for x in sys.argv[1].split())
print('%.2f %.2f' % (v[min(len(v) - 1, int(0.5 * len(v)))], v[min(len(v) - 1, int(0.9 * len(v)))]))" "$2")
  p50[$1]+="${r% *} " p90[$1]+="${r#* } " mibs[$1]+="$3 " fps[$1]+="${4:-} "
  echo "round $round $1: p50 / p90 $r ms, flood ${3:-—} MiB/s, ${4:-—} updates/s (load $(load))" >&2
}

grid=""
app_case() { # split | hidden | idle
  fresh_run "$1-$round"
  start "$app" "$here/examples/demo"
  "$work/xprobe" settle "$wid" 1000 "$(timeout_ms 20)" || true
  xdotool mousemove --window "$wid" 640 400 windowfocus --sync "$wid" key ctrl+t
  wait_shells 1
  local x0=0 x1=0 flood=""
  if [ "$1" != idle ]; then
    xdotool type --delay 5 "bash $work/flood $dir/count $work/big.txt"
    xdotool key Return
    bench_wait_for 20 test -s "$dir/count" || { echo "the flood did not start" >&2; exit 1; }
    if [ "$1" = split ]; then
      xdotool key ctrl+shift+d # Ctrl+D, shifted in a terminal
      x0=775 x1=1275 # inside the right pane
    else
      xdotool key ctrl+shift+t
    fi
    wait_shells 2
  fi
  local size
  size=$(ls -t "$dir"/shell.size.* | head -1)
  [ "$1" = split ] && grid=$(cat "$size")
  local c0 figures c1 watch=()
  # A strip of the flooding pane, left of the split.
  [ "$1" = split ] && watch=("$wid" 300 400)
  c0=$(count "$dir/count")
  figures=$(keys_into "$wid" "$x0" "$x1" "${watch[@]}") || exit 1
  c1=$(count "$dir/count")
  [ "$1" != idle ] && flood=$(rate "$c0" "$c1")
  record "$1" "$figures" "$flood" "$([ "$1" = split ] && frames_counted)"
  bench_end_descendants "$xvfb"
}

alacritty_case() {
  fresh_run "alacritty-$round"
  local rows=42 cols=80
  [ -n "$grid" ] && read -r rows cols <<< "$grid"
  local common=(--config-file /dev/null -o window.dimensions.columns="$cols" -o window.dimensions.lines="$rows"
    -o 'font.normal.family="JetBrains Mono"' -o font.size=9.75 -o scrolling.history=10000)
  "${runenv[@]}" alacritty "${common[@]}" -o window.position.x=0 -o window.position.y=0 \
    -e bash "$work/flood" "$dir/count" "$work/big.txt" > "$dir/flood.log" 2>&1 &
  local flooding=$!
  bench_wait_for 20 test -s "$dir/count" || { echo "alacritty's flood did not start" >&2; exit 1; }
  local flood_window
  flood_window=$(xdotool search --onlyvisible --pid "$flooding" | head -1)
  start alacritty "${common[@]}" -o window.position.x=640 -o window.position.y=0 -e env HOME="$dir/home" bash -l
  wait_shells 1
  local c0 figures c1
  c0=$(count "$dir/count")
  figures=$(keys_into "$wid" 0 0 "$flood_window" 100 200) || exit 1
  c1=$(count "$dir/count")
  record alacritty "$figures" "$(rate "$c0" "$c1")" "$(frames_counted)"
  bench_end_descendants "$xvfb"
}

for ((round = 1; round <= rounds; round++)); do
  for c in "${cases[@]}"; do
    if [ "$c" = alacritty ]; then alacritty_case; else app_case "$c"; fi
  done
done

args=()
for c in "${cases[@]}"; do args+=("$c" "${p50[$c]}" "${p90[$c]}" "${mibs[$c]}" "${fps[$c]}"); done
python3 - "$(echo ${grid:-? ?} | awk "{ print \$2 \"x\" \$1 }")" "${args[@]}" << 'PY'
import statistics, sys
grid, rest = sys.argv[1], sys.argv[2:]
cases = {}
for i in range(0, len(rest), 5):
    f = lambda s: [float(x) for x in s.split()]
    cases[rest[i]] = (f(rest[i + 1]), f(rest[i + 2]), f(rest[i + 3]), f(rest[i + 4]))
med = statistics.median
peer = cases.get("alacritty")
idle = cases.get("idle")
print("key -> echo beside a flooding terminal, grid %s, medians of %d rounds:" % (grid, len(next(iter(cases.values()))[0])))
for name, (a50, a90, mib, fps) in cases.items():
    line = "  %-9s p50 %5.1f ms, p90 %5.1f ms" % (name, med(a50), med(a90))
    if mib:
        line += ", flood %.1f MiB/s" % med(mib)
    if fps:
        line += ", %.0f updates/s" % med(fps)
    if peer and name != "alacritty":
        line += "; vs alacritty %.2fx / %.2fx" % (med(a50) / med(peer[0]), med(a90) / med(peer[1]))
        if mib and peer[2]:
            line += ", flood %.2fx" % (med(mib) / med(peer[2]))
    if idle and name not in ("idle", "alacritty"):
        line += "; vs the idle tab %.2fx / %.2fx" % (med(a50) / med(idle[0]), med(a90) / med(idle[1]))
    print(line)
PY
