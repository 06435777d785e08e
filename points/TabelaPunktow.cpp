/*
 * Stores point rows compactly: the texts of a row lie end to end in a shared character block, and
 * a fixed-size record keeps its numbers, a mask of missing values and where each text ends. Dodaj
 * appends at the end and UsunOd takes rows back from the end, both moving the fill mark zajete_ of
 * the last block. CzytajKomorke and Klucz give views into the blocks, valid only while their row
 * stays in the table, whereas Wiersz copies the texts out.
 */
#include "points/TabelaPunktow.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <variant>

namespace paczki::points {
namespace {

using db::bcp::KomorkaLadunku;

// The columns that hold numbers (bit k: column k), and where a column's value lies in a record: its
// place among the numbers, or among the texts.
constexpr std::uint32_t kMaskaLiczb = [] {
  std::uint32_t maska = 0;
  for (std::size_t k = 0; k < kKolumnyPunktow; ++k)
    if (kOpisyKolumn[k].liczba) maska |= 1u << k;
  return maska;
}();
// Numbers and texts are counted separately: columns text, number, text would get the places 0, 0,
// 1.
constexpr std::array<std::size_t, kKolumnyPunktow> kMiejsca = [] {
  std::array<std::size_t, kKolumnyPunktow> miejsca{};
  std::size_t liczby = 0, teksty = 0;
  for (std::size_t k = 0; k < kKolumnyPunktow; ++k) miejsca[k] = kOpisyKolumn[k].liczba ? liczby++ : teksty++;
  return miejsca;
}();

// The cell only views the string, so the row must outlive its cells; an empty string stays a
// value, distinct from monostate.
KomorkaLadunku JakoKomorka(const std::optional<std::string>& s) {
  if (s) return std::string_view(*s);
  return std::monostate{};
}
KomorkaLadunku JakoKomorka(const std::optional<std::int32_t>& i) {
  if (i) return *i;
  return std::monostate{};
}

// A cell without a value leaves `out` as it was, so Wiersz starts from a fresh row.
void Wartosc(const KomorkaLadunku& cell, std::optional<std::string>& out) {
  if (const auto* s = std::get_if<std::string_view>(&cell)) out = std::string(*s);
}
void Wartosc(const KomorkaLadunku& cell, std::optional<std::int32_t>& out) {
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
  for (const KomorkaLadunku& cell : komorki.komorki)
    if (const auto* s = std::get_if<std::string_view>(&cell)) dlugosc += s->size();
  if (dlugosc > UINT32_MAX) throw std::length_error("Wiersz punktu jest za długi.");
  // Each step that can fail comes before anything is changed, or takes back its own. A row starts
  // within a block's first 256 KB, where its start's 18 bits reach.
  if (bloki_.empty() || bloki_.back().rozmiar - zajete_ < dlugosc || zajete_ >= kBlok) {
    if (bloki_.size() == kNajwiecejBlokow) throw std::length_error("Tabela punktów jest za duża.");
    // A text longer than a block gets a block of exactly its length; zajete_ then passes kBlok, so
    // the next row opens another.
    const std::size_t rozmiar = std::max(kBlok, dlugosc);
    bloki_.push_back({std::make_unique_for_overwrite<char[]>(rozmiar), rozmiar});
    zajete_ = 0;
  }
  const bool dlugi = dlugosc >= kDlugi;
  rekordy_.emplace_back();
  if (dlugi) {
    try {
      dlugie_.emplace_back();
    } catch (...) {
      rekordy_.pop_back();
      throw;
    }
  }
  Rekord& r = rekordy_.back();
  // Block index above, offset below: with 18 offset bits, block 2 and offset 5000 give 2 * 262144
  // + 5000 = 529288.
  r.poczatek = static_cast<std::uint32_t>(((bloki_.size() - 1) << kBityMiejsca) | zajete_);
  r.bezWartosci = 0;
  r.cale = cale;
  char* const tekst = bloki_.back().tekst.get() + zajete_;
  std::uint32_t koniec = 0;
  for (std::size_t k = 0; k < kKolumnyPunktow; ++k) {
    const KomorkaLadunku& cell = komorki.komorki[k];
    if (kMaskaLiczb & (1u << k)) {
      const auto* i = std::get_if<std::int32_t>(&cell);
      r.liczby[kMiejsca[k]] = i ? *i : 0;
      // The stored 0 is only a filler; this bit tells a missing number from a real 0.
      if (!i) r.bezWartosci = static_cast<std::uint16_t>(r.bezWartosci | (1u << k));
      continue;
    }
    const auto* s = std::get_if<std::string_view>(&cell);
    if (s && !s->empty()) {
      std::memcpy(tekst + koniec, s->data(), s->size());
      koniec += static_cast<std::uint32_t>(s->size());
    }
    // The end is written for a missing text too, because Tekst starts each text at the end of the
    // one before. Texts "AB", missing, "", "C" give the ends 2, 2, 2, 3, and only the bit tells
    // the missing one from the empty one.
    if (!s) r.bezWartosci = static_cast<std::uint16_t>(r.bezWartosci | (1u << k));
    if (dlugi)
      dlugie_.back()[kMiejsca[k]] = koniec;
    else
      r.konce[kMiejsca[k]] = static_cast<std::uint16_t>(koniec);
  }
  if (dlugi) {
    const auto indeks = static_cast<std::uint32_t>(dlugie_.size() - 1);
    // A long row keeps its ends in dlugie_, and its own 16-bit ends carry the index there in two
    // halves: 70000 is stored as 4464 and 1. The last end holds kDlugi as the mark, which a short
    // row cannot reach since its whole length is below it.
    r.konce[0] = static_cast<std::uint16_t>(indeks & 0xFFFF);
    r.konce[1] = static_cast<std::uint16_t>(indeks >> 16);
    r.konce[kTeksty - 1] = kDlugi;
  }
  zajete_ += koniec;
}

void TabelaPunktow::UsunOd(std::size_t wiersz) noexcept {
  if (wiersz >= rekordy_.size()) return;
  // Rows take their room in order, so the first row taken back starts where the room is given back:
  // the blocks after its own go, and the long rows' ends from the first long row taken back.
  const Rekord& pierwszy = rekordy_[wiersz];
  bloki_.resize((pierwszy.poczatek >> kBityMiejsca) + 1);
  zajete_ = pierwszy.poczatek & (kBlok - 1);
  // Long rows enter dlugie_ in row order, so the index of the first one removed is the number of
  // entries to keep. The records must still be there for this, hence they are cut last.
  for (std::size_t i = wiersz; i < rekordy_.size(); ++i)
    if (rekordy_[i].konce[kTeksty - 1] == kDlugi) {
      dlugie_.resize(rekordy_[i].konce[0] | (std::size_t{rekordy_[i].konce[1]} << 16));
      break;
    }
  rekordy_.resize(wiersz);
}

void TabelaPunktow::Zarezerwuj(std::size_t wierszy) {
  rekordy_.reserve(rekordy_.size() + wierszy);
}

// `t` is a place among the texts, taken from kMiejsca, not a column number.
std::string_view TabelaPunktow::Tekst(const Rekord& r, std::size_t t) const {
  const char* tekst = bloki_[r.poczatek >> kBityMiejsca].tekst.get() + (r.poczatek & (kBlok - 1));
  if (r.konce[kTeksty - 1] == kDlugi) {
    const auto& konce = dlugie_[r.konce[0] | (std::size_t{r.konce[1]} << 16)];
    const std::uint32_t poczatek = t == 0 ? 0 : konce[t - 1];
    return {tekst + poczatek, konce[t] - poczatek};
  }
  const std::uint16_t poczatek = t == 0 ? 0 : r.konce[t - 1];
  return {tekst + poczatek, static_cast<std::size_t>(r.konce[t] - poczatek)};
}

KomorkaLadunku TabelaPunktow::CzytajKomorke(std::size_t wiersz, std::size_t kolumna) const {
  const Rekord& r = rekordy_[wiersz];
  // The column bound is tested before the shift uses it, and the missing bit before the number,
  // which would otherwise read as 0. The row index is not checked.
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
#define PACZKI_WARTOSC(nazwa, typ, shipx, apaczka) Wartosc(CzytajKomorke(wiersz, Kolumna::nazwa), w.nazwa);
  PACZKI_KOLUMNY_PUNKTOW(PACZKI_WARTOSC)
#undef PACZKI_WARTOSC
  return w;
}

}  // namespace paczki::points
