#pragma once
// Which ODBC driver serves the host's SQL Server. A call chooses it once (db/Polaczenie.h).
#include <optional>
#include <string>
#include <vector>

namespace paczki::db {

struct Sterownik {
  enum class Rodzaj { FreeTDS, Microsoft };
  std::string nazwa;  // as Driver= names it: an installed driver's name or a driver file's path
  Rodzaj rodzaj = Rodzaj::FreeTDS;
};

// The environment variable that names the driver and overrides the choice.
inline constexpr const char* kUstawienieSterownika = "PACZKI_ODBC_DRIVER";

// The setting when given; otherwise the newest installed "ODBC Driver NN for SQL Server", then the
// newest "SQL Server Native Client NN", then "SQL Server", then an installed FreeTDS. Throws
// std::runtime_error naming what to install when none of them is installed.
Sterownik WybierzSterownik(const std::vector<std::string>& zainstalowane,
                           const std::optional<std::string>& ustawienie);

// The setting from the environment, else the choice among the drivers the driver manager lists.
Sterownik SterownikSystemu();

// What the driver file that the driver manager loaded for a connection stands for, by its name
// (the path left out, letter case not counting): Microsoft's SQL Server drivers ("sqlsrv32.dll",
// "sqlncli11.dll", "msodbcsql18.dll", "libmsodbcsql-18.3.so.2.1"); anything else speaks FreeTDS's
// ways. A host text that names Driver=, DSN= or FileDSN= opens through what the driver manager
// makes of it, so its connections take their kind from here.
Sterownik::Rodzaj RodzajPlikuSterownika(const std::string& plikSterownika);

// The library that holds a Microsoft driver's bcp_* functions, given the driver's file as the
// driver manager loaded it: the legacy "SQL Server" driver (sqlsrv32.dll) keeps them in
// odbcbcp.dll; ODBC Driver NN and Native Client export them themselves, so the file as given.
std::string BibliotekaKopiiHurtowej(const std::string& plikSterownika);

}  // namespace paczki::db
