#pragma once
// The duplicate rule of the points table as an index: a row is a duplicate when an earlier row
// has the same KOD_PUNKTU and the same ULICA (the stored texts, exact, a NULL as ""). An open
// addressing table of row numbers, so a refresh of 100,000 points tests each row in constant
// time where comparing it with every earlier row would take 5·10⁹ comparisons.
#include <cstdint>
#include <vector>

#include "db/Punkty.h"

namespace paczki::points {

class IndeksPunktow {
 public:
  // Whether rows[i] is the first row of its (KOD_PUNKTU, ULICA) among the rows recorded so far;
  // it is recorded when it is. rows[j] for every recorded j must still hold what it held.
  bool DodajJesliPierwszy(const std::vector<db::WierszPunktu>& rows, std::uint32_t i);

 private:
  struct Miejsce {
    std::uint64_t hash;
    std::uint32_t wiersz;  // kWolne: free
  };
  static constexpr std::uint32_t kWolne = UINT32_MAX;
  void Powieksz();

  std::vector<Miejsce> miejsca_;
  std::size_t zajete_ = 0;
};

}  // namespace paczki::points
