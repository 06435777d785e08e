#!/usr/bin/env bash
# Builds the 32-bit DLL and makes the package that the host's integrators take:
#   dist/Qarno.Trevik.Paczki.Core-<version>-win32.zip
# holding the DLL, paczki-host.exe, the operator point list's headers and the export table for an
# import library, the integration guide and SHA256SUMS, in one folder of the same name. The
# version is the project version of the top CMakeLists.txt, the same that the DLL's version
# resource carries. The package is then checked (scripts/check-release.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(( $(nproc) > 6 ? 6 : $(nproc) ))

bash scripts/setup.sh
mkdir -p build
# Quiet unless something fails; then the build's own output says why.
{ cmake --preset win32 &&
    cmake --build --preset win32 -j "$jobs" --target paczki_dll paczki-host paczki-file-version paczki-answer-box &&
    cmake --preset linux && cmake --build --preset linux -j "$jobs" --target paczki-tds-server; } \
  >build/release-build.log 2>&1 || { cat build/release-build.log >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/win32/CMakeCache.txt)
[ -n "$version" ] || { echo "release: no project version in build/win32/CMakeCache.txt" >&2; exit 1; }
name=Qarno.Trevik.Paczki.Core-$version-win32
stage=build/release/$name
rm -rf build/release
mkdir -p "$stage" dist
cp build/win32/bin/Qarno.Trevik.Paczki.Core.dll build/win32/bin/paczki-host.exe "$stage/"
cp docs/integration.md "$stage/integration.md"
# The operator point list's C header and header-only C++ layer, and the export table a host's
# toolchain makes an import library from.
cp exports/PunktyOperatora.h exports/PunktyOperatora.hpp build/win32/bin/Qarno.Trevik.Paczki.Core.def "$stage/"
(cd "$stage" && sha256sum Qarno.Trevik.Paczki.Core.dll paczki-host.exe integration.md \
  PunktyOperatora.h PunktyOperatora.hpp Qarno.Trevik.Paczki.Core.def >SHA256SUMS)

# The same sources give the same zip: file times of the last commit, no extra attributes, a fixed
# order of entries.
stamp=$(TZ=UTC git log -1 --format=%cd --date=format-local:%Y%m%d%H%M.%S 2>/dev/null || TZ=UTC date +%Y%m%d%H%M.%S)
TZ=UTC touch -t "$stamp" "$stage" "$stage"/*
rm -f "dist/$name.zip"
(cd build/release && TZ=UTC zip -X -D -q "../../dist/$name.zip" "$name/Qarno.Trevik.Paczki.Core.dll" \
  "$name/paczki-host.exe" "$name/integration.md" "$name/PunktyOperatora.h" "$name/PunktyOperatora.hpp" \
  "$name/Qarno.Trevik.Paczki.Core.def" "$name/SHA256SUMS")
echo "release: dist/$name.zip"

bash scripts/check-release.sh "dist/$name.zip"
