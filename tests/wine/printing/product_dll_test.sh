#!/usr/bin/env bash
# The print export of the product DLL (its own Win32 windows) through paczki-host.exe, as the host
# calls it: the combined label of user 3 handed to the stand-in reader, registered with wine reg in
# this test's prefix, and printed into the private print server. Run beside the TDS stand-in and
# with_cups.sh: product_dll_test.sh HOST.EXE DLL READER.EXE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
host=$1 dll=$2 reader=$3
fail() { echo "FAIL: $*"; exit 1; }
: "${PACZKI_WINEPREFIX:?}" "${PACZKI_CUPS_OUT:?}" "${PACZKI_TDS_PORT:?}"
export WINEPREFIX=$PACZKI_WINEPREFIX WINEARCH=win32 WINEDEBUG=-all
"$here/../../../scripts/wine-prefix.sh" "$WINEPREFIX"
key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\AcroRd32.exe'
wine reg add "$key" /ve /d "Z:${reader//\//\\}" /f >/dev/null 2>&1
# shellcheck source=scripts/at-exit.sh
. "$here/../../../scripts/at-exit.sh"
# shellcheck disable=SC2016 # $1 is the inner shell's
at_exit sh -c 'wine reg delete "$1" /f >/dev/null 2>&1' _ "$key"
# A reader that nobody asks to close ends by itself soon, so that the prefix empties.
export PACZKI_PDFREADER_LIFETIME_MS=2000

out=$("$here/../../../scripts/wine-run.sh" "$host" --library "$dll" '#4' \
  "Server=127.0.0.1,$PACZKI_TDS_PORT;Database=Paczki;User Id=paczki;Password=Test-haslo-1;" 3 3 3 11 5 \
  </dev/null | tr -d '\r')
[[ $out == 'wynik: ""' ]] || fail "result: $out"
for _ in $(seq 500); do
  jobs=("$PACZKI_CUPS_OUT"/PDF1/*.job)
  [ -e "${jobs[0]}" ] && break
  sleep 0.02
done
[ -e "${jobs[0]}" ] || fail "nothing reached PDF1"
[ "$(cat "${jobs[0]}")" = "%PDF-1.4 zbiorcza" ] || fail "PDF1 printed: $(cat "${jobs[0]}")"
timeout 30 wineserver -w || true
echo "product DLL: the combined label reached PDF1 through the reader"
