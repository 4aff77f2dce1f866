#!/usr/bin/env bash
# Speed a user feels in the application, each figure beside its peer in the
# same run, on one Xvfb display (1280x800, no GPU: the application and the
# minimal window draw with Qt Quick's software renderer, alacritty with software GL):
#
# - start-up on examples/demo to the usable screen, against a minimal Qt Quick
#   window of the same Qt and size (app_bench_window) to its first frame: from
#   the fork (xprobe start). The application's first frame is its start-up
#   stage ("Connecting to Quenlark..."); the usable screen is the home screen
#   that replaces it (sidebar, palette with its list),
#   found as the first frame whose rows at a quarter or three quarters of the
#   height are not plain. The stage's own time is given too. Each side keeps
#   one cache folder (Qt's and Mesa's shader caches) over its rounds, as a
#   user's does between starts; the first start of each, with the cache
#   empty, is reported on its own;
# - idle CPU after start-up: utime+stime from /proc/<pid>/stat over `idle`
#   seconds, the application on its first screen and the minimal window
#   running at the same time;
# - key pressed in a terminal tab to its echo visible: an XTest key to the
#   first change of the window's picture (each key after the picture has been
#   still for 150 ms times the load factor), over 40 keys at a bash prompt, in
#   the application's terminal tab (opened with Ctrl+T) and in alacritty with
#   the same grid and font size (xprobe echo).
#
# The rounds alternate the application and its peer; medians are compared.
# Every run has a home and state of its own; whatever a run started (the
# application's session daemon and its shells) is ended by pid before the next,
# and everything is ended on exit.
#
#   bench/app/run.sh [rounds] [idle seconds] [keys]
#
# With 0 keys the keystroke rounds are left out (start-up and idle only).
#
# QLK_BENCH_APP_ENV="NAME=value ..." adds to the application's environment
# (e.g. QT_QUICK_BACKEND=software to try Qt Quick's software renderer).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
. "$here/bench/lib/processes.sh"
bench_become_reaper "$@"
build="${QUENLARK_BUILD_DIR:-$here/build}"
app="$build/QuenlarkGUI/QuenlarkGUI"
read -r -a app_env <<< "${QLK_BENCH_APP_ENV:-}"
peer="$build/bench/app/app_bench_window"
# The peer draws as the application does: with LIBGL_ALWAYS_SOFTWARE set below
# the application takes Qt Quick's software renderer, unless its environment
# asks for OpenGL (QSG_RHI_BACKEND=opengl), and so does the peer.
peer_env=(QT_QUICK_BACKEND=software)
case " ${QLK_BENCH_APP_ENV:-} " in *" QSG_RHI_BACKEND=opengl "*) peer_env=() ;; esac
rounds="${1:-5}"
idle="${2:-30}"
keys="${3:-40}"
for tool in Xvfb xdpyinfo xdotool alacritty cc; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed (scripts/setup installs it)" >&2; exit 1; }
done
[ -x "$app" ] && [ -x "$peer" ] || { echo "build the application and app_bench_window first (scripts/build)" >&2; exit 1; }

bench_scratch
xvfb=""

cc -O2 -o "$work/xprobe" "$here/bench/app/xprobe.c" -lX11 -lXtst

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x800x24 -br -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
export DISPLAY="$display"
# Both windows are drawn on this server, whatever platform the caller's
# environment names (the tests run everything else offscreen).
export QT_QPA_PLATFORM=xcb
bench_wait_for 10 xdpyinfo > /dev/null 2>&1 || { echo "Xvfb did not start" >&2; exit 1; }
export LIBGL_ALWAYS_SOFTWARE=1

# The interactive shell of both terminals: a plain prompt, and the grid it got.
cat > "$work/profile" << 'PROFILE'
PS1='$ '
if [ -t 1 ] && [ -n "$QLK_BENCH_OUT" ]; then
  for _ in $(seq 100); do [ "$(stty size)" != "24 80" ] && break; sleep 0.1; done
  stty size > "$QLK_BENCH_OUT.size"
fi
PROFILE

