#pragma once
// Bulk copy into a table over the driver's bulk-copy interface: the rows and columns a load takes.
// How each driver is reached is db/'s own (KopiaHurtowaSterownika.h).
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace paczki::db::bcp {

struct Kolumna {
  std::string nazwa;  // the destination column of the same name
  bool liczba;        // int32, else text
};
using Komorka = std::variant<std::monostate, std::int32_t, std::string>;  // monostate: NULL
using Wiersz = std::vector<Komorka>;

// Whether a driver library is one of Microsoft's SQL Server drivers ("msodbcsql18.dll",
// "libmsodbcsql-18.so", "sqlncli11.dll", "SQLSRV32.dll").
bool JestSterownikiemMicrosoft(const std::string& driverFile);

}  // namespace paczki::db::bcp
