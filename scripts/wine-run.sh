#!/usr/bin/env bash
# Runs a Windows test program under Wine in the project's test prefix (see wine-prefix.sh).
# PACZKI_WINEPREFIX names the prefix; by default the one beside the build's bin folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prog=$1
shift
prefix=${PACZKI_WINEPREFIX:-$(cd "$(dirname "$prog")/.." && pwd)/wine-prefix}
"$here/wine-prefix.sh" "$prefix"
export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=${PACZKI_WINEDEBUG:--all} LANG=pl_PL.UTF-8 LC_ALL=pl_PL.UTF-8
exec wine "$prog" "$@"
