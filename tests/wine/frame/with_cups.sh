#!/usr/bin/env bash
# Runs a command beside a private CUPS server with the print queues named on the command line,
# in the order given: with_cups.sh QUEUE[,QUEUE...] COMMAND ARG...
# Clients (libcups, lpstat, Wine's spooler) reach the server through CUPS_SERVER; the queues
# deliver to files in the server's folder through a private backend.
set -euo pipefail
queues=$1
shift
dir=$(mktemp -d /tmp/paczki-cups.XXXXXX)
stop() {
  if [ -f "$dir/state/cupsd.pid" ]; then kill "$(cat "$dir/state/cupsd.pid")" 2>/dev/null || true; fi
  # cupsd removes its pid file on the way out; give it a moment before the folder goes.
  for _ in $(seq 50); do [ -f "$dir/state/cupsd.pid" ] || break; sleep 0.02; done
  rm -rf "$dir"
}
trap stop EXIT
mkdir -p "$dir"/{conf,bin/backend,spool,cache,state,tmp,log,out}
chmod 0755 "$dir"
for sub in cgi-bin daemon filter notifier monitor driver; do
  [ -e "/usr/lib/cups/$sub" ] && ln -s "/usr/lib/cups/$sub" "$dir/bin/$sub"
done
# The backend copies each job to out/, under a temporary name first so that a reader never sees half.
cat >"$dir/bin/backend/tofile" <<'BACKEND'
#!/bin/sh
[ $# -eq 0 ] && { echo 'direct tofile "Unknown" "Plik"'; exit 0; }
target=${DEVICE_URI#tofile:}
if [ $# -ge 6 ]; then cat "$6" >"$target.part"; else cat >"$target.part"; fi
mv "$target.part" "$target"
BACKEND
chmod 0700 "$dir/bin/backend/tofile"
cat >"$dir/conf/cupsd.conf" <<CONF
Listen $dir/cups.sock
Browsing No
WebInterface No
LogLevel warn
<Location />
</Location>
CONF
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
cupsd -c "$dir/conf/cupsd.conf" -s "$dir/conf/cups-files.conf"
export CUPS_SERVER=$dir/cups.sock
for _ in $(seq 100); do [ -S "$CUPS_SERVER" ] && break; sleep 0.02; done
IFS=, read -ra names <<<"$queues"
for q in "${names[@]}"; do
  LC_ALL=C lpadmin -p "$q" -v "tofile:$dir/out/$q" -E
done
export PACZKI_CUPS_OUT=$dir/out
"$@"
