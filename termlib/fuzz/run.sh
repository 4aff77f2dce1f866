#!/usr/bin/env bash
# Builds the screen fuzz target with clang-19's libFuzzer (ASan, UBSan) and
# runs it on a copy of the corpus.
#   termlib/fuzz/run.sh [seconds=20] [extra libFuzzer flags...]
# New findings land in the working corpus under build-fuzz/; copy the ones
# worth keeping into corpus/screen/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="${QUENLARK_FUZZ_DIR:-$root/build-fuzz/termlib}"
seconds="${1:-20}"
shift || true
mkdir -p "$out/corpus"
src="$root/termlib/src"
clang++-19 -std=c++23 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$src" -I"$root/termlib/include" \
  "$here/ScreenFuzzer.cpp" "$src/TermScreen.cpp" "$src/TermScreenControls.cpp" "$src/VtParser.cpp" \
  "$src/CharWidth.cpp" "$src/Scrollback.cpp" "$src/OscScanner.cpp" "$src/OscCommand.cpp" \
  -o "$out/screen_fuzz"
cp -n "$here/corpus/screen/"* "$out/corpus/" 2>/dev/null || true
"$out/screen_fuzz" -max_total_time="$seconds" -timeout=2 -max_len=4096 "$@" "$out/corpus"
