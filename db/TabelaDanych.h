#pragma once
// Result rows by column name: an in-memory result table, and the rows of a result read one at a
// time. NULL cells are kept apart from empty texts.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace paczki::db {

namespace odbc {
class Statement;
}

using PoleWyniku = std::optional<std::string>;  // nothing for a database NULL

// One row: the columns of its result and its cells, in the same order. Column names compare without
// regard to case. An unknown column throws std::out_of_range with a Polish message naming it.
class WierszDanych {
 public:
  WierszDanych(const std::vector<std::string>& kolumny, const std::vector<PoleWyniku>& pola)
      : kolumny_(kolumny), pola_(pola) {}

  const std::vector<PoleWyniku>& Pola() const { return pola_; }
  const PoleWyniku& Wartosc(std::string_view kolumna) const;
  // The cell as text; NULL gives "".
  std::string Tekst(std::string_view kolumna) const;
  // The cell converted to int32; NULL or a text that is not a whole number in range throws
  // std::runtime_error with a Polish message.
  std::int32_t Int32(std::string_view kolumna) const;

 private:
  const std::vector<std::string>& kolumny_;
  const std::vector<PoleWyniku>& pola_;
};

class TabelaDanych {
 public:
  TabelaDanych() = default;
  explicit TabelaDanych(std::vector<std::string> kolumny) : kolumny_(std::move(kolumny)) {}

  const std::vector<std::string>& Kolumny() const { return kolumny_; }
  std::size_t IloscWierszy() const { return wiersze_.size(); }
  void DodajWiersz(std::vector<PoleWyniku> wiersz) { wiersze_.push_back(std::move(wiersz)); }
  WierszDanych Wiersz(std::size_t wiersz) const { return {kolumny_, wiersze_.at(wiersz)}; }

  // As WierszDanych reads them.
  const PoleWyniku& Wartosc(std::size_t wiersz, std::string_view kolumna) const {
    return Wiersz(wiersz).Wartosc(kolumna);
  }
  std::string Tekst(std::size_t wiersz, std::string_view kolumna) const {
    return Wiersz(wiersz).Tekst(kolumna);
  }
  std::int32_t Int32(std::size_t wiersz, std::string_view kolumna) const {
    return Wiersz(wiersz).Int32(kolumna);
  }

 private:
  std::vector<std::string> kolumny_;
  std::vector<std::vector<PoleWyniku>> wiersze_;
};

// Reads the first result with columns of `st` row by row: `poWierszu` sees each row as soon as it
// is fetched, and the row is gone when it returns (nothing keeps the rows). Then the rest of the
// results are read, so that an error the server raises after the rows is a failure too. A failure
// ends the read; what the caller took from the rows before it stays with it.
void CzytajWiersze(odbc::Statement& st, const std::function<void(const WierszDanych&)>& poWierszu);

// The first result with columns of `st`, whole (no columns when the statement returned none), read
// as CzytajWiersze reads it.
TabelaDanych WczytajTabele(odbc::Statement& st);

}  // namespace paczki::db
