#!/usr/bin/env bash
# Runs a command with Wine's heap checks on (PACZKI_WINEDEBUG=warn+heap, which scripts/wine-run.sh
# passes to Wine as WINEDEBUG): Wine reports a heap block written after it was freed, or past its
# end, when it next looks at it. The run fails when Wine reported one, whatever the command's own
# result: heap-checked.sh COMMAND...
set -uo pipefail
log=$(mktemp)
trap 'rm -f "$log"' EXIT
PACZKI_WINEDEBUG=warn+heap "$@" 2>"$log"
rc=$?
cat "$log" >&2
if grep -E "(err|warn):heap" "$log" >/dev/null; then
  echo "heap-checked.sh: Wine reported a damaged heap" >&2
  exit 1
fi
exit "$rc"
