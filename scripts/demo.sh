#!/usr/bin/env bash
# The main job on the bundled defaults: builds the native library, the host simulator and the test
# database server, starts the server on loopback with the demo data (scripts/demo-data.sql), calls
# the exports the way the host does (the pickup protocol, the label download, the pickup point
# refresh, the label download with printing), shows what each left behind and stops the servers.
# The narration is English; the library's own texts (questions, windows, results) are Polish.
# Everything the run makes stays under build/demo, the library's temporary files included
# (TMPDIR is build/demo/tmp).
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build && { bash scripts/setup.sh >build/demo-setup.log 2>&1 || { cat build/demo-setup.log >&2; exit 1; }; }
mkdir -p build
# Quiet unless something fails; then the build's own output says why.
{ cmake --preset linux && cmake --build --preset linux -j "$(( $(nproc) > 8 ? 8 : $(nproc) ))" \
    --target paczki-host paczki_so paczki-tds-server paczki-shipx-server; } >build/demo-build.log 2>&1 ||
  { cat build/demo-build.log >&2; exit 1; }

server=build/linux/bin/paczki-tds-server
[ -x "$server" ] || server=build/linux/standins/tds/paczki-tds-server

. scripts/at-exit.sh
demo=build/demo
rm -rf "$demo"
mkdir -p "$demo/etykiety" "$demo/tmp"
export TMPDIR=$PWD/$demo/tmp

# A password of this run only; the server takes it from the environment, not the command line.
PACZKI_TDS_PASSWORD=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
export PACZKI_TDS_PASSWORD
"$server" --listen 127.0.0.1 --port 0 --db "$demo/demo.sqlite" --login demo --database Paczki \
  --seed scripts/demo-data.sql >"$demo/server.out" 2>"$demo/server.err" &
server_pid=$!
at_exit_stop "$server_pid"

. scripts/announced-port.sh
port=$(announced_port "$demo/server.out" "$demo/server.err" "$server_pid") ||
  { echo "demo: the database server did not start" >&2; exit 1; }
conn="Server=127.0.0.1,$port;Database=Paczki;User Id=demo;Password=$PACZKI_TDS_PASSWORD;"
echo "Test database on 127.0.0.1:$port: user 1 in company 1 and object 1, label folder $demo/etykiety"
echo
echo "1. Pickup protocol download (PaczkiPobierzProtokolOdbioru, ordinal 3). The protocol is saved in"
echo "   the label folder; the question whether to open it meets the end of input, which is a no:"

# Arguments: connection string, idFirmy, idUzytkownika, idObiektu, prgKod, kodUzycia. The call runs
# as on a Polish system (the protocol's name holds the short date, 30.06.2023). No terminal answers
# the question whether to open the protocol, so it is not opened.
LC_ALL=pl_PL.UTF-8 build/linux/bin/paczki-host PaczkiPobierzProtokolOdbioru "$conn" 1 1 1 0 0 </dev/null

# The labels of user 1's selection (scripts/demo-data.sql): a ShipX parcel with a PDF label, saved
# in the label folder, and a Polish Post parcel with a ZPL label, written beside it and sent to the
# user's thermal printer "Termiczna_ZPL", a queue of a print server of this run that keeps each job
# as a file. The demo answers yes to the question whether to download the selection; every later
# question meets the end of input and is answered no.
cups=$PWD/$demo/cups
at_exit tests/support/with_cups.sh --stop "$cups"
tests/support/with_cups.sh --start "$cups" Termiczna_ZPL
echo
echo "2. Label download (PaczkiPobierzEtykiete, ordinal 2) of user 1's two selected parcels: the PDF"
echo "   label is saved in the label folder, the ZPL label beside it and sent to the thermal printer"
echo "   Termiczna_ZPL of a print server of this run ($demo/cups). The demo answers t (yes):"
printf 't\n' | CUPS_SERVER=$cups/cups.sock LC_ALL=pl_PL.UTF-8 build/linux/bin/paczki-host \
  PaczkiPobierzEtykiete "$conn" 1 1 1 0 0
