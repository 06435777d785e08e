# shellcheck shell=bash
# Sourced by the scripts that start a stand-in (paczki-tds-server, paczki-shipx-server), which
# print "port N" once they listen.
# announced_port OUT ERR PID: prints N from OUT, waiting at most 10 s; when the stand-in ends first,
# shows its errors (ERR) and fails.
announced_port() {
  local out=$1 err=$2 pid=$3 port=""
  for _ in $(seq 200); do
    port=$(sed -n 's/^port \([0-9][0-9]*\)$/\1/p' "$out" | head -n 1)
    if [ -n "$port" ]; then echo "$port"; return 0; fi
    kill -0 "$pid" 2>/dev/null || { cat "$err" >&2; return 1; }
    sleep 0.05
  done
  echo "the stand-in did not announce its port" >&2
  return 1
}
