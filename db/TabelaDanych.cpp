/*
 * Reads a statement's first result that has columns and gives its cells by column name. The names
 * are taken first, which also moves the statement to that result, and one shared loop then fetches
 * the rows. WczytajTabele is the same loop with a callback that stores each row.
 */
#include "db/TabelaDanych.h"

#include <stdexcept>

#include "common/number.h"
#include "common/text.h"
#include "db/Odbc.h"

namespace paczki::db {
namespace {

// The columns of the statement's first result with columns; none when no result has any.
std::vector<std::string> Kolumny(odbc::Statement& st) {
  std::vector<std::string> kolumny;
  if (st.ToResultWithColumns()) {
    const int n = st.ColumnCount();
    // ODBC numbers columns from 1.
    for (int i = 1; i <= n; ++i) kolumny.push_back(st.ColumnName(i));
  }
  return kolumny;
}

// Reads the rows of the current result with `kolumny`, then the rest of the results.
void CzytajWiersze(odbc::Statement& st, const std::vector<std::string>& kolumny,
                   const std::function<void(const WierszDanych&)>& poWierszu) {
  if (!kolumny.empty()) {
    std::vector<PoleWyniku> pola(kolumny.size());
    // Holds references, so this one object shows each newly fetched row; a callback that keeps
    // cells must copy them.
    const WierszDanych wiersz(kolumny, pola);
    while (st.Fetch()) {
      for (std::size_t i = 0; i < pola.size(); ++i) pola[i] = st.Text(static_cast<int>(i + 1));
      poWierszu(wiersz);
    }
  }
  // Reached without columns too, so later errors still surface.
  st.Drain();
}

}  // namespace

const PoleWyniku& WierszDanych::Wartosc(std::string_view kolumna) const {
  // Of columns with equal names, the first wins.
  for (std::size_t k = 0; k < kolumny_.size(); ++k)
    if (text::EqualsIgnoreCaseAscii(kolumny_[k], kolumna)) return pola_.at(k);
  throw std::out_of_range("Brak kolumny " + std::string(kolumna) + " w wyniku zapytania.");
}

std::string WierszDanych::Tekst(std::string_view kolumna) const {
  return Wartosc(kolumna).value_or("");
}

std::int32_t WierszDanych::Int32(std::string_view kolumna) const {
  const PoleWyniku& k = Wartosc(kolumna);
  if (!k) throw std::runtime_error("Kolumna " + std::string(kolumna) + " nie ma wartości (NULL).");
  if (auto v = ParseInt32(*k)) return *v;
  throw std::runtime_error("Wartość „" + *k + "” kolumny " + std::string(kolumna) +
                           " nie jest liczbą całkowitą.");
}

void CzytajWiersze(odbc::Statement& st, const std::function<void(const WierszDanych&)>& poWierszu) {
  // The temporary list of names lives until this call returns, so the rows' references to it hold.
  CzytajWiersze(st, Kolumny(st), poWierszu);
}

TabelaDanych WczytajTabele(odbc::Statement& st) {
  TabelaDanych tabela(Kolumny(st));
  // DodajWiersz takes its argument by value, so the cells are copied before the next fetch
  // overwrites them.
  CzytajWiersze(st, tabela.Kolumny(), [&tabela](const WierszDanych& w) { tabela.DodajWiersz(w.Pola()); });
  return tabela;
}

}  // namespace paczki::db
