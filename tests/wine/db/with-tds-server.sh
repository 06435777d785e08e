#!/usr/bin/env bash
# Runs a command beside a native TDS stand-in:
#   with-tds-server.sh NATIVE_BIN SEED.sql COMMAND...
#     paczki-tds-server on an ephemeral port of 127.0.0.1 over a fresh database seeded with SEED.sql;
#     the command gets the port in PACZKI_TDS_PORT.
#   with-tds-server.sh NATIVE_BIN --fresh-per-connection COMMAND...
#     paczki-tds-fixture, which gives each connection to its port a fresh stand-in that the
#     connection seeds and inspects (the shared database suites); the port is in
#     PACZKI_TDS_CONTROL_PORT.
# Either way the command gets an odbcinst.ini of its own (through ODBCSYSINI) that names FreeTDS's
# i386 driver, which Wine's odbc32 reaches through the i386 unixODBC (the system's names the amd64
# one); the driver manager's settings are otherwise its defaults.
set -euo pipefail
native=$1
seed=$2
shift 2

program=paczki-tds-server
[ "$seed" = --fresh-per-connection ] && program=paczki-tds-fixture
server=""
for candidate in "$native/$program" "$native/../standins/tds/$program"; do
  if [ -x "$candidate" ]; then server=$candidate; break; fi
done
if [ -z "$server" ]; then
  echo "$program not found under $native: build the linux preset first (or set PACZKI_NATIVE_BIN)" >&2
  exit 1
fi
driver=/usr/lib/i386-linux-gnu/odbc/libtdsodbc.so
[ -e "$driver" ] || { echo "$driver is missing: run scripts/setup.sh" >&2; exit 1; }

# shellcheck source=scripts/at-exit.sh
. "$(dirname "$0")/../../../scripts/at-exit.sh"
work=$(mktemp -d)
at_exit_remove "$work"

if [ "$program" = paczki-tds-fixture ]; then
  "$server" >"$work/server.out" 2>"$work/server.err" &
else
  PACZKI_TDS_PASSWORD=Test-haslo-1 "$server" --listen 127.0.0.1 --port 0 --db "$work/host.db" \
    --login paczki --seed "$seed" >"$work/server.out" 2>"$work/server.err" &
fi
pid=$!
at_exit_stop "$pid"
# shellcheck source=scripts/announced-port.sh
. "$(dirname "$0")/../../../scripts/announced-port.sh"
port=$(announced_port "$work/server.out" "$work/server.err" "$pid")

cat >"$work/odbcinst.ini" <<INI
[FreeTDS]
Description=FreeTDS, i386, for the Wine tests
Driver=$driver
INI
export ODBCSYSINI=$work ODBCINSTINI=odbcinst.ini
if [ "$program" = paczki-tds-fixture ]; then export PACZKI_TDS_CONTROL_PORT=$port; else export PACZKI_TDS_PORT=$port; fi
unset PACZKI_ODBC_DRIVER
"$@"
