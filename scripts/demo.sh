#!/usr/bin/env bash
# The main job on the bundled defaults: builds the native library and the host simulator, and
# calls an export the way the host does.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(( $(nproc) > 12 ? 12 : $(nproc) ))" --target paczki-host paczki_so >/dev/null
build/linux/bin/paczki-host PaczkiPobierzProtokolOdbioru "Server=127.0.0.1,1;Database=demo" 1 1 1 0 0 </dev/null
