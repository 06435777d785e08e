#!/usr/bin/env bash
# Builds the 32-bit DLL and makes the package that the host's integrators take:
#   dist/Qarno.Trevik.Paczki.Core-<version>-win32.zip
# holding the DLL, paczki-host.exe, the operator point list's C and C++ headers, the C# declarations
# of the exports and the list for a .NET host, the export table (.def) and the COFF import library
# made from it, the integration guide and SHA256SUMS, in one folder of the same name. The version is
# the project version of the top CMakeLists.txt, the same that the DLL's version resource carries.
#
#   scripts/release.sh                 build, package, then check: the package as its takers would
#                                      (scripts/check-release.sh), and the same package made again
#                                      from a copy of the tree in another folder, which must give
#                                      the same bytes
#   scripts/release.sh --package-only  build the two programs and package them, nothing else (what
#                                      the copy runs)
#
# The same sources give the same zip wherever and whenever they are built: the images carry no
# link time and no folder (top CMakeLists.txt), every entry carries the time SOURCE_DATE_EPOCH
# (by default the last commit's), the mode 0644 and no owner, in a fixed order.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=full
case ${1:-} in
  "") ;;
  --package-only) mode=package ;;
  *) sed -n '8,14p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac
jobs=$(( $(nproc) > 6 ? 6 : $(nproc) ))
umask 022
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH

targets=(paczki_dll paczki-host paczki_import_library)
if [ "$mode" = full ]; then
  bash scripts/setup.sh
  # The release check's helpers under Wine.
  targets+=(paczki-file-version paczki-answer-box)
fi
mkdir -p build
# Quiet unless something fails; then the build's own output says why.
{ cmake --preset win32 && cmake --build --preset win32 -j "$jobs" --target "${targets[@]}" &&
    if [ "$mode" = full ]; then
      cmake --preset linux && cmake --build --preset linux -j "$jobs" --target paczki-tds-server
    fi; } >build/release-build.log 2>&1 || { cat build/release-build.log >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/win32/CMakeCache.txt)
[ -n "$version" ] || { echo "release: no project version in build/win32/CMakeCache.txt" >&2; exit 1; }
name=Qarno.Trevik.Paczki.Core-$version-win32
stage=build/release/$name
rm -rf build/release
mkdir -p "$stage" dist
cp build/win32/bin/Qarno.Trevik.Paczki.Core.dll build/win32/bin/paczki-host.exe "$stage/"
cp docs/integration.md "$stage/integration.md"
# The operator point list's C header and header-only C++ layer, the C# file of a .NET host, the
# export table a host's toolchain makes an import library from, and that import library made for
# Microsoft's linker.
cp exports/PunktyOperatora.h exports/PunktyOperatora.hpp exports/Qarno.Trevik.Paczki.Core.cs \
  build/win32/bin/Qarno.Trevik.Paczki.Core.def build/win32/bin/Qarno.Trevik.Paczki.Core.lib "$stage/"
(cd "$stage" && sha256sum Qarno.Trevik.Paczki.Core.dll paczki-host.exe integration.md \
  PunktyOperatora.h PunktyOperatora.hpp Qarno.Trevik.Paczki.Core.cs Qarno.Trevik.Paczki.Core.def \
  Qarno.Trevik.Paczki.Core.lib >SHA256SUMS)
chmod 0644 "$stage"/*
touch -d "@$SOURCE_DATE_EPOCH" "$stage" "$stage"/*
rm -f "dist/$name.zip"
# -X: no owner or extra time fields; -D: no folder entries; the names in byte order.
(cd build/release && find "$name" -type f | LC_ALL=C sort | TZ=UTC zip -X -D -q "../../dist/$name.zip" -@)
echo "release: dist/$name.zip"
[ "$mode" = full ] || exit 0

bash scripts/check-release.sh "dist/$name.zip"

# The same package again from a copy of the tree (the files git tracks or would, as they are now)
# in a folder of its own: a difference is a time, a folder or an order that the build records.
. scripts/at-exit.sh
copy=$(mktemp -d)
at_exit_remove "$copy"
mkdir "$copy/tree"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf - | tar -xf - -C "$copy/tree"
(cd "$copy/tree" && bash scripts/release.sh --package-only) >build/release-rebuild.log 2>&1 ||
  { tail -n 40 build/release-rebuild.log >&2; echo "release: the rebuild in $copy failed" >&2; exit 1; }
if ! cmp -s "dist/$name.zip" "$copy/tree/dist/$name.zip"; then
  echo "release: FAIL: a second build in another folder gives another zip:" >&2
  sha256sum "dist/$name.zip" "$copy/tree/dist/$name.zip" >&2
  mkdir "$copy/a" "$copy/b"
  unzip -q "dist/$name.zip" -d "$copy/a" && unzip -q "$copy/tree/dist/$name.zip" -d "$copy/b"
  (cd "$copy" && diff <(cd a && sha256sum "$name"/*) <(cd b && sha256sum "$name"/*)) >&2 || true
  exit 1
fi
echo "release: reproducible: a second build in another folder gives the same zip ($(sha256sum "dist/$name.zip" | cut -c1-16)…)"