# The print server writes a job a moment after it was sent.
for _ in $(seq 100); do
  [ -n "$(find "$cups/out/Termiczna_ZPL" -name '*.job')" ] && break
  sleep 0.05
done
echo "   Jobs printed on Termiczna_ZPL, each kept by the print server as a file:"
find "$demo/cups/out/Termiczna_ZPL" -name '*.job' -printf '     %p (%s B)\n' | sort
echo "   Files in the label folder:"
find "$demo/etykiety" -type f -printf '     %p (%s B)\n' | sort

# The pickup point refresh (ordinal 1) against the same database and the ShipX stand-in, which
# serves 1,500 points made from a real page of the service; the count is the ShipX points plus
# the carriers' points of the demo data.
build/linux/bin/paczki-shipx-server --listen 127.0.0.1 --port 0 --total 1500 \
  >"$demo/shipx.out" 2>"$demo/shipx.err" &
shipx_pid=$!
at_exit_stop "$shipx_pid"
shipx_port=$(announced_port "$demo/shipx.out" "$demo/shipx.err" "$shipx_pid") ||
  { echo "demo: the ShipX stand-in did not start" >&2; exit 1; }
echo
echo "3. Pickup point refresh (PaczkiPobierzPunktyOdbioru, ordinal 1) against the ShipX stand-in on"
echo "   http://127.0.0.1:$shipx_port (1500 points) and the carriers' points of the demo data; the"
echo "   result is the number of points:"
PACZKI_SHIPX_URL="http://127.0.0.1:$shipx_port" LC_ALL=pl_PL.UTF-8 build/linux/bin/paczki-host \
  PaczkiPobierzPunktyOdbioru "$conn" 1 </dev/null

# ---- Label download and print (ordinal 4): the same two labels, each printed by its own format
# into a print server of its own ("PDF", the user's printer for report 150, and the thermal
# "Termiczna_ZPL"): the PDF one through the PDF reader, here the native stand-in
# (standins/pdfreader) named by PACZKI_PDF_READER, the ZPL one raw.
{ cmake --build --preset linux -j "$(( $(nproc) > 8 ? 8 : $(nproc) ))" --target paczki-pdfreader; } \
  >>build/demo-build.log 2>&1 || { cat build/demo-build.log >&2; exit 1; }
druk=$PWD/$demo/druk
at_exit tests/support/with_cups.sh --stop "$druk"
tests/support/with_cups.sh --start "$druk" PDF,Termiczna_ZPL
echo
echo "4. Label download and print (PaczkiPobierzEtykieteIDrukuj, ordinal 4) of the same two labels,"
echo "   written into the call's temporary folder and printed on a second print server ($demo/druk):"
echo "   the PDF label through the PDF reader (here its stand-in) on the report printer PDF, the ZPL"
echo "   label raw on Termiczna_ZPL. The library's windows are printed as lines:"
CUPS_SERVER=$druk/cups.sock PACZKI_PDF_READER=$PWD/build/linux/bin/paczki-pdfreader \
  PACZKI_PDFREADER_LOG=$demo/czytnik.log LC_ALL=pl_PL.UTF-8 build/linux/bin/paczki-host PaczkiPobierzEtykieteIDrukuj \
  "$conn" 1 1 1 0 0 </dev/null
# The reader prints after the call has returned: wait (at most 10 s) for both jobs.
for _ in $(seq 200); do
  [ "$(find "$druk/out" -name '*.job' | wc -l)" -ge 2 ] && break
  sleep 0.05
done
echo "   The call's files, in its folder below $demo/tmp (files of earlier days go at the next call):"
find "$demo/tmp" -type f -printf '     %p (%s B)\n' | sort
echo "   The PDF reader was started with these arguments:"
sed -n 's/^[0-9]* arg [0-9]* /     /p' "$demo/czytnik.log" | sed "s|$PWD/||"
echo "   Jobs printed, by queue:"
find "$demo/druk/out" -name '*.job' -printf '     %p (%s B)\n' | sort
