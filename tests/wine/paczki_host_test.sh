#!/usr/bin/env bash
# The product DLL under Wine through paczki-host.exe: every export answers by name and ordinal,
# and a bad numeric argument returns normally with the message.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
host=$1
run() { "$here/../../scripts/wine-run.sh" "$host" "$@" </dev/null | tr -d '\r'; }
fail() { echo "FAIL: $*"; exit 1; }
# kodUzycia does not convert, so that no workflow runs: the product DLL's message box about the
# unreachable database would wait for a user.
for e in PaczkiPobierzEtykiete '#2' '#3' '#4'; do
  out=$(run "$e" "Server=127.0.0.1,1" 1 2 3 4 x) || fail "$e: exit $?"
  [[ $out == wynik:* ]] || fail "$e: $out"
done
# The refresh with nothing to reach shows message boxes, which only the test DLL's scripted
# desktop answers without a user; no points service listens on port 1.
out=$(PACZKI_SHIPX_URL=http://127.0.0.1:1 run --library Qarno.Trevik.Paczki.Core.Test.dll \
  '#1' "Server=127.0.0.1,1" 1) || fail "#1: exit $?"
[[ $out == 'wynik: "0'* ]] || fail "#1: $out"
out=$(run PaczkiPobierzEtykiete x 2 "0x1A" 3 4 5)
[[ $out == 'wynik: "Nieprawidłowa wartość argumentu idUzytkownika: „0x1A” nie jest liczbą całkowitą."' ]] || fail "bad number: $out"
# A stdcall export removes exactly its own arguments: a call with another count is refused, not made.
for call in "#1 a 1 2 3 4 5" "PaczkiPobierzEtykiete a 1"; do
  # shellcheck disable=SC2086
  if out=$(run $call 2>&1); then fail "$call: called with the wrong argument count: $out"; fi
  [[ $out == *"przyjmuje"* ]] || fail "$call: $out"
done
echo "paczki-host.exe: all exports answer"
