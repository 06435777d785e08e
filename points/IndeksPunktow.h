#pragma once
// The duplicate rule of the points table as an index: a row is a duplicate when an earlier row
// has the same KOD_PUNKTU and the same ULICA (the stored texts, exact, a NULL as ""). An open
// addressing table of row numbers, so a refresh of 100,000 points tests each row in constant
// time where comparing it with every earlier row would take 5·10⁹ comparisons. Against
// std::unordered_set of the same row numbers, hash and key (bench/bench_points_table.cpp, 100,000
// rows) it takes a quarter to two fifths of the time and three quarters of the peak heap: 8 bytes
// a slot and no node per row.
#include <cstdint>
#include <vector>

#include "db/Punkty.h"

namespace paczki::points {

class IndeksPunktow {
 public:
  // Whether row `i` of `rows` is the first row of its (KOD_PUNKTU, ULICA) among the rows recorded so
  // far; it is recorded when it is. Every recorded row must still hold what it held.
  bool DodajJesliPierwszy(const db::TabelaPunktow& rows, std::uint32_t i);

 private:
  struct Miejsce {
    std::uint32_t hash;    // the key's hash, compared before the texts are
    std::uint32_t wiersz;  // kWolne: free
  };
  static constexpr std::uint32_t kWolne = UINT32_MAX;
  void Powieksz();

  std::vector<Miejsce> miejsca_;
  std::size_t zajete_ = 0;
};

}  // namespace paczki::points
