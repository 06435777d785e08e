#!/usr/bin/env bash
# The product DLL under Wine through paczki-host.exe: every export answers by name and ordinal,
# a bad numeric argument returns normally with the message, and a library that is not the product
# (a system DLL, one with the names at other ordinals, a missing one) is refused before any call.
#   paczki_host_test.sh PACZKI_HOST_EXE PRODUCT_DLL WRONG_ORDINALS_DLL
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
host=$1 wrong=$3
# Bounded: a call into a foreign function can end in Wine's debugger, which waits for ever.
run() { timeout -k 5 60 "$here/../../scripts/wine-run.sh" "$host" "$@" </dev/null | tr -d '\r'; }
# The same with the error lines too.
run_all() { timeout -k 5 60 "$here/../../scripts/wine-run.sh" "$host" "$@" </dev/null 2>&1 | tr -d '\r'; }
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

help=$(run --help) || fail "--help: exit $?"
six="connectionString idFirmy idUzytkownika idObiektu prgKod kodUzycia"
for line in "#1 PaczkiPobierzPunktyOdbioru connectionString idFirmy" "#4 PaczkiPobierzEtykieteIDrukuj $six"; do
  grep -qxF "  $line" <<<"$help" || fail "--help lacks '$line':"$'\n'"$help"
done
out=$(run_all '#1x' - x) && fail "#1x was taken: $out"
[[ $out == *'„#1x” nie jest numerem funkcji'* ]] || fail "#1x: $out"

# Each refused with its reason and status 1, nothing called: kernel32 has no such names, the test
# DLL has them at each other's ordinals (its functions would say they were called).
winpath() { echo "Z:${1//\//\\}"; }
for lib in kernel32.dll "$(winpath "$wrong")"; do
  out=$(run_all --library "$lib" '#1' - x) && fail "$lib was called: $out"
  [[ $out == "paczki-host: $lib nie jest biblioteką Qarno.Trevik.Paczki.Core: brak funkcji PaczkiPobierzPunktyOdbioru pod numerem 1" ]] ||
    fail "$lib: $out"
done
# A DLL that does not load: the system's text for the error, and the file.
out=$(run_all --library brak.dll '#1' - x) && fail "brak.dll: $out"
[[ $out == "paczki-host: Nie można załadować biblioteki: "?*" (LoadLibraryA: brak.dll)" && $out != *"błąd 126"* ]] ||
  fail "brak.dll: $out"
echo "paczki-host.exe: all exports answer; foreign and missing libraries are refused"
