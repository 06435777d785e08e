#!/usr/bin/env bash
# A private CUPS server for tests, native and Wine alike. Clients (libcups, lp/lpstat, Wine's
# spooler) reach it through CUPS_SERVER, a socket in the server's own folder; nothing of the
# machine's own spooler is used or changed.
#
#   with_cups.sh [OPTIONS] QUEUE[,QUEUE...] COMMAND ARG...   COMMAND runs beside the server, which
#                                                            goes with its folder when COMMAND ends
#   with_cups.sh --start DIR [OPTIONS] QUEUE[,QUEUE...]      starts a server in DIR (new or empty)
#   with_cups.sh --stop DIR                                  stops it (DIR stays for its owner)
# Options:
#   --refuse QUEUE[,QUEUE...]  queues that exist but refuse every job (cupsreject), made after the
#                              others when the queue list does not name them
#   --limit BYTES              a job whose document is larger than BYTES is refused (LimitRequestBody)
#
# The queues are raw (no driver); libcups and Wine list them sorted by name. COMMAND gets CUPS_SERVER and PACZKI_CUPS_OUT=DIR/out. Each job a queue
# prints lands as DIR/out/QUEUE/NNNNNN.job, its bytes exactly as sent, beside NNNNNN.title, the
# job's name; NNNNNN is the job id, six digits, so a sorted listing is the order of printing. A
# .job appears whole (written under another name, then renamed) and after its .title, so a test
# waits for the .job file and then reads both.
set -euo pipefail

usage() { sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

# Whether process $1 is the cupsd of folder $2 and still running (a zombie has no command line, and
# a number the system has given to another process since names another configuration).
is_our_cupsd() {
  grep -qF "$2/conf/cupsd.conf" "/proc/$1/cmdline" 2>/dev/null
}

# Stops the server of a folder and waits for that cupsd process to end, so that nothing writes
# into the folder once this returns: up to 60 s after the request to stop (a slow machine), then
# it is killed and waited for up to 10 s more.
stop_server() {
  local dir=$1 pid
  [ -f "$dir/state/cupsd.pid" ] || return 0
  pid=$(cat "$dir/state/cupsd.pid" 2>/dev/null) || return 0
  [[ $pid =~ ^[0-9]+$ ]] || return 0
  is_our_cupsd "$pid" "$dir" || return 0
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 600); do is_our_cupsd "$pid" "$dir" || return 0; sleep 0.1; done
  echo "with_cups.sh: cupsd $pid did not stop within 60 s; killing it" >&2
  kill -KILL "$pid" 2>/dev/null || true
  for _ in $(seq 100); do is_our_cupsd "$pid" "$dir" || return 0; sleep 0.1; done
  echo "with_cups.sh: cupsd $pid is still running" >&2
  return 1
}

start_server() {
  local dir=$1 queues=$2 refuse=$3 limit=$4
  mkdir -p "$dir"/{conf,bin/backend,spool,cache,state,tmp,log,out}
  chmod 0755 "$dir"
  for sub in cgi-bin daemon filter notifier monitor driver; do
    [ -e "/usr/lib/cups/$sub" ] && ln -sfn "/usr/lib/cups/$sub" "$dir/bin/$sub"
  done
  # A file: device writes nothing on a raw queue, so a backend of our own delivers the jobs. cupsd
  # runs a backend that only its owner may run as that owner (root here), with the spooled
  # document as argument 6: job-id user title copies options file.
  cat >"$dir/bin/backend/tofile" <<'BACKEND'
#!/bin/sh
[ $# -eq 0 ] && { echo 'direct tofile "Unknown" "Plik"'; exit 0; }
# The device names the out/ folder; cupsd gives the queue's name in PRINTER (a URI would have to
# escape the Polish letters of a queue name).
folder=${DEVICE_URI#tofile:}/$PRINTER
job=$(printf '%06d' "$1")
printf '%s' "$3" >"$folder/$job.title"
if [ $# -ge 6 ]; then cat "$6" >"$folder/$job.part"; else cat >"$folder/$job.part"; fi
mv "$folder/$job.part" "$folder/$job.job"
BACKEND
  chmod 0700 "$dir/bin/backend/tofile"
  {
    echo "Listen $dir/cups.sock"
    echo "Browsing No"
    echo "WebInterface No"
    echo "LogLevel warn"
    [ -n "$limit" ] && echo "LimitRequestBody $limit"
    # Without a Location block lpadmin is refused as unauthorised.
    echo "<Location />"
    echo "</Location>"
  } >"$dir/conf/cupsd.conf"
  cat >"$dir/conf/cups-files.conf" <<CONF
ServerRoot $dir/conf
ServerBin $dir/bin
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/tmp
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
Printcap $dir/state/printcap
SystemGroup root
CONF
  # Never cupsctl against it: that rewrites the configuration with the system's defaults.
  cupsd -c "$dir/conf/cupsd.conf" -s "$dir/conf/cups-files.conf"
  export CUPS_SERVER=$dir/cups.sock
  for _ in $(seq 250); do [ -S "$CUPS_SERVER" ] && break; sleep 0.02; done
  [ -S "$CUPS_SERVER" ] || { echo "with_cups.sh: cupsd did not start" >&2; cat "$dir/log/error_log" >&2 || true; return 1; }
  local names q
  IFS=, read -ra names <<<"$queues"
  for q in "${names[@]}"; do
    mkdir -p "$dir/out/$q"
    LC_ALL=C lpadmin -p "$q" -v "tofile:$dir/out" -E
  done
  if [ -n "$refuse" ]; then
    IFS=, read -ra names <<<"$refuse"
    for q in "${names[@]}"; do
      [ -d "$dir/out/$q" ] || { mkdir -p "$dir/out/$q"; LC_ALL=C lpadmin -p "$q" -v "tofile:$dir/out" -E; }
      LC_ALL=C cupsreject "$q"
    done
  fi
}

mode=run dir=""
case ${1:-} in
  --start) mode=start; dir=${2:?}; shift 2 ;;
  --stop) stop_server "${2:?}"; exit ;;
esac
refuse="" limit=""
while [ $# -gt 0 ]; do
  case $1 in
    --refuse) refuse=${2:?}; shift 2 ;;
    --limit) limit=${2:?}; shift 2 ;;
    --*) usage ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || usage
queues=$1
shift

if [ "$mode" = start ]; then
  start_server "$dir" "$queues" "$refuse" "$limit"
  exit 0
fi
[ $# -ge 1 ] || usage
dir=$(mktemp -d /tmp/paczki-cups.XXXXXX)
# shellcheck source=scripts/at-exit.sh
. "$(dirname "$0")/../../scripts/at-exit.sh"
at_exit_remove "$dir"
at_exit stop_server "$dir"
start_server "$dir" "$queues" "$refuse" "$limit"
export CUPS_SERVER=$dir/cups.sock PACZKI_CUPS_OUT=$dir/out
"$@"
