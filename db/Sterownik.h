#pragma once
// Which ODBC driver serves the host's SQL Server, and the host's SqlClient-style connection string
// rendered in that driver's keywords, so that the driver manager and the driver both read exactly
// the keys and values meant (docs/architecture.md, "Connection strings").
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/SqlConnectionStringBuilder.h"

namespace paczki::db {

struct Sterownik {
  enum class Rodzaj { FreeTDS, Microsoft };
  std::string nazwa;  // as Driver= names it: an installed driver's name or a driver file's path
  Rodzaj rodzaj = Rodzaj::FreeTDS;
};

// The environment variable that names the driver and overrides the choice.
inline constexpr const char* kUstawienieSterownika = "PACZKI_ODBC_DRIVER";

// What a driver name stands for: Microsoft's SQL Server drivers by their names ("ODBC Driver NN
// for SQL Server", "SQL Server Native Client NN", "SQL Native Client", "SQL Server"), anything else
// (FreeTDS, a path to libtdsodbc.so) speaks FreeTDS's keywords.
Sterownik::Rodzaj RodzajSterownika(const std::string& nazwa);

// The setting when given; otherwise the newest installed "ODBC Driver NN for SQL Server", then the
// newest "SQL Server Native Client NN", then "SQL Server", then an installed FreeTDS. Throws
// std::runtime_error naming what to install when none of them is installed.
Sterownik WybierzSterownik(const std::vector<std::string>& zainstalowane,
                           const std::optional<std::string>& ustawienie);

// The setting from the environment, else the choice among the drivers the driver manager lists.
Sterownik SterownikSystemu();

// The connection string for the driver. A text that names Driver= or DSN= goes as it stands; one
// that could not be read throws std::runtime_error with the builder's message, and so does a value
// that the driver manager and the driver would not both read as it is (the message names the
// keyword, never the value).
std::string TekstPolaczeniaOdbc(const host::SqlConnectionStringBuilder& builder, const Sterownik& sterownik);

// The library that holds a Microsoft driver's bcp_* functions, given the driver's file as the
// driver manager loaded it: the legacy "SQL Server" driver (sqlsrv32.dll) keeps them in
// odbcbcp.dll; ODBC Driver NN and Native Client export them themselves, so the file as given.
std::string BibliotekaKopiiHurtowej(const std::string& plikSterownika);

// How a connection string is read, keyword by keyword, by the parties it passes through.
enum class CzytnikOdbc {
  UnixOdbc,   // unixODBC's driver manager (natively, and under Wine behind odbc32)
  FreeTds,    // FreeTDS's own reading in its SQLDriverConnect
  Microsoft,  // Microsoft's drivers and the Windows driver manager (braces, "}}" for "}")
};

struct ParaOdbc {
  std::string klucz;
  std::string wartosc;
  bool operator==(const ParaOdbc&) const = default;
};

// The pairs in the order the reader meets them, repeated keys included (the driver manager keeps
// the last). Nothing when the reader rejects the text (only the Microsoft reader rejects).
std::optional<std::vector<ParaOdbc>> CzytajTekstOdbc(std::string_view tekst, CzytnikOdbc czytnik);

}  // namespace paczki::db
