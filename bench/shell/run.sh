#!/usr/bin/env bash
# Tokenisers on 1 MB of TSX and Markdown beside pygmentize on the same files.
# Usage: bench/shell/run.sh [build-dir]   (build the target shell_tokenizer_bench first)
set -euo pipefail
build="${1:-build}"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
"$build/bench/shell/shell_tokenizer_bench" "$dir"
for lexer in tsx:sample.tsx markdown:sample.md; do
  name="${lexer%%:*}"
  file="$dir/${lexer#*:}"
  # Whole program (interpreter start included), best of 3.
  best=""
  for _ in 1 2 3; do
    start=$(date +%s%N)
    pygmentize -l "$name" -f null -o /dev/null "$file"
    ms=$(( ($(date +%s%N) - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  # Lexing alone, in process, best of 3.
  lexonly=$(python3 - "$name" "$file" <<'PY'
import sys, time
from pygments.lexers import get_lexer_by_name
lexer = get_lexer_by_name(sys.argv[1])
text = open(sys.argv[2], encoding="utf-8").read()
best = min((lambda t0: (sum(1 for _ in lexer.get_tokens(text)), time.perf_counter() - t0)[1])(time.perf_counter()) for _ in range(3))
print(f"{best * 1000:.0f}")
PY
)
  echo "pygmentize $name: ${best} ms whole program, ${lexonly} ms lexing only"
done
