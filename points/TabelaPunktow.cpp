#include "points/TabelaPunktow.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <variant>

namespace paczki::points {
namespace {

using db::bcp::KomorkaWidok;

// The columns that hold numbers (bit k: column k), and where a column's value lies in a record: its
// place among the numbers, or among the texts.
constexpr std::uint32_t kMaskaLiczb = [] {
  std::uint32_t maska = 0;
  for (std::size_t k = 0; k < kKolumnyPunktow; ++k)
    if (kOpisyKolumn[k].liczba) maska |= 1u << k;
  return maska;
}();
constexpr std::array<std::size_t, kKolumnyPunktow> kMiejsca = [] {
  std::array<std::size_t, kKolumnyPunktow> miejsca{};
  std::size_t liczby = 0, teksty = 0;
  for (std::size_t k = 0; k < kKolumnyPunktow; ++k) miejsca[k] = kOpisyKolumn[k].liczba ? liczby++ : teksty++;
  return miejsca;
}();

// Texts are kept in blocks of this size, a longer row's in a block of its own.
constexpr std::size_t kBlok = 256 * 1024;

KomorkaWidok JakoKomorka(const std::optional<std::string>& s) {
  if (s) return std::string_view(*s);
  return std::monostate{};
}
KomorkaWidok JakoKomorka(const std::optional<std::int32_t>& i) {
  if (i) return *i;
  return std::monostate{};
}

void Wartosc(const KomorkaWidok& cell, std::optional<std::string>& out) {
  if (const auto* s = std::get_if<std::string_view>(&cell)) out = std::string(*s);
}
void Wartosc(const KomorkaWidok& cell, std::optional<std::int32_t>& out) {
  if (const auto* i = std::get_if<std::int32_t>(&cell)) out = *i;
}

}  // namespace

const std::vector<db::bcp::Kolumna>& KolumnyLadunku() {
  static const std::vector<db::bcp::Kolumna> kolumny = [] {
    std::vector<db::bcp::Kolumna> k;
    for (const OpisKolumny& o : kOpisyKolumn) k.push_back({std::string(o.nazwa), o.liczba});
    return k;
  }();
  return kolumny;
}

KomorkiPunktu Komorki(const WierszPunktu& w) {
#define PACZKI_KOMORKA(nazwa, typ, shipx, apaczka) JakoKomorka(w.nazwa),
  return {{PACZKI_KOLUMNY_PUNKTOW(PACZKI_KOMORKA)}};
#undef PACZKI_KOMORKA
}

TabelaPunktow::TabelaPunktow(const std::vector<WierszPunktu>& wiersze) {
  Zarezerwuj(wiersze.size());
  for (const WierszPunktu& w : wiersze) Dodaj(w);
}

void TabelaPunktow::Dodaj(const KomorkiPunktu& komorki, KolumnyCale cale) {
  std::size_t dlugosc = 0;
  for (const KomorkaWidok& cell : komorki.komorki)
    if (const auto* s = std::get_if<std::string_view>(&cell)) dlugosc += s->size();
  if (dlugosc > UINT32_MAX) throw std::length_error("Wiersz punktu jest za długi.");
  if (rozmiar_ - zajete_ < dlugosc) {
    const std::size_t rozmiar = std::max(kBlok, dlugosc);
    bloki_.push_back(std::make_unique_for_overwrite<char[]>(rozmiar));
    rozmiar_ = rozmiar;
    zajete_ = 0;
  }
  rekordy_.emplace_back();  // the one step that can still fail: nothing is changed before it
  Rekord& r = rekordy_.back();
  r.tekst = bloki_.empty() ? nullptr : bloki_.back().get() + zajete_;
  r.bezWartosci = 0;
  r.cale = cale;
  std::uint32_t koniec = 0;
  for (std::size_t k = 0; k < kKolumnyPunktow; ++k) {
    const KomorkaWidok& cell = komorki.komorki[k];
    if (kMaskaLiczb & (1u << k)) {
      const auto* i = std::get_if<std::int32_t>(&cell);
      r.liczby[kMiejsca[k]] = i ? *i : 0;
      if (!i) r.bezWartosci = static_cast<std::uint16_t>(r.bezWartosci | (1u << k));
      continue;
    }
    const auto* s = std::get_if<std::string_view>(&cell);
    if (s && !s->empty()) {
      std::memcpy(bloki_.back().get() + zajete_ + koniec, s->data(), s->size());
      koniec += static_cast<std::uint32_t>(s->size());
    }
    if (!s) r.bezWartosci = static_cast<std::uint16_t>(r.bezWartosci | (1u << k));
    r.konce[kMiejsca[k]] = koniec;
  }
  zajete_ += koniec;
}

void TabelaPunktow::UsunOstatni() noexcept {
  if (rekordy_.empty()) return;
  const Rekord& r = rekordy_.back();
  // The row's texts are the last ones of the last block.
  if (!bloki_.empty() && r.konce[kTeksty - 1] > 0)
    zajete_ = static_cast<std::size_t>(r.tekst - bloki_.back().get());
  rekordy_.pop_back();
}

void TabelaPunktow::Zarezerwuj(std::size_t wierszy) {
  rekordy_.reserve(rekordy_.size() + wierszy);
}

KomorkaWidok TabelaPunktow::Komorka(std::size_t wiersz, std::size_t kolumna) const {
  const Rekord& r = rekordy_[wiersz];
  if (kolumna >= kKolumnyPunktow || (r.bezWartosci & (1u << kolumna))) return std::monostate{};
  if (kMaskaLiczb & (1u << kolumna)) return r.liczby[kMiejsca[kolumna]];
  return Tekst(r, kMiejsca[kolumna]);
}

std::pair<std::string_view, std::string_view> TabelaPunktow::Klucz(std::size_t wiersz) const {
  const Rekord& r = rekordy_[wiersz];
  // A column without value holds an empty text, so it reads as "" here.
  return {Tekst(r, kMiejsca[Numer(Kolumna::KOD_PUNKTU)]), Tekst(r, kMiejsca[Numer(Kolumna::ULICA)])};
}

WierszPunktu TabelaPunktow::Wiersz(std::size_t wiersz) const {
  WierszPunktu w;
#define PACZKI_WARTOSC(nazwa, typ, shipx, apaczka) Wartosc(Komorka(wiersz, Kolumna::nazwa), w.nazwa);
  PACZKI_KOLUMNY_PUNKTOW(PACZKI_WARTOSC)
#undef PACZKI_WARTOSC
  return w;
}

}  // namespace paczki::points
