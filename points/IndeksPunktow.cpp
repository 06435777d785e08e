#include "points/IndeksPunktow.h"

#include <functional>
#include <string_view>

namespace paczki::points {
namespace {

std::string_view Tekst(const std::optional<std::string>& s) {
  return s ? std::string_view(*s) : std::string_view();
}

std::uint64_t Hash(const db::WierszPunktu& w) {
  const std::uint64_t a = std::hash<std::string_view>{}(Tekst(w.KOD_PUNKTU));
  const std::uint64_t b = std::hash<std::string_view>{}(Tekst(w.ULICA));
  return a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
}

bool TenSamKlucz(const db::WierszPunktu& x, const db::WierszPunktu& y) {
  return Tekst(x.KOD_PUNKTU) == Tekst(y.KOD_PUNKTU) && Tekst(x.ULICA) == Tekst(y.ULICA);
}

}  // namespace

void IndeksPunktow::Powieksz() {
  std::vector<Miejsce> stare(miejsca_.empty() ? 1024 : miejsca_.size() * 2, Miejsce{0, kWolne});
  stare.swap(miejsca_);
  const std::size_t maska = miejsca_.size() - 1;
  for (const Miejsce& m : stare) {
    if (m.wiersz == kWolne) continue;
    std::size_t k = static_cast<std::size_t>(m.hash) & maska;
    while (miejsca_[k].wiersz != kWolne) k = (k + 1) & maska;
    miejsca_[k] = m;
  }
}

bool IndeksPunktow::DodajJesliPierwszy(const std::vector<db::WierszPunktu>& rows, std::uint32_t i) {
  // At most half full, so the probe sequences stay short.
  if ((zajete_ + 1) * 2 > miejsca_.size()) Powieksz();
  const db::WierszPunktu& nowy = rows[i];
  const std::uint64_t h = Hash(nowy);
  const std::size_t maska = miejsca_.size() - 1;
  std::size_t k = static_cast<std::size_t>(h) & maska;
  for (; miejsca_[k].wiersz != kWolne; k = (k + 1) & maska)
    if (miejsca_[k].hash == h && TenSamKlucz(rows[miejsca_[k].wiersz], nowy)) return false;
  miejsca_[k] = Miejsce{h, i};
  ++zajete_;
  return true;
}

}  // namespace paczki::points
