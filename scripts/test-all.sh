#!/usr/bin/env bash
# Installs what is missing, builds both builds and runs every test: the native build, the native
# build under the address and undefined-behaviour sanitizers, and the 32-bit DLL under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(( $(nproc) > 12 ? 12 : $(nproc) ))

bash scripts/setup.sh

run_preset() {
  local preset=$1
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  if [ "$preset" = win32 ]; then scripts/wine-prefix.sh "build/win32/wine-prefix"; fi
  ctest --preset "$preset"
}

run_preset linux
run_preset linux-asan
run_preset win32
# Each libFuzzer target a few seconds over its corpus, as a smoke test.
echo "== fuzz"
scripts/fuzz.sh 5
