#pragma once
// An in-memory result table: columns by name, rows in the order delivered, NULL cells kept apart
// from empty texts.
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

class TabelaDanych {
 public:
  using Komorka = std::optional<std::string>;  // nothing for a database NULL

  TabelaDanych() = default;
  explicit TabelaDanych(std::vector<std::string> kolumny) : kolumny_(std::move(kolumny)) {}

  const std::vector<std::string>& Kolumny() const { return kolumny_; }
  std::size_t IloscWierszy() const { return wiersze_.size(); }
  void DodajWiersz(std::vector<Komorka> wiersz) { wiersze_.push_back(std::move(wiersz)); }

  // Column names compare without regard to case. An unknown column throws std::out_of_range
  // with a Polish message naming it.
  const Komorka& Wartosc(std::size_t wiersz, std::string_view kolumna) const;
  bool JestNull(std::size_t wiersz, std::string_view kolumna) const { return !Wartosc(wiersz, kolumna); }
  // The cell as text; NULL gives "".
  std::string Tekst(std::size_t wiersz, std::string_view kolumna) const;
  // The cell converted to int32; NULL or a text that is not a whole number in range throws
  // std::runtime_error with a Polish message.
  std::int32_t Int32(std::size_t wiersz, std::string_view kolumna) const;

 private:
  std::vector<std::string> kolumny_;
  std::vector<std::vector<Komorka>> wiersze_;
};

// The first result with columns of `st`, whole (no columns when the statement returned none), then
// the rest of its results read, so that an error the server raises after the rows is a failure too.
// `poWierszu`, when given, sees each row as soon as it is in the table, so what a caller took from
// the rows before a failure stays with it.
TabelaDanych WczytajTabele(odbc::Statement& st,
                           const std::function<void(const TabelaDanych&, std::size_t)>& poWierszu = {});

}  // namespace paczki::db
