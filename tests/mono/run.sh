#!/usr/bin/env bash
# Runs the .NET host under Mono beside a native TDS stand-in:
#   run.sh TDS_SERVER PROGRAM.exe SEED.sql...
# paczki-tds-server on an ephemeral port of 127.0.0.1 over a fresh database seeded with the seeds in
# order; the program gets the port in PACZKI_TDS_PORT. Its .config beside it maps the DLL's name to
# the native library.
set -euo pipefail
server=$1 program=$2
shift 2
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/at-exit.sh"
. "$root/scripts/announced-port.sh"
work=$(mktemp -d)
at_exit_remove "$work"
cat "$@" >"$work/seed.sql"
PACZKI_TDS_PASSWORD=Test-haslo-1 "$server" --listen 127.0.0.1 --port 0 --db "$work/host.db" --login paczki \
  --seed "$work/seed.sql" >"$work/server.out" 2>"$work/server.err" &
pid=$!
at_exit_stop "$pid"
port=$(announced_port "$work/server.out" "$work/server.err" "$pid")
# Mono marshals CharSet.Ansi texts as UTF-8 on Linux: the native library takes and gives the same
# code page. Nothing answers at ShipX's address, so the refresh goes on to the database's carriers.
# A library built with the sanitizers needs their runtimes loaded first (PACZKI_MONO_PRELOAD); Mono's
# own memory, kept to its exit, is no leak of the library's.
preload=()
[ -n "${PACZKI_MONO_PRELOAD:-}" ] && preload=(env "LD_PRELOAD=$PACZKI_MONO_PRELOAD" ASAN_OPTIONS=detect_leaks=0)
PACZKI_TDS_PORT=$port PACZKI_ANSI_CODEPAGE=UTF-8 PACZKI_SHIPX_URL=http://127.0.0.1:1 \
  "${preload[@]}" mono --debug "$program" </dev/null
