#!/usr/bin/env bash
# Runs a command beside native ShipX stand-ins: with-shipx-servers.sh NATIVE_BIN COMMAND...
# Most serve 1,200 points generated from the real page (three pages of 500): "good" compressed
# when asked (and any fault under its fault paths, /fault/FAULT/v1/points), "plain" never
# compressed, "small" ten points, and the others with faults of their own (below). The command
# gets each one's port in PACZKI_SHIPX_<NAME>_PORT and its request log in PACZKI_SHIPX_<NAME>_LOG
# (Unix paths; Wine shows them under Z:), the good one's also as PACZKI_SHIPX_PORT and
# PACZKI_SHIPX_LOG.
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

serve() {  # serve NAME ARGS...: starts one and exports its port and log
  local name=$1
  shift
  start "$name" --total 1200 --per-page 500 "$@"
  touch "$work/$name.log"
  export "PACZKI_SHIPX_${name^^}_PORT=$started_port" "PACZKI_SHIPX_${name^^}_LOG=$work/$name.log"
}
serve good
serve plain --no-compress
serve faulty --fail 2:broken
serve trickle --fail 1:trickle=50
serve steady --fail 2:trickle=10/2000
serve endless --fail 1:endless
serve bomb --fail 2:gzip-bomb=67108864
serve status --fail 1:status-page=503
serve loop --fail 1:redirect="?page=1&per_page=500"
# A service that moved: page 1 and 3 to the plain one's address, page 2 once to a relative address.
plain=http://127.0.0.1:$PACZKI_SHIPX_PLAIN_PORT
serve moved --fail 1:redirect-301="$plain/v1/points?page=1&per_page=500" \
  --fail 2:redirect-308*1="points?page=2&per_page=500&moved=1" --fail 3:redirect-307="$plain/v1/points?page=3&per_page=500"
serve small --total 10  # the later --total wins
# The list's own changes: grown past a page while it is read (page 1 says 2 pages, the rest 3), shrunk
# (page 2 says 2 of 3), and pages of 600 points for the client's 500 announcing 2.0 pages.
start grow --total 1500 --per-page 500 --total-pages 1:2
export PACZKI_SHIPX_GROW_PORT=$started_port
start shrink --total 1500 --per-page 500 --total-pages 2:2
export PACZKI_SHIPX_SHRINK_PORT=$started_port
start wide --total 1200 --per-page 600 --total-pages 1:2.0 --total-pages 2:2.0
export PACZKI_SHIPX_WIDE_PORT=$started_port
# A slow link that keeps delivering: three plain pages of 40 points (90 KB) at 1 Mbit/s, 0.7 s a page.
serve slowlink --total 120 --per-page 40 --no-compress --rate-mbit 1
export PACZKI_SHIPX_PORT=$PACZKI_SHIPX_GOOD_PORT PACZKI_SHIPX_LOG=$PACZKI_SHIPX_GOOD_LOG
"$@"
