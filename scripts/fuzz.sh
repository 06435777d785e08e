#!/usr/bin/env bash
# Builds the libFuzzer targets (preset `fuzz`, clang) and runs each over its corpus.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     default: 60 seconds each, every target in fuzz/
# New inputs land in build/fuzz/found/<target>/ (the corpora in the repo stay as they are);
# a failing input is written to build/fuzz/crashes/<target>/ and the script stops with its status.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
jobs=$(( $(nproc) > 6 ? 6 : $(nproc) ))

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*.cpp; do
    name=$(basename "$src" .cpp)
    [ -x "build/fuzz/fuzz/$name" ] && targets+=("$name")
  done
fi

for t in "${targets[@]}"; do
  found=build/fuzz/found/$t
  crashes=build/fuzz/crashes/$t
  mkdir -p "$found" "$crashes" "fuzz/corpus/$t"
  echo "== $t (${seconds}s)"
  # Bounded twice: libFuzzer's own total time, and a hard stop a little after it.
  timeout --kill-after=10 $(( seconds + 30 )) "build/fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/" "$found" "fuzz/corpus/$t"
done
