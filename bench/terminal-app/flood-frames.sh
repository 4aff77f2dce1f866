#!/usr/bin/env bash
# A flooding terminal pane's visible updates a second beside a flooding
# alacritty's, in the same run as key -> echo in the pane beside it and the
# flood's throughput: the split, idle and alacritty cases of
# bench/app/busy-echo.sh, which says how each figure is taken.
#
#   bench/terminal-app/flood-frames.sh [rounds] [keys] [big.txt MiB]
#
# QUENLARK_BUILD_DIR picks the build; QLK_BENCH_CASES other cases.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
QLK_BENCH_CASES="${QLK_BENCH_CASES:-split idle alacritty}" exec "$here/bench/app/busy-echo.sh" "$@"
