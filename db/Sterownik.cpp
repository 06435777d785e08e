#include "db/Sterownik.h"

#include <cstdlib>
#include <stdexcept>

#include "common/text.h"
#include "db/Odbc.h"

namespace paczki::db {
namespace {

// "ODBC Driver 18 for SQL Server" -> 18; anything else -> nothing.
std::optional<int> MicrosoftDriverVersion(const std::string& name) {
  const std::string prefix = "ODBC Driver ", suffix = " for SQL Server";
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return std::nullopt;
  const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  int v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9' || v > 100000) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// An ODBC value in braces when it holds what would end or open one. Microsoft's drivers read a
// doubled "}" inside braces as one; FreeTDS does not: its braced value runs to the first "}" that
// ends the text or stands before ";", taken as it is, so "};" cannot be written at all.
std::string OdbcValue(const char* key, const std::string& v, Sterownik::Rodzaj rodzaj) {
  if (v.find_first_of(";{}= ") == std::string::npos) return v;
  if (rodzaj == Sterownik::Rodzaj::FreeTDS) {
    if (v.find("};") != std::string::npos)
      throw std::runtime_error(std::string("Wartość ") + key +
                               " w ciągu połączenia zawiera znaki „};”, których sterownik FreeTDS nie "
                               "przyjmuje.");
    return "{" + v + "}";
  }
  std::string out = "{";
  for (char c : v) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

}  // namespace

Sterownik::Rodzaj RodzajSterownika(const std::string& nazwa) {
  if (MicrosoftDriverVersion(nazwa) || nazwa == "SQL Server" ||
      nazwa.rfind("SQL Server Native Client", 0) == 0)
    return Sterownik::Rodzaj::Microsoft;
  return Sterownik::Rodzaj::FreeTDS;
}

Sterownik WybierzSterownik(const std::vector<std::string>& zainstalowane,
                           const std::optional<std::string>& ustawienie) {
  if (ustawienie && !text::Trim(*ustawienie).empty()) {
    const std::string nazwa(text::Trim(*ustawienie));
    return {nazwa, RodzajSterownika(nazwa)};
  }
  std::optional<std::string> best;
  int bestVersion = -1;
  for (const std::string& n : zainstalowane)
    if (auto v = MicrosoftDriverVersion(n); v && *v > bestVersion) {
      bestVersion = *v;
      best = n;
    }
  if (best) return {*best, Sterownik::Rodzaj::Microsoft};
  return {"FreeTDS", Sterownik::Rodzaj::FreeTDS};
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

  std::string out;
  auto Add = [&](const char* key, const std::string& value) {
    out += key;
    out += '=';
    out += OdbcValue(key, value, sterownik.rodzaj);
    out += ';';
  };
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
    Add("Encryption", b.Encrypt() ? "require" : "off");
    // Narrow texts that the library hands the driver (bulk copy) are UTF-8, as inside the library.
    Add("ClientCharset", "UTF-8");
  }
  if (!b.ApplicationName().empty()) Add("APP", b.ApplicationName());
  return out;
}

}  // namespace paczki::db
