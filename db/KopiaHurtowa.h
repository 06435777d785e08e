#pragma once
// Bulk copy into a table over the driver's bulk-copy interface: the rows and columns a load takes.
// How each driver is reached is db/'s own (KopiaHurtowaSterownika.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace paczki::db::bcp {

struct Kolumna {
  std::string nazwa;  // the destination column of the same name
  bool liczba;        // int32, else text
};
using Komorka = std::variant<std::monostate, std::int32_t, std::string>;  // monostate: NULL
using Wiersz = std::vector<Komorka>;

// One cell as a load reads it: NULL, an int32, or a text (UTF-8) where it lies in the caller's rows.
using KomorkaWidok = std::variant<std::monostate, std::int32_t, std::string_view>;
// The rows of a load, read cell by cell in place, so that a load copies no table and no text whole:
// each text goes straight from the caller's row into the driver's bound buffer.
class ZrodloWierszy {
 public:
  virtual ~ZrodloWierszy() = default;
  virtual std::size_t LiczbaWierszy() const = 0;
  // The cell of row `wiersz`, column `kolumna` (the columns in the order the load names them); a
  // text stays valid while the rows do.
  virtual KomorkaWidok Komorka(std::size_t wiersz, std::size_t kolumna) const = 0;
};

}  // namespace paczki::db::bcp
