#!/usr/bin/env bash
# Runs a command beside a native TDS test server: usage with_tds_server.sh NATIVE_BIN SEED.sql CMD...
# The server listens on a free loopback port over a new SQLite file seeded with SEED.sql and a
# password of this run; CMD gets the host's connection string in PACZKI_TEST_CONNECTION and the
# i386 FreeTDS driver in PACZKI_ODBC_DRIVER (Wine's odbc32 loads the i386 unixODBC, which finds no
# driver by name). Exits 77 (skipped) when the native build has no server program.
set -euo pipefail
bin=${1:?native bin folder}
seed=${2:?seed file}
shift 2
server=$bin/paczki-tds-server
[ -x "$server" ] || server=$bin/../standins/tds/paczki-tds-server
if [ ! -x "$server" ]; then
  echo "no paczki-tds-server in $bin: build the linux preset first" >&2
  exit 77
fi

work=$(mktemp -d)
PACZKI_TDS_PASSWORD=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
export PACZKI_TDS_PASSWORD
"$server" --listen 127.0.0.1 --port 0 --db "$work/db.sqlite" --login paczki --database Paczki --seed "$seed" \
  >"$work/out" 2>"$work/err" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

port=
for _ in $(seq 100); do
  port=$(sed -n 's/^port \([0-9][0-9]*\)$/\1/p' "$work/out")
  [ -n "$port" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/err" >&2; exit 1; }
  sleep 0.1
done
[ -n "$port" ] || { echo "the TDS server did not start" >&2; exit 1; }

export PACZKI_TEST_CONNECTION="Server=127.0.0.1,$port;Database=Paczki;User Id=paczki;Password=$PACZKI_TDS_PASSWORD;"
export PACZKI_ODBC_DRIVER=${PACZKI_ODBC_DRIVER:-/usr/lib/i386-linux-gnu/odbc/libtdsodbc.so}
"$@"
