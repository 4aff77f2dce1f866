#!/usr/bin/env bash
# The floor under run.sh's figures: the wall time of `cat` of the same payload
# into a pseudo-terminal that is read and dropped (one pty, as alacritty reads
# the shell's), and through two with a plain relay between them (the
# application's path: the session's pty, the connect client, the terminal's
# own pty), with nothing parsed or drawn (pty_floor.c). The two take turns,
# `runs` times each; medians.
#
#   bench/terminal-app/floor.sh [MiB] [runs] [plain|colour|wide]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
mib="${1:-50}"
runs="${2:-5}"
kind="${3:-plain}"
case "$kind" in plain | colour | wide) ;; *) echo "payload kind: plain, colour or wide" >&2; exit 2 ;; esac
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cc -O2 -pthread -o "$work/pty_floor" "$here/bench/terminal-app/pty_floor.c" -lutil
python3 "$here/bench/terminal-app/payload.py" "$work/payload" "$mib" "$kind"
one=() two=()
for ((i = 0; i < runs; i++)); do
  one+=("$("$work/pty_floor" one "$work/payload" 2> /dev/null)")
  two+=("$("$work/pty_floor" two "$work/payload" 2> /dev/null)")
  echo "run $((i + 1)): one pty ${one[i]} ms, two ptys ${two[i]} ms" >&2
done
python3 - "$mib" "$kind" "${one[*]}" "${two[*]}" << 'PY'
import statistics, sys
mib, kind, one, two = sys.argv[1:]
one, two = ([int(v) for v in s.split()] for s in (one, two))
print("payload: %s MiB, %s; %d runs each" % (mib, kind, len(one)))
print("one pty: median %d ms (%d-%d)" % (statistics.median(one), min(one), max(one)))
print("two ptys and a relay: median %d ms (%d-%d)" % (statistics.median(two), min(two), max(two)))
PY
