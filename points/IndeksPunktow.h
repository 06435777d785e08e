#pragma once
// The duplicate rule of the points table as an index: a row is a duplicate when an earlier row
// has the same KOD_PUNKTU and the same ULICA (exact texts, a NULL as ""). An open addressing table
// of row numbers, so a refresh of 100,000 points tests each row in constant time where comparing it
// with every earlier row would take 5·10⁹ comparisons. Against std::unordered_set of the same row
// numbers, hash and key (bench/bench_points_table.cpp, 100,000 rows) it takes two fifths of the
// time and two fifths of the peak heap: 8 bytes a slot, up to four fifths full, and no node per row. The
// row builders test the texts they made; the load tests them again as the destination stores them.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace paczki::points {

class IndeksPunktow {
 public:
  using Klucz = std::pair<std::string_view, std::string_view>;  // KOD_PUNKTU, ULICA

  // Whether row `i` is the first row of its key among the rows recorded so far; it is recorded when
  // it is. `wiersze.Klucz(j)` gives the key of row j, and every recorded row's key must stay as it was.
  template <typename Wiersze>
  bool DodajJesliPierwszy(const Wiersze& wiersze, std::uint32_t i) {
    // At most four fifths full: the probes that pass other keys compare their 32 bits of hash, side
    // by side in memory, before any text.
    if ((zajete_ + 1) * 5 > miejsca_.size() * 4) Powieksz();
    const Klucz key = wiersze.Klucz(i);
    const std::uint32_t h = Hash(key);
    const std::size_t maska = miejsca_.size() - 1;
    std::size_t k = static_cast<std::size_t>(h) & maska;
    for (; miejsca_[k].wiersz != kWolne; k = (k + 1) & maska)
      if (miejsca_[k].hash == h && Klucz(wiersze.Klucz(miejsca_[k].wiersz)) == key) return false;
    miejsca_[k] = Miejsce{h, i};
    ++zajete_;
    return true;
  }
  // Forgets the rows from `wiersz` on (the rows taken back from the table), in place.
  void ZapomnijOd(std::uint32_t wiersz) noexcept;

 private:
  struct Miejsce {
    std::uint32_t hash;    // the key's hash, compared before the texts are
    std::uint32_t wiersz;  // kWolne: free
  };
  static constexpr std::uint32_t kWolne = UINT32_MAX;
  static std::uint32_t Hash(const Klucz& key);
  void Powieksz();

  std::vector<Miejsce> miejsca_;
  std::size_t zajete_ = 0;
};

}  // namespace paczki::points
