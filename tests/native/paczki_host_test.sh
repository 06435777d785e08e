#!/usr/bin/env bash
# The native library through the host simulator: every export answers by name and by ordinal,
# and a bad numeric argument returns normally with the message.
set -euo pipefail
host=$1 lib=$2
fail() { echo "FAIL: $*"; exit 1; }
for e in PaczkiPobierzEtykiete '#2' PaczkiPobierzProtokolOdbioru '#3' PaczkiPobierzEtykieteIDrukuj '#4'; do
  out=$("$host" --library "$lib" "$e" "Server=127.0.0.1,1" 1 2 3 4 5 </dev/null) || fail "$e: exit $?"
  # A workflow may show the database's failure on the console before the result.
  [[ $out == wynik:* || $out == *$'\n'wynik:* ]] || fail "$e: $out"
done
# The refresh reaches neither a points service (nothing on port 1) nor a database: the console
# tells each failing step, and the call still returns its count last.
for e in PaczkiPobierzPunktyOdbioru '#1'; do
  out=$(PACZKI_SHIPX_URL=http://127.0.0.1:1 "$host" --library "$lib" "$e" "Server=127.0.0.1,1" 1 </dev/null) ||
    fail "$e: exit $?"
  [[ ${out##*$'\n'} == 'wynik: "0'* ]] || fail "$e: $out"
done
out=$("$host" --library "$lib" PaczkiPobierzEtykiete x "1,5" 2 3 4 5 </dev/null)
[[ $out == 'wynik: "Nieprawidłowa wartość argumentu idFirmy: „1,5” nie jest liczbą całkowitą."' ]] || fail "bad number: $out"
if "$host" --library "$lib" '#5' a b >/dev/null 2>&1; then fail "ordinal 5 must not exist"; fi
for call in "#1 a 1 2 3 4 5" "PaczkiPobierzEtykiete a 1"; do
  # shellcheck disable=SC2086
  if out=$("$host" --library "$lib" $call 2>&1 </dev/null); then fail "$call: called with the wrong argument count: $out"; fi
  [[ $out == *"przyjmuje"* ]] || fail "$call: $out"
done
echo "paczki-host: all exports answer"
