#!/usr/bin/env bash
# Runs the benchmarks: those of the native build, then the refresh of the DLL under Wine
# (bench_points_refresh --wine). Each reports its figures as ratios against a baseline measured in
# the same run, so results compare across machines and loads.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(( $(nproc) > 12 ? 12 : $(nproc) ))
bash scripts/setup.sh >/dev/null
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$jobs" >/dev/null
for b in build/linux/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== ${b##*/}"
  "$b" "$@"
done
# The label download again with unixODBC's pool on, as the Windows driver manager pools for the DLL.
echo "== bench_label_download, pooled"
ODBCSYSINI=$PWD/build/linux/tests/native/db/odbc-pooling build/linux/bench/bench_label_download "$@"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs" >/dev/null
scripts/wine-prefix.sh build/win32/wine-prefix >/dev/null
echo "== bench_trace_wine.exe"
scripts/wine-run.sh build/win32/bin/bench_trace_wine.exe "$@"
echo "== bench_points_refresh --wine"
build/linux/bench/bench_points_refresh --wine build/win32/bin "$@"
