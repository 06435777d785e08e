#!/usr/bin/env bash
# Makes the Wine prefix the Windows tests run in: 32-bit, Polish locale (ANSI code page 1250),
# the null display driver so that windows and message boxes exist without a display.
# Usage: wine-prefix.sh DIR   (quick when DIR is ready)
set -euo pipefail
prefix=${1:?prefix folder}
# Wine takes only an absolute prefix path.
mkdir -p "$(dirname "$prefix")"
prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")
export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all LANG=pl_PL.UTF-8 LC_ALL=pl_PL.UTF-8
[ -f "$prefix/.paczki-ready" ] && exit 0
rm -rf "$prefix"
if ! wineboot -i >"$prefix.log" 2>&1; then
  echo "wine-prefix: wineboot failed:" >&2
  cat "$prefix.log" >&2
  exit 1
fi
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
# The desktop process started by wineboot keeps the old driver until the server goes.
wineserver -k || true
wineserver -w || true
touch "$prefix/.paczki-ready"
