// The host's connection string: reading it, its text form, its ODBC rendering for each driver and
// the readers of the driver manager and the drivers.
//
// Invariants: whatever was read renders, for each driver, to a text that the driver manager's
// reader and the driver's reader both read back to exactly the keys and values meant, or is
// refused; every message is one of the fixed forms, which hold no value (so no password); the text form
// reads back to the same values; no reader and no message filter fails on any text.
#include <algorithm>
#include <regex>
#include <string>

#include "common/text.h"
#include "db/Polaczenie.h"
#include "db/Sterownik.h"
#include "db/TekstPolaczenia.h"
#include "fuzz/fuzz_input.h"
#include "host/SqlConnectionStringBuilder.h"
#include "platform/trace.h"

namespace {

using namespace paczki;
using db::CzytnikOdbc;
using db::Sterownik;
using fuzz::Check;
using host::SqlConnectionStringBuilder;
namespace trace = platform::trace;

bool IsBuilderMessage(const std::string& m) {
  static const std::regex forms(
      "Ciąg połączenia z bazą danych ma błędny format od pozycji [0-9]+\\.|"
      "Nieobsługiwane słowo kluczowe w ciągu połączenia od pozycji [0-9]+\\.|"
      "Nieprawidłowa wartość słowa kluczowego „[A-Za-z ]+” w ciągu połączenia\\.|"
      "Wartość słowa kluczowego „[A-Za-z ]+” w ciągu połączenia musi być nieujemną liczbą całkowitą\\.|"
      "Numer portu serwera w ciągu połączenia musi być liczbą od 1 do 65535\\.");
  return std::regex_match(m, forms);
}

bool IsRenderMessage(const std::string& m) {
  static const std::regex forms(
      "Ciąg połączenia z bazą danych nie podaje serwera \\(Data Source\\)\\.|"
      "Wartości (Driver|Server|Database|UID|PWD|APP) w ciągu połączenia nie można przekazać sterownikowi "
      "(FreeTDS|ODBC firmy Microsoft) bez zmiany jej znaczenia: zawiera znak NUL albo średnik lub „\\{” na "
      "początku razem ze znakiem „\\}”\\.");
  return std::regex_match(m, forms);
}

std::string Value(const std::vector<db::ParaOdbc>& pairs, const std::string& key) {
  std::string v;
  int seen = 0;
  for (const auto& p : pairs)
    if (p.klucz == key) {
      v = p.wartosc;
      ++seen;
    }
  Check(seen <= 1, "key " + key + " twice");
  return v;
}

// The trace's form of the text holds none of its passwords (as any reader takes them), but where the
// fallback writes the server, database or user, or a fixed word of its own, which the mask never
// looks into.
void TraceFormShowsNoPassword(const std::string& input, const SqlConnectionStringBuilder& b) {
  const std::string shown = db::TekstPolaczeniaDoSladu(input);
  std::vector<std::string> secrets{b.Password()};
  for (CzytnikOdbc r : {CzytnikOdbc::UnixOdbc, CzytnikOdbc::FreeTds, CzytnikOdbc::Microsoft})
    if (const auto pairs = db::CzytajTekstOdbc(b.ConnectionString(), r))
      for (const auto& p : *pairs)
        if (const std::string k = text::ToLowerAscii(text::Trim(p.klucz)); k == "pwd" || k == "password")
          secrets.push_back(p.wartosc);
  // The bytes the fallback writes of its own or copies from a field the mask never looks into.
  std::vector<bool> own(shown.size(), false);
  const auto allow = [&](const std::string& word) {
    if (word.empty()) return;
    for (std::size_t at = shown.find(word); at != std::string::npos; at = shown.find(word, at + 1))
      std::fill(own.begin() + static_cast<std::ptrdiff_t>(at),
                own.begin() + static_cast<std::ptrdiff_t>(at + word.size()), true);
  };
  // A field shows in the line's quotes, its own quotes escaped.
  const auto quoted = [](const std::string& w) {
    const std::string q = trace::Text(trace::Quoted{w});
    return q.substr(1, q.size() - 2);
  };
  for (const std::string& w :
       {std::string("\""), std::string("Data Source="), std::string("Initial Catalog="),
        std::string("User ID="), std::string(";"), std::string(")"), std::string("Password=***"),
        std::string("(not shown, "), std::string(" bytes that do not read: "),
        std::string(" bytes of an ODBC string whose password the mask cannot hide)"), b.Blad().value_or(""),
        std::to_string(input.size()), quoted(b.DataSource()), quoted(b.InitialCatalog()), quoted(b.UserID())})
    allow(w);
  // A password in any quoted form a string gives it, and as the line's quotes escape that.
  for (const std::string& secret : secrets) {
    if (text::TrimAsciiSpace(secret).empty()) continue;
    for (const std::string& plain : db::ZapisyHasla(secret))
      for (const std::string& form : {plain, quoted(plain)})
        for (std::size_t at = shown.find(form); at != std::string::npos; at = shown.find(form, at + 1))
          Check(std::all_of(own.begin() + static_cast<std::ptrdiff_t>(at),
                            own.begin() + static_cast<std::ptrdiff_t>(at + form.size()),
                            [](bool b) { return b; }),
                "the trace shows the password [" + secret + "] as [" + form + "]: " + shown);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  for (CzytnikOdbc r : {CzytnikOdbc::UnixOdbc, CzytnikOdbc::FreeTds, CzytnikOdbc::Microsoft})
    static_cast<void>(db::CzytajTekstOdbc(input, r));

  const SqlConnectionStringBuilder b(input);
  static_cast<void>(db::BezHasla(input, b));
  TraceFormShowsNoPassword(input, b);
  if (b.Blad()) {
    Check(IsBuilderMessage(*b.Blad()), "builder message: " + *b.Blad());
    return 0;
  }
  if (!b.IsOdbcConnectionString()) {
    const SqlConnectionStringBuilder again(b.ConnectionString());
    Check(!again.Blad(), "the text form does not read back: " + b.ConnectionString());
    Check(again.ConnectionString() == b.ConnectionString() && again.Password() == b.Password() &&
              again.UserID() == b.UserID() && again.DataSource() == b.DataSource() &&
              again.InitialCatalog() == b.InitialCatalog() && again.ApplicationName() == b.ApplicationName(),
          "the text form reads back otherwise: " + b.ConnectionString());
  }
  const Sterownik drivers[] = {{"FreeTDS", Sterownik::Rodzaj::FreeTDS},
                               {"ODBC Driver 18 for SQL Server", Sterownik::Rodzaj::Microsoft}};
  for (const Sterownik& d : drivers) {
    std::string odbc;
    try {
      odbc = db::TekstPolaczeniaOdbc(b, d);
    } catch (const std::runtime_error& e) {
      const std::string m = e.what();
      // The fixed forms hold no value, so no password either.
      Check(IsRenderMessage(m), "render message: " + m);
      continue;
    }
    if (b.IsOdbcConnectionString()) {
      Check(odbc == input, "an ODBC text changed");
      continue;
    }
    const CzytnikOdbc own =
        d.rodzaj == Sterownik::Rodzaj::FreeTDS ? CzytnikOdbc::FreeTds : CzytnikOdbc::Microsoft;
    for (CzytnikOdbc r : {CzytnikOdbc::UnixOdbc, own}) {
      const auto pairs = db::CzytajTekstOdbc(odbc, r);
      Check(pairs.has_value(), "rejected: " + odbc);
      Check(Value(*pairs, "Driver") == d.nazwa, "driver: " + odbc);
      Check(Value(*pairs, "DSN").empty() && Value(*pairs, "FILEDSN").empty(), "a data source: " + odbc);
      if (!b.IntegratedSecurity()) {
        Check(Value(*pairs, "UID") == b.UserID(), "UID: " + odbc);
        Check(Value(*pairs, "PWD") == b.Password(), "PWD: " + odbc);
      }
      Check(Value(*pairs, "Database") == b.InitialCatalog(), "Database: " + odbc);
      Check(Value(*pairs, "APP") == b.ApplicationName(), "APP: " + odbc);
      std::size_t driverKeys = 0;
      for (const auto& p : *pairs)
        if (text::EqualsIgnoreCaseAscii(text::Trim(p.klucz), "driver")) ++driverKeys;
      Check(driverKeys == 1, "a second driver: " + odbc);
    }
  }
  return 0;
}
