#include "points/IndeksPunktow.h"

#include <functional>

namespace paczki::points {

// The key's hash folded to the 32 bits a slot keeps (std::hash gives 32 or 64 bits).
std::uint32_t IndeksPunktow::Hash(const Klucz& key) {
  const std::uint64_t a = std::hash<std::string_view>{}(key.first);
  const std::uint64_t b = std::hash<std::string_view>{}(key.second);
  const std::uint64_t h = a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

void IndeksPunktow::Powieksz() {
  std::vector<Miejsce> stare(miejsca_.empty() ? 1024 : miejsca_.size() * 2, Miejsce{0, kWolne});
  stare.swap(miejsca_);
  const std::size_t maska = miejsca_.size() - 1;
  for (const Miejsce& m : stare) {
    if (m.wiersz == kWolne) continue;
    // The slot's own 32 bits of the hash choose the new slot: the texts are not hashed again.
    std::size_t k = static_cast<std::size_t>(m.hash) & maska;
    while (miejsca_[k].wiersz != kWolne) k = (k + 1) & maska;
    miejsca_[k] = m;
  }
}

void IndeksPunktow::ZapomnijOd(std::uint32_t wiersz) noexcept {
  if (miejsca_.empty()) return;
  for (Miejsce& m : miejsca_)
    if (m.wiersz != kWolne && m.wiersz >= wiersz) {
      m.wiersz = kWolne;
      --zajete_;
    }
  // A slot that stays may now lie beyond a free one on its probe sequence: each is placed again, in
  // the order of the probes from a free slot (there is one: the table is at most four fifths full), so each
  // lands on its sequence before the next is placed.
  const std::size_t maska = miejsca_.size() - 1;
  std::size_t wolne = 0;
  while (miejsca_[wolne].wiersz != kWolne) ++wolne;
  for (std::size_t n = 1; n <= maska; ++n) {
    const std::size_t k = (wolne + n) & maska;
    if (miejsca_[k].wiersz == kWolne) continue;
    const Miejsce m = miejsca_[k];
    miejsca_[k].wiersz = kWolne;
    std::size_t j = static_cast<std::size_t>(m.hash) & maska;
    while (miejsca_[j].wiersz != kWolne) j = (j + 1) & maska;
    miejsca_[j] = m;
  }
}

}  // namespace paczki::points
