#include "db/TabelaDanych.h"

#include <stdexcept>

#include "common/number.h"
#include "common/text.h"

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

}  // namespace paczki::db
