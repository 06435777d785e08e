#!/usr/bin/env bash
# Runs the benchmarks: those of the native build, then the label download and the refresh of the DLL
# under Wine (bench_label_download_wine, bench_points_refresh --wine). Each reports its figures as ratios against a baseline measured in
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
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs" >/dev/null
scripts/wine-prefix.sh build/win32/wine-prefix >/dev/null
echo "== bench_label_download_wine"
tests/wine/db/with-tds-server.sh build/linux/bin bench/label_download_seed.sql scripts/wine-run.sh \
  build/win32/bin/bench_label_download_wine.exe
echo "== bench_trace_wine.exe"
scripts/wine-run.sh build/win32/bin/bench_trace_wine.exe "$@"
echo "== bench_points_refresh --wine"
build/linux/bench/bench_points_refresh --wine build/win32/bin "$@"