# A fresh home and state for one run (its cache folder the second argument,
# else a fresh one too); sets `dir` and `runenv`.
fresh_run() {
  dir="$work/run-$1"
  local cache="${2:-$dir/cache}"
  mkdir -p "$dir/home" "$dir/runtime" && chmod 700 "$dir/runtime"
  cp "$work/profile" "$dir/home/.bash_profile"
  cp "$work/profile" "$dir/home/.bashrc"
  runenv=(env HOME="$dir/home" SHELL=/bin/bash QLK_BENCH_OUT="$dir/shell"
    XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_STATE_HOME="$dir/state"
    XDG_CACHE_HOME="$cache" XDG_RUNTIME_DIR="$dir/runtime")
}

timeout_ms() { echo $((1000 * $(bench_scaled "$1"))); }

# Starts a program and waits for its first frame; sets `pid`, `wid` and `ms`.
# With `screen` first, also waits for the first screen behind the start-up
# stage and sets `screen_ms` (see xprobe).
start() {
  local out probe=()
  [ "$1" = screen ] && { probe=(screen); shift; }
  out=$("$work/xprobe" start "$(timeout_ms 60)" "$dir/log" "${probe[@]}" -- "${runenv[@]}" "$@") || {
    echo "no first frame from $1" >&2
    cat "$dir/log" >&2
    exit 1
  }
  read -r pid wid ms screen_ms <<< "$out"
}

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
load() { cut -d' ' -f1 /proc/loadavg; }

# Start-up, alternating; round 0 starts with empty caches.
app_start=() app_screen=() peer_start=() loads=() cold=""
for ((i = 0; i <= rounds; i++)); do
  fresh_run "start-app-$i" "$work/cache-app"
  start screen "${app_env[@]}" "$app" "$here/examples/demo"
  app_ms=$ms app_screen_ms=$screen_ms
  bench_end_descendants "$xvfb"
  fresh_run "start-peer-$i" "$work/cache-peer"
  start "${peer_env[@]}" "$peer"
  peer_ms=$ms
  bench_end_descendants "$xvfb"
  echo "start-up round $i: application $app_ms ms (first screen $app_screen_ms ms), minimal window $peer_ms ms (load $(load))" >&2
  if ((i == 0)); then
    cold="$app_ms $peer_ms $(load) $app_screen_ms"
  else
    app_start+=("$app_ms") app_screen+=("$app_screen_ms") peer_start+=("$peer_ms") loads+=("$(load)")
  fi
done

