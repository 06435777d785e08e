#!/usr/bin/env bash
# The native library through the host simulator: every export answers by name and by ordinal, a
# bad numeric argument returns normally with the message, the usage names every export with its
# arguments, wrong calls and wrong libraries are refused before anything is called, and a piped
# answer to the library's question ends its own line.
#   paczki_host_test.sh PACZKI_HOST LIBRARY TDS_SERVER
set -euo pipefail
host=$1 lib=$2 server=$3
here=$(cd "$(dirname "$0")" && pwd)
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

# Without --library: the library of the program's own folder, also when the program was found on
# PATH from another folder.
out=$(cd / && PATH="$(dirname "$host"):$PATH" "$(basename "$host")" '#1' - x </dev/null) || fail "from PATH: exit $?"
[[ $out == 'wynik: "Nieprawidłowa wartość argumentu idFirmy: „x” nie jest liczbą całkowitą."' ]] || fail "from PATH: $out"

# --help: every export with its arguments in order, on standard output.
help=$("$host" --help) || fail "--help: exit $?"
six="connectionString idFirmy idUzytkownika idObiektu prgKod kodUzycia"
for line in "#1 PaczkiPobierzPunktyOdbioru connectionString idFirmy" "#2 PaczkiPobierzEtykiete $six" \
  "#3 PaczkiPobierzProtokolOdbioru $six" "#4 PaczkiPobierzEtykieteIDrukuj $six"; do
  grep -qxF "  $line" <<<"$help" || fail "--help lacks '$line':"$'\n'"$help"
done

# Refused with status 2 and the reason, before the library is even loaded (there is none here).
refused() {
  local want=$1 out status=0
  shift
  out=$("$host" --library /nonexistent/lib.so "$@" 2>&1 </dev/null) || status=$?
  [ "$status" = 2 ] || fail "$*: status $status: $out"
  [[ $out == *"$want"* ]] || fail "$*: '$out' does not say '$want'"
}
refused '„#1x” nie jest numerem funkcji' '#1x' a b
refused '„#” nie jest numerem funkcji' '#' a b
refused "nie ma funkcji #5" '#5' a b
refused "nie ma funkcji PaczkiPobierz" PaczkiPobierz a b
refused "przyjmuje 2 argumenty (connectionString idFirmy), podano 6 argumentów" '#1' a 1 2 3 4 5
refused "przyjmuje 6 argumentów ($six), podano 2 argumenty" PaczkiPobierzEtykiete a 1

# A library that does not load: the loader's own words. One that is not this library (the C
# library's maths part) is refused before any of its functions is called.
out=$("$host" --library /nonexistent/lib.so '#1' a b 2>&1) && fail "a missing library: $out"
[[ $out == *"/nonexistent/lib.so: cannot open shared object file: No such file or directory"* ]] || fail "missing: $out"
libm=$(gcc -print-file-name=libm.so.6)
out=$("$host" --library "$libm" '#1' a b 2>&1) && fail "libm: $out"
[[ $out == *"nie jest biblioteką Qarno.Trevik.Paczki.Core: brak funkcji PaczkiPobierzPunktyOdbioru"* ]] || fail "libm: $out"

# A question answered through a pipe: the answer is echoed, so the result starts a line of its own.
# shellcheck source=scripts/at-exit.sh
. "$here/../../scripts/at-exit.sh"
work=$(mktemp -d)
at_exit_remove "$work"
cat >"$work/seed.sql" <<'SQL'
INSERT INTO AUK_PACZKA (ID_PACZKI, KOD_OPERATORA, KONTRAHENT, NR_PACZKI) VALUES (1, 'DPD', 'A', '1'), (2, 'DPD', 'B', '2');
INSERT INTO ZAZNACZONE (ID_SESJI, ID) VALUES (1, 1), (1, 2);
SQL
PACZKI_TDS_PASSWORD=Haslo-1 "$server" --listen 127.0.0.1 --port 0 --db "$work/host.db" --login paczki \
  --database Paczki --seed "$work/seed.sql" >"$work/server.out" 2>"$work/server.err" &
pid=$!
at_exit_stop "$pid"
# shellcheck source=scripts/announced-port.sh
. "$here/../../scripts/announced-port.sh"
port=$(announced_port "$work/server.out" "$work/server.err" "$pid") || fail "the TDS stand-in did not start"
out=$(printf 'n\n' | "$host" --library "$lib" PaczkiPobierzEtykiete \
  "Server=127.0.0.1,$port;Database=Paczki;User Id=paczki;Password=Haslo-1;" 1 1 1 0 0)
want='[pytanie] Czy chcesz grupowo pobrać etykiety dla zaznaczonych paczek? [t/n] n'$'\n''wynik: ""'
[ "$out" = "$want" ] || fail "piped answer:"$'\n'"$out"
echo "paczki-host: all exports answer, wrong calls and libraries are refused"
