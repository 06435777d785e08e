#include "db/Sterownik.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "common/number.h"
#include "common/text.h"
#include "db/Odbc.h"

namespace paczki::db {
namespace {

bool StartsWith(const std::string& s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// "ODBC Driver 18 for SQL Server" -> 18; anything else -> nothing.
std::optional<int> MicrosoftDriverVersion(const std::string& name) {
  constexpr std::string_view prefix = "ODBC Driver ", suffix = " for SQL Server";
  if (name.size() <= prefix.size() + suffix.size() || !StartsWith(name, prefix) || !EndsWith(name, suffix))
    return std::nullopt;
  const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const auto v = ParseInt32(digits);
  return v ? std::optional<int>(*v) : std::nullopt;
}

// "SQL Server Native Client 11.0" -> 1100, "SQL Native Client" (the first, version 9) -> 900.
std::optional<int> NativeClientVersion(const std::string& name) {
  if (name == "SQL Native Client") return 900;
  constexpr std::string_view prefix = "SQL Server Native Client ";
  if (!StartsWith(name, prefix) || name.size() == prefix.size()) return std::nullopt;
  const std::string v = name.substr(prefix.size());
  const std::size_t dot = v.find('.');
  const std::string major = v.substr(0, dot), minor = dot == std::string::npos ? "0" : v.substr(dot + 1);
  if (major.empty() || minor.empty() || (major + minor).find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const auto a = ParseInt32(major), b = ParseInt32(minor);
  if (!a || !b || *a > 100000 || *b > 99) return std::nullopt;
  return *a * 100 + *b;
}

bool IsFreeTds(const std::string& name) {
  return text::ToLowerAscii(name).find("freetds") != std::string::npos;
}

bool IsCSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view TrimCSpace(std::string_view s) {
  while (!s.empty() && IsCSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsCSpace(s.back())) s.remove_suffix(1);
  return s;
}

// unixODBC 2.3 (__get_attr): blanks and ";" before a keyword are skipped; the keyword runs to the
// next "=" (a keyword without one ends the reading); a value that starts with "{" runs to the first
// "}" that no second "}" follows, "}}" standing for "}", and whatever follows it up to the next "="
// is the next keyword; any other value runs to ";".
std::vector<ParaOdbc> ReadUnixOdbc(std::string_view s) {
  std::vector<ParaOdbc> out;
  std::size_t i = 0;
  const std::size_t n = s.size();
  for (;;) {
    while (i < n && (IsCSpace(s[i]) || s[i] == ';')) ++i;
    const std::size_t eq = s.find('=', i);
    if (i >= n || eq == std::string_view::npos) break;
    ParaOdbc p{std::string(s.substr(i, eq - i)), {}};
    i = eq + 1;
    if (i < n && s[i] == '{') {
      ++i;
      while (i < n && (s[i] != '}' || (i + 1 < n && s[i + 1] == '}'))) {
        if (s[i] == '}') ++i;
        p.wartosc += s[i++];
      }
      if (i < n) ++i;  // the closing "}"
    } else {
      const std::size_t end = std::min(s.find(';', i), n);
      p.wartosc = std::string(s.substr(i, end - i));
      i = end;
    }
    out.push_back(std::move(p));
  }
  return out;
}

// FreeTDS 1.3 (odbc_parse_connect_string): ";" before a keyword and blanks before its name are
// skipped; a value that starts with "{" runs to the first "}" that ";" follows (taken as it is, no
// "}}" undone; with no such "}" it runs to the end, the last "}" included); any other value runs
// to ";".
std::vector<ParaOdbc> ReadFreeTds(std::string_view s) {
  std::vector<ParaOdbc> out;
  std::size_t p = 0;
  const std::size_t n = s.size();
  while (p < n) {
    while (p < n && s[p] == ';') ++p;
    const std::size_t eq = s.find('=', p);
    if (eq == std::string_view::npos) break;
    while (p < eq && s[p] == ' ') ++p;
    ParaOdbc pair{std::string(s.substr(p, eq - p)), {}};
    p = eq + 1;
    std::size_t end = std::string_view::npos;
    if (p < n && s[p] == '{') {
      ++p;
      for (end = s.find('}', p); end != std::string_view::npos; end = s.find('}', end + 1))
        if (end + 1 != n && s[end + 1] == ';') break;
    } else {
      end = s.find(';', p);
    }
    if (end == std::string_view::npos) end = n;
    pair.wartosc = std::string(s.substr(p, end - p));
    out.push_back(std::move(pair));
    p = end;
    if (p >= n) break;
    if (s[p] == '}') ++p;
    ++p;
  }
  return out;
}

// Microsoft's grammar: ASCII blanks around keywords and plain values do not count; a braced value runs
// to the first "}" that no second "}" follows, "}}" standing for "}", and only blanks may stand
// between it and the next ";".
std::optional<std::vector<ParaOdbc>> ReadMicrosoft(std::string_view s) {
  std::vector<ParaOdbc> out;
  std::size_t i = 0;
  const std::size_t n = s.size();
  for (;;) {
    while (i < n && (IsCSpace(s[i]) || s[i] == ';')) ++i;
    if (i >= n) break;
    const std::size_t eq = s.find('=', i);
    if (eq == std::string_view::npos) return std::nullopt;
    std::string key(TrimCSpace(s.substr(i, eq - i)));
    if (key.empty()) return std::nullopt;
    ParaOdbc p{std::move(key), {}};
    i = eq + 1;
    while (i < n && IsCSpace(s[i])) ++i;
    if (i < n && s[i] == '{') {
      ++i;
      for (;;) {
        if (i >= n) return std::nullopt;
        if (s[i] == '}') {
          if (i + 1 < n && s[i + 1] == '}') {
            p.wartosc += '}';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        p.wartosc += s[i++];
      }
      while (i < n && IsCSpace(s[i])) ++i;
      if (i < n && s[i] != ';') return std::nullopt;
    } else {
      const std::size_t end = std::min(s.find(';', i), n);
      p.wartosc = std::string(TrimCSpace(s.substr(i, end - i)));
      i = end;
    }
    out.push_back(std::move(p));
  }
  return out;
}

[[noreturn]] void Refuse(const std::string& key, const char* driver) {
  throw std::runtime_error("Wartości " + key + " w ciągu połączenia nie można przekazać sterownikowi " +
                           driver +
                           " bez zmiany jej znaczenia: zawiera znak NUL albo średnik lub „{” na początku "
                           "razem ze znakiem „}”.");
}

// A value as the driver manager and the driver both read it back unchanged.
//  - Microsoft: braces with "}}" for "}" hold anything (but NUL), for the driver manager and the
//    driver alike; plain only when nothing in it could be read otherwise.
//  - FreeTDS: its braced value ends at the first "};" and undoes no "}}", while the driver manager
//    ends one at the first lone "}". So braces only without "}"; else plain, which both read to
//    the next ";" as it is, so only without ";" and not starting with "{". A value with "}" and
//    ";" (or a leading "{") has no form both read alike, and is refused.
std::string OdbcValue(const std::string& key, const std::string& v, Sterownik::Rodzaj rodzaj) {
  const bool special = v.find_first_of(";{}=") != std::string::npos ||
                       std::any_of(v.begin(), v.end(), [](char c) { return IsCSpace(c); });
  if (rodzaj == Sterownik::Rodzaj::Microsoft) {
    if (v.find('\0') != std::string::npos) Refuse(key, "ODBC firmy Microsoft");
    // A value that begins or ends outside ASCII goes in braces too: a reader that trims Unicode
    // blanks (U+0085, U+00A0) around plain values would otherwise cut it.
    const auto outside = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    if (!special && (v.empty() || (!outside(v.front()) && !outside(v.back())))) return v;
    std::string out = "{";
    for (char c : v) {
      out += c;
      if (c == '}') out += '}';
    }
    return out + "}";
  }
  if (v.find('\0') != std::string::npos) Refuse(key, "FreeTDS");
  if (!special) return v;
  if (v.find('}') == std::string::npos) return "{" + v + "}";
  if (v.find(';') == std::string::npos && v.front() != '{') return v;
  Refuse(key, "FreeTDS");
}

}  // namespace

Sterownik::Rodzaj RodzajSterownika(const std::string& nazwa) {
  if (MicrosoftDriverVersion(nazwa) || NativeClientVersion(nazwa) || nazwa == "SQL Server")
    return Sterownik::Rodzaj::Microsoft;
  return Sterownik::Rodzaj::FreeTDS;
}

Sterownik WybierzSterownik(const std::vector<std::string>& zainstalowane,
                           const std::optional<std::string>& ustawienie) {
  if (ustawienie && !text::Trim(*ustawienie).empty()) {
    const std::string nazwa(text::Trim(*ustawienie));
    return {nazwa, RodzajSterownika(nazwa)};
  }
  // The newest by each family's version; the families in the order of what they support.
  for (auto version : {MicrosoftDriverVersion, NativeClientVersion}) {
    const std::string* best = nullptr;
    int bestVersion = -1;
    for (const std::string& n : zainstalowane)
      if (auto v = version(n); v && *v > bestVersion) {
        bestVersion = *v;
        best = &n;
      }
    if (best) return {*best, Sterownik::Rodzaj::Microsoft};
  }
  if (std::find(zainstalowane.begin(), zainstalowane.end(), "SQL Server") != zainstalowane.end())
    return {"SQL Server", Sterownik::Rodzaj::Microsoft};
  for (const std::string& n : zainstalowane)
    if (IsFreeTds(n)) return {n, Sterownik::Rodzaj::FreeTDS};
  throw std::runtime_error(
      "Brak sterownika ODBC dla SQL Server. Zainstaluj „ODBC Driver 18 for SQL Server” firmy Microsoft "
      "(albo FreeTDS).");
}

Sterownik SterownikSystemu() {
  std::optional<std::string> ustawienie;
  if (const char* v = std::getenv(kUstawienieSterownika)) ustawienie = v;
  if (ustawienie && !text::Trim(*ustawienie).empty()) return WybierzSterownik({}, ustawienie);
  return WybierzSterownik(odbc::InstalledDrivers(), std::nullopt);
}

std::string TekstPolaczeniaOdbc(const host::SqlConnectionStringBuilder& b, const Sterownik& sterownik) {
  if (b.Blad()) throw std::runtime_error(*b.Blad());
  if (b.IsOdbcConnectionString()) return b.ConnectionString();
  if (b.Host().empty())
    throw std::runtime_error("Ciąg połączenia z bazą danych nie podaje serwera (Data Source).");

  std::vector<ParaOdbc> pairs;
  auto Add = [&](const char* key, const std::string& value) { pairs.push_back({key, value}); };
  // Both drivers take the database and the login under the same keywords.
  auto AddDatabaseAndLogin = [&] {
    if (!b.InitialCatalog().empty()) Add("Database", b.InitialCatalog());
    if (b.IntegratedSecurity()) {
      Add("Trusted_Connection", "Yes");
    } else {
      Add("UID", b.UserID());
      Add("PWD", b.Password());
    }
  };
  Add("Driver", sterownik.nazwa);
  if (sterownik.rodzaj == Sterownik::Rodzaj::Microsoft) {
    std::string server = b.Protocol().empty() ? std::string() : b.Protocol() + ":";
    server += b.Host();
    if (!b.InstanceName().empty()) server.append("\\").append(b.InstanceName());
    if (b.Port()) server.append(",").append(std::to_string(*b.Port()));
    Add("Server", server);
    AddDatabaseAndLogin();
    Add("Encrypt", b.Encrypt() ? "Yes" : "No");
    if (b.TrustServerCertificate()) Add("TrustServerCertificate", "Yes");
  } else {
    const std::string lower = text::ToLowerAscii(b.Host());
    const std::string host = lower == "." || lower == "(local)" ? "localhost" : b.Host();
    if (!b.InstanceName().empty() && !b.Port()) {
      Add("Server", host + "\\" + b.InstanceName());
    } else {
      Add("Server", host);
      Add("Port", std::to_string(b.Port().value_or(1433)));
    }
    Add("TDS_Version", "7.4");
    AddDatabaseAndLogin();
    // "request" is FreeTDS's own default: TLS for the login whenever the server offers it, as a
    // real SQL Server always does; "off" would send the password in the clear.
    Add("Encryption", b.Encrypt() ? "require" : "request");
    // Narrow texts that the library hands the driver (bulk copy) are UTF-8, as inside the library.
    Add("ClientCharset", "UTF-8");
  }
  if (!b.ApplicationName().empty()) Add("APP", b.ApplicationName());

  std::string out;
  for (const ParaOdbc& p : pairs)
    out += p.klucz + "=" + OdbcValue(p.klucz, p.wartosc, sterownik.rodzaj) + ";";
  // The rules above are what makes each reader see the pairs meant; this keeps a slip in them
  // from ever reaching a driver manager.
  const CzytnikOdbc driver =
      sterownik.rodzaj == Sterownik::Rodzaj::Microsoft ? CzytnikOdbc::Microsoft : CzytnikOdbc::FreeTds;
  for (CzytnikOdbc reader : {CzytnikOdbc::UnixOdbc, driver})
    if (CzytajTekstOdbc(out, reader) != pairs)
      throw std::runtime_error("Ciągu połączenia nie można zapisać tak, by sterownik odczytał go bez zmian.");
  return out;
}

std::string BibliotekaKopiiHurtowej(const std::string& plikSterownika) {
  const std::size_t slash = plikSterownika.find_last_of("\\/");
  const std::string name =
      text::ToLowerAscii(slash == std::string::npos ? plikSterownika : plikSterownika.substr(slash + 1));
  return name == "sqlsrv32.dll" ? "odbcbcp.dll" : plikSterownika;
}

std::optional<std::vector<ParaOdbc>> CzytajTekstOdbc(std::string_view tekst, CzytnikOdbc czytnik) {
  switch (czytnik) {
    case CzytnikOdbc::UnixOdbc:
      return ReadUnixOdbc(tekst);
    case CzytnikOdbc::FreeTds:
      return ReadFreeTds(tekst);
    case CzytnikOdbc::Microsoft:
      return ReadMicrosoft(tekst);
  }
  return std::nullopt;
}

}  // namespace paczki::db
