#!/usr/bin/env bash
# Runs a command beside two native ShipX stand-ins: with-shipx-servers.sh NATIVE_BIN COMMAND...
# One serves 1,200 points generated from the real page (three pages of 500), the other the same
# but breaks the connection in the middle of page 2. The command gets their ports in
# PACZKI_SHIPX_PORT and PACZKI_SHIPX_FAULTY_PORT and their request logs in PACZKI_SHIPX_LOG and
# PACZKI_SHIPX_FAULTY_LOG (Unix paths; Wine shows them under Z:).
set -euo pipefail
native=$1
shift
server=$native/paczki-shipx-server
[ -x "$server" ] || { echo "$server not found: build the linux preset first (or set PACZKI_NATIVE_BIN)" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=scripts/announced-port.sh
. "$(dirname "$0")/../../../scripts/announced-port.sh"
start() {  # start NAME ARGS...: sets started_port
  local name=$1
  shift
  "$server" --listen 127.0.0.1 --port 0 --log "$work/$name.log" "$@" >"$work/$name.out" 2>"$work/$name.err" &
  pids+=($!)
  started_port=$(announced_port "$work/$name.out" "$work/$name.err" "${pids[-1]}")
}

start good --total 1200 --per-page 500
good=$started_port
start faulty --total 1200 --per-page 500 --fail 2:broken
faulty=$started_port
touch "$work/good.log" "$work/faulty.log"
export PACZKI_SHIPX_PORT=$good PACZKI_SHIPX_FAULTY_PORT=$faulty
export PACZKI_SHIPX_LOG=$work/good.log PACZKI_SHIPX_FAULTY_LOG=$work/faulty.log
"$@"
