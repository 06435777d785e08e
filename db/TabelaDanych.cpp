#include "db/TabelaDanych.h"

#include <stdexcept>

#include "common/number.h"
#include "common/text.h"
#include "db/Odbc.h"

namespace paczki::db {

const TabelaDanych::Komorka& TabelaDanych::Wartosc(std::size_t wiersz, std::string_view kolumna) const {
  for (std::size_t k = 0; k < kolumny_.size(); ++k)
    if (text::EqualsIgnoreCaseAscii(kolumny_[k], kolumna)) return wiersze_.at(wiersz).at(k);
  throw std::out_of_range("Brak kolumny " + std::string(kolumna) + " w wyniku zapytania.");
}

std::string TabelaDanych::Tekst(std::size_t wiersz, std::string_view kolumna) const {
  return Wartosc(wiersz, kolumna).value_or("");
}

std::int32_t TabelaDanych::Int32(std::size_t wiersz, std::string_view kolumna) const {
  const Komorka& k = Wartosc(wiersz, kolumna);
  if (!k) throw std::runtime_error("Kolumna " + std::string(kolumna) + " nie ma wartości (NULL).");
  if (auto v = ParseInt32(*k)) return *v;
  throw std::runtime_error("Wartość „" + *k + "” kolumny " + std::string(kolumna) +
                           " nie jest liczbą całkowitą.");
}

TabelaDanych WczytajTabele(odbc::Statement& st,
                           const std::function<void(const TabelaDanych&, std::size_t)>& poWierszu) {
  TabelaDanych tabela;
  if (st.ToResultWithColumns()) {
    const int n = st.ColumnCount();
    std::vector<std::string> kolumny;
    for (int i = 1; i <= n; ++i) kolumny.push_back(st.ColumnName(i));
    tabela = TabelaDanych(std::move(kolumny));
    while (st.Fetch()) {
      std::vector<TabelaDanych::Komorka> wiersz;
      for (int i = 1; i <= n; ++i) wiersz.push_back(st.Text(i));
      tabela.DodajWiersz(std::move(wiersz));
      if (poWierszu) poWierszu(tabela, tabela.IloscWierszy() - 1);
    }
  }
  st.Drain();
  return tabela;
}

}  // namespace paczki::db