# Idle: both at once, after their start-up has settled.
fresh_run idle-app
start "${app_env[@]}" "$app" "$here/examples/demo"
app_pid=$pid
fresh_run idle-peer
start "${peer_env[@]}" "$peer"
peer_pid=$pid
sleep "$(bench_scaled 5)"
hz=$(getconf CLK_TCK)
a0=$(cpu_ticks "$app_pid") p0=$(cpu_ticks "$peer_pid") t0=$(date +%s%N)
sleep "$idle"
a1=$(cpu_ticks "$app_pid") p1=$(cpu_ticks "$peer_pid") t1=$(date +%s%N)
idle_load=$(load)
idle_line=$(python3 -c "
w = ($t1 - $t0) / 1e9
print('%.2f %.2f %.1f' % (100 * ($a1 - $a0) / $hz / w, 100 * ($p1 - $p0) / $hz / w, w))")
echo "idle: application, minimal window (% of a core), seconds: $idle_line (load $idle_load)" >&2
bench_end_descendants "$xvfb"

# Keystroke to echo, alternating.
app_keys=() ala_keys=() echo_loads=()
rows="" cols=""
for ((i = 0; i < rounds && keys > 0; i++)); do
  fresh_run "echo-app-$i"
  start "${app_env[@]}" "$app" "$here/examples/demo"
  "$work/xprobe" settle "$wid" 1000 "$(timeout_ms 20)" || true
  xdotool mousemove --window "$wid" 640 400 windowfocus --sync "$wid" key ctrl+t
  bench_wait_for 30 test -s "$dir/shell.size" || { echo "the terminal tab did not start its shell" >&2; exit 1; }
  read -r rows cols < "$dir/shell.size"
  app_keys+=("$("$work/xprobe" echo "$wid" "$keys" "$(timeout_ms 5)" "$(bench_scaled 150)" | tr '\n' ' ')") || exit 1
  bench_end_descendants "$xvfb"

  fresh_run "echo-alacritty-$i"
  start alacritty --config-file /dev/null -o window.dimensions.columns="$cols" \
    -o window.dimensions.lines="$rows" -o 'font.normal.family="JetBrains Mono"' -o font.size=9.75 \
    -o scrolling.history=10000 -e env HOME="$dir/home" bash -l
  bench_wait_for 30 test -s "$dir/shell.size" || { echo "alacritty did not start its shell" >&2; exit 1; }
  ala_keys+=("$("$work/xprobe" echo "$wid" "$keys" "$(timeout_ms 5)" "$(bench_scaled 150)" | tr '\n' ' ')") || exit 1
  bench_end_descendants "$xvfb"
  echo_loads+=("$(load)")
  echo "echo round $((i + 1)): application ${app_keys[i]}" >&2
  echo "echo round $((i + 1)): alacritty ${ala_keys[i]} (load ${echo_loads[i]})" >&2
done

python3 - "$cold" "${app_start[*]}" "${peer_start[*]}" "${loads[*]}" "$idle_line" "$idle_load" \
  "$(printf '%s;' "${app_keys[@]}")" "$(printf '%s;' "${ala_keys[@]}")" "${echo_loads[*]}" "${cols}x${rows}" \
  "${app_screen[*]}" << 'PY'
import statistics, sys
cold_app, cold_peer, cold_load, cold_screen = map(float, sys.argv[1].split())
app_start, peer_start, loads = ([float(v) for v in s.split()] for s in sys.argv[2:5])
idle_app, idle_peer, idle_secs = map(float, sys.argv[5].split())
idle_load = sys.argv[6]
app_keys = [[float(v) for v in r.split()] for r in sys.argv[7].split(";") if r.strip()]
ala_keys = [[float(v) for v in r.split()] for r in sys.argv[8].split(";") if r.strip()]
echo_loads = [float(v) for v in sys.argv[9].split()]
grid = sys.argv[10]
app_screen = [float(v) for v in sys.argv[11].split()]
med = statistics.median
def pct(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(q * len(values)))]
print("start-up, %d rounds (load %.0f-%.0f): the usable screen (the home screen behind the start-up stage:"
      " sidebar, palette with its list) against the minimal window's first frame"
      % (len(app_start), min(loads), max(loads)))
print("  usable screen %.0f ms (%.0f-%.0f), minimal window %.0f ms (%.0f-%.0f): %.2fx"
      % (med(app_screen), min(app_screen), max(app_screen), med(peer_start), min(peer_start), max(peer_start),
         med(app_screen) / med(peer_start)))
print("  first start, empty caches (load %.0f): usable screen %.0f ms, minimal window %.0f ms: %.2fx"
      % (cold_load, cold_screen, cold_peer, cold_screen / cold_peer))
print("  the application's first frame (the start-up stage): %.0f ms (%.0f-%.0f), %.2fx; with empty caches %.0f ms, %.2fx"
      % (med(app_start), min(app_start), max(app_start), med(app_start) / med(peer_start), cold_app,
         cold_app / cold_peer))
print("idle CPU over %.0f s (load %s): application %.2f%% of a core, minimal window %.2f%%"
      % (idle_secs, idle_load, idle_app, idle_peer))
if not app_keys:
    sys.exit(0)
a50 = [pct(r, 0.5) for r in app_keys]; a90 = [pct(r, 0.9) for r in app_keys]
l50 = [pct(r, 0.5) for r in ala_keys]; l90 = [pct(r, 0.9) for r in ala_keys]
print("key -> echo, %d rounds of %d keys, grid %s (load %.0f-%.0f), medians of the rounds:"
      % (len(app_keys), len(app_keys[0]) if app_keys else 0, grid, min(echo_loads), max(echo_loads)))
print("  application p50 %.1f ms, p90 %.1f ms; alacritty p50 %.1f ms, p90 %.1f ms: %.2fx / %.2fx"
      % (med(a50), med(a90), med(l50), med(l90), med(a50) / med(l50), med(a90) / med(l90)))
PY
