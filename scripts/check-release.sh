#!/usr/bin/env bash
# Checks a release package the way its taker would, plus what only the build can see:
#   check-release.sh dist/Qarno.Trevik.Paczki.Core-<version>-win32.zip
# - exactly the DLL, paczki-host.exe, integration.md, the operator point list's headers, the C#
#   file, the export table (.def), its COFF import library (.lib) and SHA256SUMS, in one folder,
#   sums correct;
# - both programs 32-bit, the DLL exporting the four functions by name at ordinals 1 to 4 and the
#   operator point list's at 5 to 17, nothing else, the .def naming the same; both importing
#   Windows system DLLs only (each found in Wine's system32); the import library naming each of
#   the .def's functions by its stdcall decoration, imported by the undecorated name;
# - the DLL's version resource, read back through the version API under Wine, carrying <version>;
# - the installation check of integration.md under Wine: paczki-host.exe from the unpacked folder
#   calls every export, then downloads a protocol from a test database through the system's
#   FreeTDS driver and answers the DLL's question as a user would.
# Needs the win32 build's helpers (paczki-file-version, paczki-answer-box) and the native TDS
# stand-in (PACZKI_NATIVE_BIN, default build/linux/bin); scripts/release.sh builds all of them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
zip=${1:?usage: check-release.sh ZIP}
base=$(basename "$zip" .zip)
version=${base#Qarno.Trevik.Paczki.Core-}
version=${version%-win32}
[[ $base == "Qarno.Trevik.Paczki.Core-$version-win32" && $version =~ ^[0-9]+(\.[0-9]+){2,3}$ ]] ||
  { echo "check-release: $zip is not named Qarno.Trevik.Paczki.Core-<version>-win32.zip" >&2; exit 1; }
bin=$root/build/win32/bin
native=${PACZKI_NATIVE_BIN:-$root/build/linux/bin}
objdump=i686-w64-mingw32-objdump
export PACZKI_WINEPREFIX=$root/build/win32/wine-prefix

fail() { echo "check-release: FAIL: $*" >&2; exit 1; }
. scripts/at-exit.sh
work=$(mktemp -d)
at_exit_remove "$work"

# ---- contents and sums
expected=$(printf '%s\n' "$base/Qarno.Trevik.Paczki.Core.dll" "$base/SHA256SUMS" "$base/integration.md" \
  "$base/paczki-host.exe" "$base/PunktyOperatora.h" "$base/PunktyOperatora.hpp" \
  "$base/Qarno.Trevik.Paczki.Core.cs" "$base/Qarno.Trevik.Paczki.Core.def" "$base/Qarno.Trevik.Paczki.Core.lib" |
  LC_ALL=C sort)
listed=$(unzip -Z1 "$zip" | grep -v "/$" | LC_ALL=C sort)
[ "$listed" = "$expected" ] || fail "the package holds"$'\n'"$listed"$'\n'"instead of"$'\n'"$expected"
unzip -q "$zip" -d "$work"
pkg=$work/$base
(cd "$pkg" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"
# Every file of the package but the sums themselves, each once.
[ "$(awk '{print $2}' "$pkg/SHA256SUMS" | LC_ALL=C sort)" = \
  "$(sed "s|^$base/||" <<<"$expected" | grep -vx SHA256SUMS | LC_ALL=C sort)" ] ||
  fail "SHA256SUMS does not list the package's other files"
cmp -s "$pkg/integration.md" docs/integration.md || fail "integration.md is not docs/integration.md"
for h in PunktyOperatora.h PunktyOperatora.hpp Qarno.Trevik.Paczki.Core.cs; do
  cmp -s "$pkg/$h" "exports/$h" || fail "$h is not exports/$h"
done

# ---- the PE images
system32=$PACZKI_WINEPREFIX/drive_c/windows/system32
scripts/wine-prefix.sh "$PACZKI_WINEPREFIX"
for f in Qarno.Trevik.Paczki.Core.dll paczki-host.exe; do
  $objdump -f "$pkg/$f" | grep -q 'file format pei-i386' || fail "$f is not a 32-bit Windows image"
  imports=$($objdump -p "$pkg/$f" | sed -n 's/^[[:space:]]*DLL Name: //p')
  [ -n "$imports" ] || fail "$f imports nothing"
  while read -r dll; do
    # The compiler's own runtime (libstdc++, libgcc, winpthread) would have to ship beside it.
    [[ ${dll,,} == lib*.dll ]] && fail "$f imports the runtime library $dll"
    [ -n "$(find "$system32" -maxdepth 1 -iname "$dll" -print -quit)" ] || fail "$f imports $dll, not a system DLL"
  done <<<"$imports"
done
exports=$($objdump -p "$pkg/Qarno.Trevik.Paczki.Core.dll" |
  awk '/Ordinal Base/ {base=$NF} /^\[Ordinal\/Name Pointer\] Table/ {t=1; next} t && /^\t\[/ {
         gsub(/[][]/, " "); print $1 + base, $2; next } t {t=0}' | LC_ALL=C sort -n)
want=$'1 PaczkiPobierzPunktyOdbioru\n2 PaczkiPobierzEtykiete\n3 PaczkiPobierzProtokolOdbioru\n4 PaczkiPobierzEtykieteIDrukuj'
# The operator point list's C interface.
want+=$'\n5 PaczkiListaPunktowUtworz\n6 PaczkiListaPunktowPobierz\n7 PaczkiListaPunktowIlosc\n8 PaczkiListaPunktowPunkt'
want+=$'\n9 PaczkiListaPunktowSubskrybuj\n10 PaczkiListaPunktowOdsubskrybuj\n11 PaczkiListaPunktowZwolnij'
want+=$'\n12 PaczkiPunktOperatoraTestMsg\n13 PaczkiListaPunktowWstaw\n14 PaczkiListaPunktowUsun'
want+=$'\n15 PaczkiListaPunktowZastap\n16 PaczkiListaPunktowPrzenies\n17 PaczkiListaPunktowWyczysc'
[ "$exports" = "$want" ] || fail "the DLL exports"$'\n'"$exports"$'\n'"instead of"$'\n'"$want"
count=$($objdump -p "$pkg/Qarno.Trevik.Paczki.Core.dll" | awk '/^Export Address Table --/ {t=1; next}
  t && /\+base\[/ {n++} t && /^$/ {t=0} END {print n+0}')
[ "$count" = "$(wc -l <<<"$want")" ] || fail "the DLL's export address table has $count entries"
# The .def names the same functions at the same ordinals, each stdcall name with its argument size.
def=$(sed -n 's/^[[:space:]]*\([A-Za-z]*\)@[0-9]* @\([0-9]*\)[[:space:]]*$/\2 \1/p' "$pkg/Qarno.Trevik.Paczki.Core.def" |
  LC_ALL=C sort -n)
[ "$def" = "$want" ] || fail "Qarno.Trevik.Paczki.Core.def names"$'\n'"$def"$'\n'"instead of"$'\n'"$want"
# The import library: one import of Qarno.Trevik.Paczki.Core.dll per function of the .def, under the
# symbol an MSVC-style caller of a stdcall function links to, imported by its undecorated name.
decorated=$(sed -n 's/^[[:space:]]*\([A-Za-z]*@[0-9]*\) @[0-9]*[[:space:]]*$/_\1/p' "$pkg/Qarno.Trevik.Paczki.Core.def" |
  LC_ALL=C sort)
imported=$(llvm-readobj "$pkg/Qarno.Trevik.Paczki.Core.lib" | awk '
  /^File: / {dll = $2} /^Format: COFF-import-file/ {imp = 1; next} /^Format: / {imp = 0}
  imp && /^Name type: / {type = $3} imp && /^Symbol: _[^_]/ {print dll, type, $2}' | LC_ALL=C sort -k3)
[ "$imported" = "$(sed 's/^/Qarno.Trevik.Paczki.Core.dll undecorate /' <<<"$decorated")" ] ||
  fail "Qarno.Trevik.Paczki.Core.lib imports"$'\n'"$imported"$'\n'"instead of"$'\n'"$decorated"

# ---- the version resource, through the version API as the file's properties read it
winpath() { echo "Z:${1//\//\\}"; }
props=$(scripts/wine-run.sh "$bin/paczki-file-version.exe" "$(winpath "$pkg/Qarno.Trevik.Paczki.Core.dll")" |
  tr -d '\r') || fail "the DLL has no readable version resource"
field() { sed -n "s/^$1=//p" <<<"$props"; }
fixed=$version
while [[ $fixed =~ ^[0-9]+(\.[0-9]+){0,2}$ ]]; do fixed=$fixed.0; done
[ "$(field FixedFileVersion)" = "$fixed" ] || fail "file version $(field FixedFileVersion), not $fixed"
[ "$(field FixedProductVersion)" = "$fixed" ] || fail "product version $(field FixedProductVersion), not $fixed"
[ "$(field FileVersion)" = "$version" ] || fail "FileVersion text $(field FileVersion), not $version"
[ "$(field ProductVersion)" = "$version" ] || fail "ProductVersion text $(field ProductVersion), not $version"
[ "$(field OriginalFilename)" = Qarno.Trevik.Paczki.Core.dll ] || fail "OriginalFilename $(field OriginalFilename)"
[ "$(field Translation)" = "0415 04e2" ] || fail "translation $(field Translation), not Polish, 1250"
[[ $(field FileDescription) == *protokoły* ]] || fail "FileDescription $(field FileDescription)"

# ---- the installation check of integration.md, run from the unpacked folder
host() { scripts/wine-run.sh "$pkg/paczki-host.exe" "$@" </dev/null | tr -d '\r'; }
# Step 1: every export answers a company id that is not a number, without the database.
bad='wynik: "Nieprawidłowa wartość argumentu idFirmy: „x” nie jest liczbą całkowitą."'
for call in "#1|-|x" "PaczkiPobierzEtykiete|-|x|1|1|0|0" "#3|-|x|1|1|0|0" "PaczkiPobierzEtykieteIDrukuj|-|x|1|1|0|0"; do
  IFS='|' read -r -a args <<<"$call"
  out=$(host "${args[@]}") || fail "${args[0]}: paczki-host.exe failed: $out"
  [ "$out" = "$bad" ] || fail "${args[0]}: $out"
done
# Step 2: a driver is found and tries the address; its own words come back.
out=$(host '#3' 'Data Source=127.0.0.1,1;Initial Catalog=BAZA' 1 1 1 0 0)
[[ $out == 'wynik: "'?* && $out != 'wynik: ""' && $out != *"Brak sterownika"* ]] || fail "unreachable server: $out"

# Step 3 against a test database served by the TDS stand-in.
server=""
for candidate in "$native/paczki-tds-server" "$native/../standins/tds/paczki-tds-server"; do
  [ -x "$candidate" ] && { server=$candidate; break; }
done
[ -n "$server" ] || fail "paczki-tds-server not found under $native: build the linux preset first"
labels=$PACZKI_WINEPREFIX/drive_c/paczki-release-check
rm -rf "$labels"
mkdir -p "$labels"
cat >"$work/seed.sql" <<'SQL'
INSERT INTO AUK_PROTOKOL (ID_UZYTKOWNIKA, ID_OBIEKTU, PROTOKOL) VALUES (1, 1, X'255044462D312E34207A6120737A6B6C616E6B69');
INSERT INTO PARAM_KONF (TYP, ID_OBIEKTU, KOD, WARTOSC, ID_FIRMY) VALUES ('u', 1, 'PdfKatalog', 'C:\paczki-release-check', 1);
SQL
PACZKI_TDS_PASSWORD=Sprawdz-1 "$server" --listen 127.0.0.1 --port 0 --db "$work/host.db" --login paczki \
  --seed "$work/seed.sql" >"$work/server.out" 2>"$work/server.err" &
at_exit_stop $!
port=""
for _ in $(seq 200); do
  port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$work/server.out")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || fail "the TDS stand-in did not start: $(cat "$work/server.err")"
conn="Data Source=127.0.0.1,$port;Initial Catalog=Paczki;User ID=paczki;Password=Sprawdz-1"

# User 2 has no protocol: "" and no dialog. The database was reached through the driver.
out=$(host PaczkiPobierzProtokolOdbioru "$conn" 1 2 1 0 0)
[ "$out" = 'wynik: ""' ] || fail "protocol of a user without one: $out"
# A wrong password: the server's refusal comes back as the result.
out=$(host PaczkiPobierzProtokolOdbioru "${conn/Sprawdz-1/zle}" 1 1 1 0 0)
[[ $out == *"Login failed"* ]] || fail "protocol with a wrong password: $out"
# User 1 has one: saved in the label folder, then the question, answered "no" from outside.
scripts/wine-run.sh "$bin/paczki-answer-box.exe" Pytanie no 60 </dev/null >"$work/answer.out" 2>&1 &
answer=$!
at_exit_stop "$answer"
out=$(host PaczkiPobierzProtokolOdbioru "$conn" 1 1 1 0 0)
wait "$answer" || fail "no question was asked: $(cat "$work/answer.out")"
[ "$out" = 'wynik: ""' ] || fail "protocol download: $out"
[ "$(tr -d '\r' <"$work/answer.out")" = "Czy otworzyć protokół?" ] || fail "question: $(cat "$work/answer.out")"
saved=$(find "$labels" -maxdepth 1 -name 'Protokół - *.pdf')
if [ -z "$saved" ] || [ "$(cat "$saved")" != "%PDF-1.4 za szklanki" ]; then fail "no protocol file in $labels"; fi
rm -rf "$labels"

echo "check-release: $base.zip: contents, sums, exports, imports, version $version and the installation check pass"
