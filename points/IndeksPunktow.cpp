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

}  // namespace paczki::points
