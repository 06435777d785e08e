#!/usr/bin/env bash
# The main job on the bundled defaults: builds the native library, the host simulator and the test
# database server, starts the server on loopback with the demo data (scripts/demo-data.sql), calls
# the pickup protocol export and the label download export the way the host does, shows where the
# files were saved and stops the server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null
mkdir -p build
# Quiet unless something fails; then the build's own output says why.
{ cmake --preset linux && cmake --build --preset linux -j "$(( $(nproc) > 8 ? 8 : $(nproc) ))" \
    --target paczki-host paczki_so paczki-tds-server paczki-shipx-server; } >build/demo-build.log 2>&1 ||
  { cat build/demo-build.log >&2; exit 1; }

server=build/linux/bin/paczki-tds-server
[ -x "$server" ] || server=build/linux/standins/tds/paczki-tds-server

demo=build/demo
rm -rf "$demo"
mkdir -p "$demo/etykiety"

# A password of this run only; the server takes it from the environment, not the command line.
PACZKI_TDS_PASSWORD=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
export PACZKI_TDS_PASSWORD
"$server" --listen 127.0.0.1 --port 0 --db "$demo/demo.sqlite" --login demo --database Paczki \
  --seed scripts/demo-data.sql >"$demo/server.out" 2>"$demo/server.err" &
server_pid=$!
cleanup() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  [ -z "${cups:-}" ] || tests/support/with_cups.sh --stop "$cups" 2>/dev/null || true
  [ -z "${shipx_pid:-}" ] || { kill "$shipx_pid" 2>/dev/null || true; wait "$shipx_pid" 2>/dev/null || true; }
}
trap cleanup EXIT

. scripts/announced-port.sh
port=$(announced_port "$demo/server.out" "$demo/server.err" "$server_pid") ||
  { echo "demo: the database server did not start" >&2; exit 1; }
echo "Baza testowa: 127.0.0.1:$port (protokół użytkownika 1, obiekt 1; folder etykiet $demo/etykiety)"

# Arguments: connection string, idFirmy, idUzytkownika, idObiektu, prgKod, kodUzycia. The call runs
# as on a Polish system (the protocol's name holds the short date, 30.06.2023). No terminal answers
# the question whether to open the protocol, so it is not opened.
LC_ALL=pl_PL.UTF-8 build/linux/bin/paczki-host PaczkiPobierzProtokolOdbioru \
  "Server=127.0.0.1,$port;Database=Paczki;User Id=demo;Password=$PACZKI_TDS_PASSWORD;" 1 1 1 0 0 </dev/null

# The labels of user 1's selection (scripts/demo-data.sql): a ShipX parcel with a PDF label, saved
# in the label folder, and a Polish Post parcel with a ZPL label, written beside it and sent to the
# user's thermal printer "Termiczna_ZPL", a queue of a print server of this run that keeps each job
# as a file. The demo answers yes to the question whether to download the selection; every later
# question meets the end of input and is answered no.
cups=$PWD/$demo/cups
tests/support/with_cups.sh --start "$cups" Termiczna_ZPL
echo "Etykiety zaznaczonych paczek:"
printf 't\n' | CUPS_SERVER=$cups/cups.sock LC_ALL=pl_PL.UTF-8 build/linux/bin/paczki-host \
  PaczkiPobierzEtykiete "Server=127.0.0.1,$port;Database=Paczki;User Id=demo;Password=$PACZKI_TDS_PASSWORD;" \
  1 1 1 0 0
# The print server writes a job a moment after it was sent.
for _ in $(seq 100); do
  [ -n "$(find "$cups/out/Termiczna_ZPL" -name '*.job')" ] && break
  sleep 0.05
done
echo "Wydrukowane na Termiczna_ZPL:"
find "$cups/out/Termiczna_ZPL" -name '*.job' -printf '  zadanie %f (%s B)\n'

echo "Zapisane pliki:"
find "$demo/etykiety" -type f -printf '  %p (%s B)\n'

# The pickup point refresh (ordinal 1) against the same database and the ShipX stand-in, which
# serves 1,500 points made from a real page of the service; the count is the ShipX points plus
# the carriers' points of the demo data.
build/linux/bin/paczki-shipx-server --listen 127.0.0.1 --port 0 --total 1500 \
  >"$demo/shipx.out" 2>"$demo/shipx.err" &
shipx_pid=$!
shipx_port=$(announced_port "$demo/shipx.out" "$demo/shipx.err" "$shipx_pid") ||
  { echo "demo: the ShipX stand-in did not start" >&2; exit 1; }
echo "Usługa ShipX: http://127.0.0.1:$shipx_port (1500 punktów)"
echo "Odświeżenie punktów odbioru (liczba punktów):"
PACZKI_SHIPX_URL="http://127.0.0.1:$shipx_port" LC_ALL=pl_PL.UTF-8 build/linux/bin/paczki-host \
  PaczkiPobierzPunktyOdbioru "Server=127.0.0.1,$port;Database=Paczki;User Id=demo;Password=$PACZKI_TDS_PASSWORD;" 1 \
  </dev/null

# ---- Label download and print (ordinal 4): the same two labels, each printed by its own format
# into a print server of its own ("PDF", the user's printer for report 150, and the thermal
# "Termiczna_ZPL"): the PDF one through the PDF reader, here the native stand-in
# (standins/pdfreader) named by PACZKI_PDF_READER, the ZPL one raw.
{ cmake --build --preset linux -j "$(( $(nproc) > 8 ? 8 : $(nproc) ))" --target paczki-pdfreader; } \
  >>build/demo-build.log 2>&1 || { cat build/demo-build.log >&2; exit 1; }
druk=$PWD/$demo/druk
trap 'cleanup; tests/support/with_cups.sh --stop "$druk" 2>/dev/null || true' EXIT
tests/support/with_cups.sh --start "$druk" PDF,Termiczna_ZPL
echo
echo "Druk etykiet zaznaczonych paczek:"
CUPS_SERVER=$druk/cups.sock PACZKI_PDF_READER=$PWD/build/linux/bin/paczki-pdfreader \
  PACZKI_PDFREADER_LOG=$demo/czytnik.log LC_ALL=pl_PL.UTF-8 build/linux/bin/paczki-host PaczkiPobierzEtykieteIDrukuj \
  "Server=127.0.0.1,$port;Database=Paczki;User Id=demo;Password=$PACZKI_TDS_PASSWORD;" 1 1 1 0 0 </dev/null
# The reader prints after the call has returned: wait (at most 10 s) for both jobs.
for _ in $(seq 200); do
  [ "$(find "$druk/out" -name '*.job' | wc -l)" -ge 2 ] && break
  sleep 0.05
done
echo "Program PDF otrzymał:"
sed -n 's/^[0-9]* arg [0-9]* /  /p' "$demo/czytnik.log"
echo "Wydrukowane zadania:"
find "$druk/out" -name '*.job' -printf '  %P (%s B)\n' | sort
