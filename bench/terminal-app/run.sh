#!/usr/bin/env bash
# Wall time of `cat` of one payload (50 MiB of text lines by default) inside a
# terminal of the running application and inside alacritty, on one Xvfb
# display, with the same payload, cell grid and font size; `cat > /dev/null`
# is the limit. The shell of each terminal times the cat itself (a login
# profile in a scratch HOME) and writes milliseconds to a file. The two
# terminals take turns, `runs` times each; the medians are compared.
#
#   bench/terminal-app/run.sh [MiB] [runs] [plain|colour|wide]
#
# Payloads (termlib's bench uses the same three kinds): plain text lines of 20
# to 120 characters; dense colour, a 256-colour or true-colour SGR before
# every character; wide CJK and emoji with accented Latin, a 256-colour SGR
# every fourth character.
#
# Every run gets a home and state of its own, and whatever it started (the
# application's session daemon and its shells) is ended by pid before the next
# one; the script ends all of it on exit, success or failure.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
. "$here/bench/lib/processes.sh"
bench_become_reaper "$@"
build="${QUENLARK_BUILD_DIR:-$here/build}"
app="$build/QuenlarkGUI/QuenlarkGUI"
mib="${1:-50}"
runs="${2:-5}"
kind="${3:-plain}"
case "$kind" in plain | colour | wide) ;; *) echo "payload kind: plain, colour or wide" >&2; exit 2 ;; esac
command -v alacritty > /dev/null || { echo "alacritty is not installed (scripts/setup installs it)" >&2; exit 1; }
command -v Xvfb > /dev/null || { echo "Xvfb is not installed" >&2; exit 1; }
[ -x "$app" ] || { echo "build the application first (scripts/build)" >&2; exit 1; }

bench_scratch
xvfb=""

# The payload, the same bytes every run.
python3 "$here/bench/terminal-app/payload.py" "$work/payload" "$mib" "$kind"

profile="$work/profile"
# Only an interactive terminal runs the timed cat (not the application's
# capture of the login environment, whose output is a pipe).
cat > "$profile" << 'PROFILE'
if [ -t 1 ] && [ -n "$QLK_BENCH_OUT" ] && [ ! -e "$QLK_BENCH_OUT" ]; then
  # A terminal may start its shell before its window has its size: up to 2 s
  # for the grid to leave the 80x24 default.
  for _ in $(seq 20); do [ "$(stty size)" != "24 80" ] && break; sleep 0.1; done
  stty size > "$QLK_BENCH_OUT.size"
  start=$(date +%s%N)
  cat "$QLK_BENCH_PAYLOAD"
  end=$(date +%s%N)
  echo $(((end - start) / 1000000)) > "$QLK_BENCH_OUT"
fi
PROFILE

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
bench_wait_for 10 xdpyinfo -display "$display" > /dev/null 2>&1 || { echo "Xvfb did not start" >&2; exit 1; }

# A fresh home and state for one run (a run after another would otherwise
# reattach the earlier run's terminal from its session daemon); sets `common`.
fresh_run() {
  local dir="$work/run-$1"
  mkdir -p "$dir/home" "$dir/runtime" && chmod 700 "$dir/runtime"
  cp "$profile" "$dir/home/.bash_profile"
  common=(env HOME="$dir/home" SHELL=/bin/bash DISPLAY="$display" QLK_BENCH_PAYLOAD="$work/payload"
    XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_STATE_HOME="$dir/state"
    XDG_CACHE_HOME="$dir/cache" XDG_RUNTIME_DIR="$dir/runtime")
}

# The application: its tour, limited to the terminal stop, opens the terminal
# on examples/demo (whose login shell runs the profile) and waits for `ls`.
run_app() {
  rm -f "$work/app.ms"
  "${common[@]}" QLK_BENCH_OUT="$work/app.ms" QT_QPA_PLATFORM=xcb QUENLARK_TOUR="$work/tour" \
    QUENLARK_TOUR_STOPS=terminal "$app" "$here/examples/demo" > "$work/app.log" 2>&1 || true
  [ -s "$work/app.ms" ] || { echo "the application's terminal did not run the payload" >&2; cat "$work/app.log" >&2; exit 1; }
  cat "$work/app.ms"
}

# alacritty with the same grid; termlib's 13-pixel font is 9.75 points at 96 dpi.
# It sets HOME from the password database for its child, so it runs the
# profile as a script.
run_alacritty() {
  rm -f "$work/alacritty.ms"
  "${common[@]}" QLK_BENCH_OUT="$work/alacritty.ms" alacritty --config-file /dev/null \
    -o window.dimensions.columns="$cols" -o window.dimensions.lines="$rows" \
    -o 'font.normal.family="JetBrains Mono"' -o font.size=9.75 -o scrolling.history=10000 \
    -e bash "$profile" > "$work/alacritty.log" 2>&1 || true
  [ -s "$work/alacritty.ms" ] || { echo "alacritty did not run the payload" >&2; cat "$work/alacritty.log" >&2; exit 1; }
  cat "$work/alacritty.ms"
}

run_limit() {
  local start
  start=$(date +%s%N)
  cat "$work/payload" > /dev/null
  echo $((($(date +%s%N) - start) / 1000000))
}

appms=() alams=() limits=()
for ((i = 0; i < runs; i++)); do
  fresh_run "app-$i"
  ms=$(run_app) || exit 1
  appms+=("$ms")
  # The application's session daemon outlives its window: end it and its shells.
  bench_end_descendants "$xvfb"
  # The grid the application's terminal had, for alacritty.
  [ -n "${rows:-}" ] || read -r rows cols < "$work/app.ms.size"
  fresh_run "alacritty-$i"
  ms=$(run_alacritty) || exit 1
  alams+=("$ms")
  bench_end_descendants "$xvfb"
  limits+=("$(run_limit)")
  echo "run $((i + 1)): application ${appms[i]} ms, alacritty ${alams[i]} ms, cat > /dev/null ${limits[i]} ms" >&2
done

python3 - "$mib" "$kind" "${cols}x${rows}" "${appms[*]}" "${alams[*]}" "${limits[*]}" << 'PY'
import statistics, sys
mib, kind, grid, app, ala, limit = sys.argv[1:]
app, ala, limit = ([int(v) for v in s.split()] for s in (app, ala, limit))
ma, ml, mc = statistics.median(app), statistics.median(ala), statistics.median(limit)
print("payload: %s MiB, %s; grid %s; %d runs each" % (mib, kind, grid, len(app)))
print("cat > /dev/null: median %d ms" % mc)
print("application terminal: median %d ms (%d-%d)" % (ma, min(app), max(app)))
print("alacritty: median %d ms (%d-%d)" % (ml, min(ala), max(ala)))
print("application / alacritty: %.2f" % (ma / ml))
PY
