#!/usr/bin/env bash
# Runs the benchmarks of the native build. Each reports its figures as ratios against a baseline
# measured in the same run, so results compare across machines and loads.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(( $(nproc) > 12 ? 12 : $(nproc) ))" >/dev/null
for b in build/linux/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== ${b##*/}"
  "$b" "$@"
done
# The label download again with unixODBC's pool on, as the Windows driver manager pools for the DLL.
echo "== bench_label_download, pooled"
ODBCSYSINI=$PWD/build/linux/tests/native/db/odbc-pooling build/linux/bench/bench_label_download "$@"
