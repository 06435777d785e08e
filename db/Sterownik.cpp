/*
 * Chooses the ODBC driver for SQL Server and tells, from a driver's name or file, whether it is
 * treated as Microsoft's or as FreeTDS. A setting that is not blank decides alone; without one,
 * the installed names pass through one family's version parser after another, and the first family
 * with a match wins. SterownikSystemu feeds that choice from the environment and the driver
 * manager and traces the outcome. The last two functions start from a driver's file instead of its
 * name, so they compare lower-cased file names and parse no version.
 */
#include "db/Sterownik.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "common/number.h"
#include "common/text.h"
#include "db/Odbc.h"
#include "platform/trace.h"

namespace paczki::db {
namespace {

// "ODBC Driver 18 for SQL Server" -> 18; anything else -> nothing.
std::optional<int> WersjaSterownikaMicrosoftu(const std::string& name) {
  constexpr std::string_view przedrostek = "ODBC Driver ", przyrostek = " for SQL Server";
  // The two affixes take 12 and 15 characters, so a name needs at least 28. "ODBC Driver for SQL
  // Server" (26) passes both affix tests by sharing a space, and without the length test the count
  // given to substr below would wrap around.
  if (name.size() <= przedrostek.size() + przyrostek.size() || !name.starts_with(przedrostek) ||
      !name.ends_with(przyrostek))
    return std::nullopt;
  const std::string cyfry =
      name.substr(przedrostek.size(), name.size() - przedrostek.size() - przyrostek.size());
  if (cyfry.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const auto v = ParseInt32(cyfry);
  return v ? std::optional<int>(*v) : std::nullopt;
}

// "SQL Server Native Client 11.0" -> 1100, "SQL Native Client" (the first, version 9) -> 900.
std::optional<int> WersjaNativeClient(const std::string& name) {
  if (name == "SQL Native Client") return 900;
  constexpr std::string_view przedrostek = "SQL Server Native Client ";
  if (!name.starts_with(przedrostek) || name.size() == przedrostek.size()) return std::nullopt;
  const std::string v = name.substr(przedrostek.size());
  const std::size_t dot = v.find('.');
  const std::string major = v.substr(0, dot), minor = dot == std::string::npos ? "0" : v.substr(dot + 1);
  // A missing dot counts as minor 0, but "11." leaves the minor empty and is refused.
  if (major.empty() || minor.empty() || (major + minor).find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const auto a = ParseInt32(major), b = ParseInt32(minor);
  // A minor of at most 99 cannot spill into the major's place, and the largest result, 100000 *
  // 100 + 99 = 10000099, fits an int.
  if (!a || !b || *a > 100000 || *b > 99) return std::nullopt;
  return *a * 100 + *b;
}

// A file's name without its folder, in lower case.
std::string NazwaPliku(const std::string& plik) {
  // Either separator ends the folder, so Windows and Unix paths both work.
  const std::size_t slash = plik.find_last_of("\\/");
  return text::ToLowerAscii(slash == std::string::npos ? plik : plik.substr(slash + 1));
}

bool JestFreeTds(const std::string& name) {
  return text::ToLowerAscii(name).find("freetds") != std::string::npos;
}

// What a driver name stands for: Microsoft's SQL Server drivers by their names ("ODBC Driver NN
// for SQL Server", "SQL Server Native Client NN", "SQL Native Client", "SQL Server"), anything else
// (FreeTDS, a path to libtdsodbc.so) speaks FreeTDS's keywords.
Sterownik::Rodzaj RodzajSterownika(const std::string& nazwa) {
  if (WersjaSterownikaMicrosoftu(nazwa) || WersjaNativeClient(nazwa) || nazwa == "SQL Server")
    return Sterownik::Rodzaj::Microsoft;
  return Sterownik::Rodzaj::FreeTDS;
}

}  // namespace

Sterownik WybierzSterownik(const std::vector<std::string>& zainstalowane,
                           const std::optional<std::string>& ustawienie) {
  // A blank setting counts as none. A given one is trimmed and taken without looking it up in
  // `zainstalowane`.
  if (ustawienie && !text::Trim(*ustawienie).empty()) {
    const std::string nazwa(text::Trim(*ustawienie));
    return {nazwa, RodzajSterownika(nazwa)};
  }
  // The newest by each family's version; the families in the order of what they support.
  for (auto version : {WersjaSterownikaMicrosoftu, WersjaNativeClient}) {
    const std::string* best = nullptr;
    // Starting at -1 lets even version 0 win; the strict comparison keeps the first of equal
    // versions.
    int najnowszaWersja = -1;
    for (const std::string& n : zainstalowane)
      if (auto v = version(n); v && *v > najnowszaWersja) {
        najnowszaWersja = *v;
        best = &n;
      }
    // Returning inside the loop keeps the families' scales apart: Native Client 11.0 counts as
    // 1100 and would otherwise beat ODBC Driver 18.
    if (best) return {*best, Sterownik::Rodzaj::Microsoft};
  }
  if (std::find(zainstalowane.begin(), zainstalowane.end(), "SQL Server") != zainstalowane.end())
    return {"SQL Server", Sterownik::Rodzaj::Microsoft};
  for (const std::string& n : zainstalowane)
    if (JestFreeTds(n)) return {n, Sterownik::Rodzaj::FreeTDS};
  throw std::runtime_error(
      "Brak sterownika ODBC dla SQL Server. Zainstaluj „ODBC Driver 18 for SQL Server” firmy Microsoft "
      "(albo FreeTDS).");
}

Sterownik SterownikSystemu() {
  namespace trace = platform::trace;
  std::optional<std::string> ustawienie;
  if (const char* v = std::getenv(kUstawienieSterownika)) ustawienie = v;
  // Decided before the driver manager is asked, so a named driver needs no listing; the empty list
  // passed here is never read.
  if (ustawienie && !text::Trim(*ustawienie).empty()) {
    Sterownik s = WybierzSterownik({}, ustawienie);
    PACZKI_TRACE(Info, "ODBC driver ", trace::Quoted{s.nazwa}, ": ", kUstawienieSterownika, " names it");
    return s;
  }
  const std::vector<std::string> zainstalowane = odbc::InstalledDrivers();
  const auto lista = [&] {
    std::string out;
    for (const std::string& n : zainstalowane)
      out += (out.empty() ? "" : ", ") + trace::Text(trace::Quoted{n});
    return out.empty() ? std::string("none") : out;
  };
  try {
    Sterownik s = WybierzSterownik(zainstalowane, std::nullopt);
    PACZKI_TRACE(Info, "ODBC driver ", trace::Quoted{s.nazwa},
                 ": the first by the library's order (the newest ODBC Driver NN for SQL Server, the newest "
                 "Native Client, SQL Server, FreeTDS) of those the driver manager lists: ",
                 lista());
    return s;
  } catch (const std::exception& e) {
    // Traced with the list that was searched, then rethrown unchanged for the caller.
    PACZKI_TRACE(Error, "no ODBC driver for SQL Server among those the driver manager lists (", lista(),
                 "): ", e.what());
    throw;
  }
}

Sterownik::Rodzaj RodzajPlikuSterownika(const std::string& plikSterownika) {
  const std::string name = NazwaPliku(plikSterownika);
  // Prefixes leave the version in the file name open, as in "msodbcsql18.dll".
  if (name == "sqlsrv32.dll" || name.starts_with("sqlncli") || name.starts_with("msodbcsql") ||
      name.starts_with("libmsodbcsql"))
    return Sterownik::Rodzaj::Microsoft;
  return Sterownik::Rodzaj::FreeTDS;
}

std::string BibliotekaKopiiHurtowej(const std::string& plikSterownika) {
  // The replacement is a bare file name without the driver's folder; any other path comes back as
  // given, its letter case kept.
  return NazwaPliku(plikSterownika) == "sqlsrv32.dll" ? "odbcbcp.dll" : plikSterownika;
}

}  // namespace paczki::db
