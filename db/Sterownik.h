#pragma once
// Which ODBC driver serves the host's SQL Server, and the host's SqlClient-style connection string
// rendered in that driver's keywords.
#include <optional>
#include <string>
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

// What a driver name stands for: Microsoft's SQL Server drivers by their names, anything else
// (FreeTDS, a path to libtdsodbc.so) speaks FreeTDS's keywords.
Sterownik::Rodzaj RodzajSterownika(const std::string& nazwa);

// The setting when given; otherwise the newest installed "ODBC Driver NN for SQL Server"; otherwise
// FreeTDS.
Sterownik WybierzSterownik(const std::vector<std::string>& zainstalowane,
                           const std::optional<std::string>& ustawienie);

// The setting from the environment and the drivers the driver manager lists.
Sterownik SterownikSystemu();

// The connection string for the driver. A text that names Driver= or DSN= goes as it stands; one
// that could not be read throws std::runtime_error with the builder's message.
std::string TekstPolaczeniaOdbc(const host::SqlConnectionStringBuilder& builder, const Sterownik& sterownik);

}  // namespace paczki::db
