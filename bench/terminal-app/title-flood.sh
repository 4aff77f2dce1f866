#!/usr/bin/env bash
# A title flood in a terminal of the running application: the shell of one tab
# writes `titles` OSC 2 titles (300,000 by default) as fast as it can, while a
# small X client (wm_ping.c) asks the window every 10 ms whether it answers
# (_NET_WM_PING, answered from the application's event loop). Reported: how
# long after the last title the window answers again (the first ping sent
# after the last title, answered), the longest a ping waited while titles
# came, and the application's peak resident memory (VmHWM), each against the
# same run whose shell writes no titles. Runs alternate, `runs` of each; the
# medians are compared.
#
#   bench/terminal-app/title-flood.sh [titles] [runs]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
. "$here/bench/lib/processes.sh"
bench_become_reaper "$@"
build="${QUENLARK_BUILD_DIR:-$here/build}"
app="$build/QuenlarkGUI/QuenlarkGUI"
titles="${1:-300000}"
runs="${2:-3}"
for tool in Xvfb xdotool cc; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
[ -x "$app" ] || { echo "build the application first (scripts/build)" >&2; exit 1; }

bench_scratch
xvfb=""

cc -O2 -o "$work/wm_ping" "$here/bench/terminal-app/wm_ping.c" -lxcb

python3 - "$work/titles" "$titles" << 'PY'
import sys
with open(sys.argv[1], "w") as out:
    for i in range(1, int(sys.argv[2]) + 1):
        out.write("\033]2;title %d\007" % i)
PY
: > "$work/none"

# Only the tab's interactive shell runs the payload: it notes the wall time
# after the last title and waits until the measurement is over.
cat > "$work/profile" << 'PROFILE'
if [ -t 1 ] && [ -n "$QLK_BENCH_OUT" ] && [ ! -e "$QLK_BENCH_OUT.last" ]; then
  for _ in $(seq 20); do [ "$(stty size)" != "24 80" ] && break; sleep 0.1; done
  date +%s%N > "$QLK_BENCH_OUT.first"
  cat "$QLK_BENCH_PAYLOAD"
  date +%s%N > "$QLK_BENCH_OUT.last"
  for _ in $(seq 600); do [ -e "$QLK_BENCH_OUT.done" ] && break; sleep 0.1; done
  clear
fi
PROFILE

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
bench_wait_for 10 xdpyinfo -display "$display" > /dev/null 2>&1 || { echo "Xvfb did not start" >&2; exit 1; }

# One run, in a home and state of its own (a run after another would
# otherwise reattach the earlier run's terminal from its session daemon):
# prints "<answer ms> <worst wait ms> <peak KiB> <ms the shell took to write the payload>".
run_once() {
  local payload="$1" dir="$work/run-$2" pid wid pinger
  local out="$dir/marks" home="$dir/home"
  mkdir -p "$home" "$dir/runtime" && chmod 700 "$dir/runtime"
  cp "$work/profile" "$home/.bash_profile"
  env HOME="$home" SHELL=/bin/bash DISPLAY="$display" QLK_BENCH_PAYLOAD="$payload" QLK_BENCH_OUT="$out" \
    XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_STATE_HOME="$dir/state" \
    XDG_CACHE_HOME="$dir/cache" XDG_RUNTIME_DIR="$dir/runtime" QT_QPA_PLATFORM=xcb \
    QUENLARK_TOUR="$dir/tour" QUENLARK_TOUR_STOPS=terminal "$app" "$here/examples/demo" > "$out.log" 2>&1 &
  pid=$!
  wid=""
  for _ in $(seq "$(bench_scaled 300)"); do
    wid=$(DISPLAY="$display" xdotool search --onlyvisible --pid "$pid" 2> /dev/null | head -1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || { echo "the application's window did not appear" >&2; cat "$out.log" >&2; exit 1; }
  DISPLAY="$display" "$work/wm_ping" "$wid" 10 "$out.stop" > "$out.pings" &
  pinger=$!
  for _ in $(seq "$(bench_scaled 1200)"); do [ -e "$out.last" ] && break; sleep 0.1; done
  [ -s "$out.last" ] || { echo "the terminal did not run the payload" >&2; cat "$out.log" >&2; exit 1; }
  sleep 3 # pings after the last title
  local peak
  peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")
  touch "$out.stop" "$out.done"
  wait "$pinger"
  wait "$pid" || true
  # The session daemon outlives the window: end it and its shells.
  bench_end_descendants "$xvfb" >&2
  python3 - "$out.first" "$out.last" "$out.pings" "$peak" << 'PY'
import sys
first, last = (int(open(p).read()) for p in sys.argv[1:3])
pings = [tuple(map(int, line.split())) for line in open(sys.argv[3])]
after = [(s, a) for s, a in pings if s >= last and a]
answer = (after[0][1] - last) / 1e6 if after else float("nan")
during = [((a or last) - s) / 1e6 for s, a in pings if first <= s <= last]
print("%.0f %.0f %s %.0f" % (answer, max(during, default=0.0), sys.argv[4], (last - first) / 1e6))
PY
}

flood=() plain=()
for ((i = 0; i < runs; i++)); do
  result=$(run_once "$work/titles" "titles-$i") || exit 1
  flood+=("$result")
  result=$(run_once "$work/none" "none-$i") || exit 1
  plain+=("$result")
  echo "run $((i + 1)): titles ${flood[i]}, no titles ${plain[i]} (answer ms, worst wait ms, peak KiB, write ms)" >&2
done

python3 - "$titles" "$(printf '%s;' "${flood[@]}")" "$(printf '%s;' "${plain[@]}")" << 'PY'
import statistics, sys
titles = int(sys.argv[1])
def rows(text):
    return [list(map(float, r.split())) for r in text.split(";") if r.strip()]
flood, plain = rows(sys.argv[2]), rows(sys.argv[3])
def med(rs, i):
    return statistics.median(r[i] for r in rs)
print("%d titles in one tab, %d runs each, medians; the shell wrote them in %.0f ms" % (titles, len(flood), med(flood, 3)))
print("last title -> window answers: %.0f ms (without titles: %.0f ms)" % (med(flood, 0), med(plain, 0)))
print("longest wait of a ping while titles came: %.0f ms (without titles: %.0f ms)" % (med(flood, 1), med(plain, 1)))
print("peak memory: %.0f MB (without titles: %.0f MB, %+.0f MB)"
      % (med(flood, 2) / 1024, med(plain, 2) / 1024, (med(flood, 2) - med(plain, 2)) / 1024))
PY
