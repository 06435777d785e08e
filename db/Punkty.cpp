/*
 * Packs an operator's points into a compact in-memory table and swaps them for the operator's rows
 * in the database. A row arrives as plain values, becomes sixteen cells that only view those
 * values, and is copied into a fixed record plus a shared block of text. For the load, a small
 * adapter hands the stored cells to the bulk copy without building the rows again. The column
 * list, the cell conversion, the record layout and the read-back all depend on one column order,
 * so a change to it must be made in each. The functions that report failure by 0 or false wrap
 * work that throws.
 */
#include "db/Punkty.h"

#include "db/KopiaHurtowaSterownika.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace paczki::db {
namespace {

// The operator code goes as a parameter, never into the text.
void Usun(odbc::Connection& c, const std::string& kodOperatora) {
  // The time-out is 1200 seconds, so the delete may run for twenty minutes, independently of the
  // connection string's Command Timeout.
  odbc::Statement st(c, kCzasUsunieciaPunktow);
  st.Execute("delete from auk_paczkomaty where kod_operatora = @kod_operatora",
             {odbc::Param::VarChar("@kod_operatora", 30, kodOperatora)});
  // The delete has to be finished before the connection is used again: without MARS, a SQL Server
  // connection serves one active result at a time, and the bulk load follows on this same one.
  st.Drain();
}

// The cell points into the optional's own string, so the row must outlive it. An empty string
// stays a text and does not become a NULL.
bcp::KomorkaWidok Cell(const std::optional<std::string>& s) {
  if (s) return std::string_view(*s);
  return std::monostate{};
}
bcp::KomorkaWidok Cell(const std::optional<std::int32_t>& i) {
  if (i) return *i;
  return std::monostate{};
}

// The columns that hold numbers; the fourteen others hold texts, in the same order in a record.
constexpr std::size_t kId = 0, kTypyPlatnosci = 14;
// Skips the two number columns: column 1 is text 0, column 13 is text 12 and column 15 is text 13.
// It must not be called for columns 0 and 14; 0 would wrap round and 14 would give 12, the text of
// column 13.
constexpr std::size_t NumerTekstu(std::size_t kolumna) {
  return kolumna < kTypyPlatnosci ? kolumna - 1 : kolumna - 2;
}

// Texts are kept in blocks of this size, a longer row's in a block of its own.
constexpr std::size_t kBlok = 256 * 1024;

// The caller's rows as the load reads them, in place.
class WierszePunktow final : public bcp::ZrodloWierszy {
 public:
  // Keeps a reference only, so the table must outlive the adapter and stay unchanged while the
  // load reads it.
  explicit WierszePunktow(const TabelaPunktow& wiersze) : wiersze_(wiersze) {}
  std::size_t LiczbaWierszy() const override { return wiersze_.size(); }
  bcp::KomorkaWidok Komorka(std::size_t wiersz, std::size_t kolumna) const override {
    return wiersze_.Komorka(wiersz, kolumna);
  }

 private:
  const TabelaPunktow& wiersze_;
};

}  // namespace

// Built once, on first use, and valid until the program ends. The flag is true for the two integer
// columns, which have to stand at kId and kTypyPlatnosci, and the number of entries has to equal
// kKolumnyPunktow.
const std::vector<bcp::Kolumna>& KolumnyPunktow() {
  static const std::vector<bcp::Kolumna> k = {
      {"ID_PACZKOMATU", true},     {"KOD_PUNKTU", false},       {"TYP", false},
      {"KOD_POCZTOWY", false},     {"WOJEWODZTWO", false},      {"ULICA", false},
      {"NR_BUDYNKU", false},       {"MIEJSCOWOSC", false},      {"DOSTEPNE_POBRANIE", false},
      {"STATUS", false},           {"OPIS_LOKALIZACJI", false}, {"OPIS_LOKALIZACJI2", false},
      {"GODZINY_OTWARCIA", false}, {"PLATNOSC_OPIS", false},    {"TYPY_PLATNOSCI", true},
      {"KOD_OPERATORA", false},
  };
  return k;
}

// The order must match KolumnyPunktow. The compiler does not help with a forgotten column, since
// std::array accepts too few initialisers and fills the rest with default cells.
KomorkiPunktu Komorki(const WierszPunktu& w) {
  return {Cell(w.ID_PACZKOMATU),    Cell(w.KOD_PUNKTU),       Cell(w.TYP),
          Cell(w.KOD_POCZTOWY),     Cell(w.WOJEWODZTWO),      Cell(w.ULICA),
          Cell(w.NR_BUDYNKU),       Cell(w.MIEJSCOWOSC),      Cell(w.DOSTEPNE_POBRANIE),
          Cell(w.STATUS),           Cell(w.OPIS_LOKALIZACJI), Cell(w.OPIS_LOKALIZACJI2),
          Cell(w.GODZINY_OTWARCIA), Cell(w.PLATNOSC_OPIS),    Cell(w.TYPY_PLATNOSCI),
          Cell(w.KOD_OPERATORA)};
}

// Copies every text, so the result stays valid after `w` is gone, unlike the cells from Komorki.
bcp::Wiersz DoKopii(const WierszPunktu& w) {
  bcp::Wiersz out;
  for (const bcp::KomorkaWidok& cell : Komorki(w)) {
    if (const auto* s = std::get_if<std::string_view>(&cell))
      out.emplace_back(std::string(*s));
    else if (const auto* i = std::get_if<std::int32_t>(&cell))
      out.emplace_back(*i);
    else
      out.emplace_back(std::monostate{});
  }
  return out;
}

TabelaPunktow::TabelaPunktow(const std::vector<WierszPunktu>& wiersze) {
  Zarezerwuj(wiersze.size());
  for (const WierszPunktu& w : wiersze) Dodaj(w);
}

// Measures the row's texts first, then makes room for them, and only then adds the record and
// copies, so the copying loop needs no checks of space.
void TabelaPunktow::Dodaj(const KomorkiPunktu& komorki) {
  std::size_t dlugosc = 0;
  for (const bcp::KomorkaWidok& cell : komorki)
    if (const auto* s = std::get_if<std::string_view>(&cell)) dlugosc += s->size();
  // The ends in a record are 32-bit offsets, so one row's texts may not exceed 4,294,967,295 bytes
  // together.
  if (dlugosc > UINT32_MAX) throw std::length_error("Wiersz punktu jest za długi.");
  // A row's texts are never split, because all its ends count from one pointer. With 262,000 of
  // 262,144 bytes used, a row of 200 bytes does not fit the 144 left and opens a new block,
  // leaving those bytes unused; a row of 300,000 bytes gets a block of exactly that size.
  if (rozmiar_ - zajete_ < dlugosc) {
    const std::size_t rozmiar = std::max(kBlok, dlugosc);
    // The block is added before the two counters change, so a failed allocation leaves them
    // describing the old block. When the vector grows it moves only the pointers; the text stays
    // where it is, and so do the records' pointers into it.
    bloki_.push_back(std::make_unique_for_overwrite<char[]>(rozmiar));
    rozmiar_ = rozmiar;
    zajete_ = 0;
  }
  rekordy_.emplace_back();  // the one step that can still fail: nothing is changed before it
  Rekord& r = rekordy_.back();
  // With no block yet, every text so far has been empty or absent, and a null start with zero
  // lengths is still a valid empty view.
  r.tekst = bloki_.empty() ? nullptr : bloki_.back().get() + zajete_;
  // Sixteen columns use all sixteen bits; another column would need a wider type.
  r.bezWartosci = 0;
  std::uint32_t koniec = 0;
  for (std::size_t k = 0; k < kKolumnyPunktow; ++k) {
    const bcp::KomorkaWidok& cell = komorki[k];
    if (k == kId || k == kTypyPlatnosci) {
      const auto* i = std::get_if<std::int32_t>(&cell);
      // An absent number is stored as 0, and only its bit tells it from a real 0.
      r.liczby[k == kId ? 0 : 1] = i ? *i : 0;
      if (!i) r.bezWartosci = static_cast<std::uint16_t>(r.bezWartosci | (1u << k));
      continue;
    }
    const auto* s = std::get_if<std::string_view>(&cell);
    // Empty texts must skip the copy: there may be no block at all, and back() on an empty vector
    // is undefined.
    if (s && !s->empty()) {
      std::memcpy(bloki_.back().get() + zajete_ + koniec, s->data(), s->size());
      koniec += static_cast<std::uint32_t>(s->size());
    }
    if (!s) r.bezWartosci = static_cast<std::uint16_t>(r.bezWartosci | (1u << k));
    // The end is written for absent texts too, because the next text starts there. "AB", no value,
    // "C" in columns 1 to 3 give the ends 2, 2, 3 and set bit 2.
    r.konce[NumerTekstu(k)] = koniec;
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

// `wiersz` must be below size(); it is not checked. A column out of range reads as NULL, and that
// test has to come before the shift, which is undefined for counts of 32 and more. A returned text
// is a view into the table's block.
bcp::KomorkaWidok TabelaPunktow::Komorka(std::size_t wiersz, std::size_t kolumna) const {
  const Rekord& r = rekordy_[wiersz];
  if (kolumna >= kKolumnyPunktow || (r.bezWartosci & (1u << kolumna))) return std::monostate{};
  if (kolumna == kId) return r.liczby[0];
  if (kolumna == kTypyPlatnosci) return r.liczby[1];
  return Tekst(r, NumerTekstu(kolumna));
}

std::pair<std::string_view, std::string_view> TabelaPunktow::Klucz(std::size_t wiersz) const {
  const Rekord& r = rekordy_[wiersz];
  // A column without value holds an empty text, so it reads as "" here.
  return {Tekst(r, NumerTekstu(1)), Tekst(r, NumerTekstu(5))};
}

WierszPunktu TabelaPunktow::Wiersz(std::size_t wiersz) const {
  // The text members in column order without the two numbers, so that an entry's index equals
  // NumerTekstu of its column.
  std::optional<std::string> WierszPunktu::*const teksty[] = {&WierszPunktu::KOD_PUNKTU,
                                                              &WierszPunktu::TYP,
                                                              &WierszPunktu::KOD_POCZTOWY,
                                                              &WierszPunktu::WOJEWODZTWO,
                                                              &WierszPunktu::ULICA,
                                                              &WierszPunktu::NR_BUDYNKU,
                                                              &WierszPunktu::MIEJSCOWOSC,
                                                              &WierszPunktu::DOSTEPNE_POBRANIE,
                                                              &WierszPunktu::STATUS,
                                                              &WierszPunktu::OPIS_LOKALIZACJI,
                                                              &WierszPunktu::OPIS_LOKALIZACJI2,
                                                              &WierszPunktu::GODZINY_OTWARCIA,
                                                              &WierszPunktu::PLATNOSC_OPIS,
                                                              &WierszPunktu::KOD_OPERATORA};
  WierszPunktu w;
  std::size_t t = 0;
  for (std::size_t k = 0; k < kKolumnyPunktow; ++k) {
    const bcp::KomorkaWidok cell = Komorka(wiersz, k);
    const auto* i = std::get_if<std::int32_t>(&cell);
    if (k == kId) {
      if (i) w.ID_PACZKOMATU = *i;
    } else if (k == kTypyPlatnosci) {
      if (i) w.TYPY_PLATNOSCI = *i;
    } else {
      if (const auto* s = std::get_if<std::string_view>(&cell)) w.*teksty[t] = std::string(*s);
      // Advances for an absent text as well; otherwise each later text would land one member too
      // early.
      ++t;
    }
  }
  return w;
}

std::int32_t ZastapPunktyOperatoraLubWyjatek(PolaczeniaWywolania& polaczenia, const std::string& kodOperatora,
                                             const TabelaPunktow& wiersze) {
  // Returns before connecting, so an empty list costs no login and leaves the operator's present
  // points alone.
  if (wiersze.empty()) return 0;
  // Bulk copy has to be asked for here, because ODBC takes that setting before the connection is
  // opened.
  const Polaczenie c = polaczenia.Polacz(/*bulkCopy=*/true);
  const bcp::FunkcjeKopiiHurtowej funkcje = bcp::FunkcjeKopiiSterownika(*c, c.RodzajSterownika());

  // Declared after `c` and so destroyed before it: when the delete or the load throws, the
  // transaction ends while its connection still exists.
  odbc::Transaction t(*c);
  Usun(*c, kodOperatora);
  // The adapter is a temporary that lives until this full expression ends, which covers the whole
  // load.
  const std::int64_t zaladowane = bcp::Zaladuj(*c, funkcje, kTabelaPunktow, KolumnyPunktow(),
                                               WierszePunktow(wiersze), polaczenia.DomyslnyCzasPolecenia());
  t.Commit();
  return static_cast<std::int32_t>(zaladowane);
}

// 0 stands for an empty list as well as for a failure; a caller that must tell them apart needs
// the throwing version.
std::int32_t ZastapPunktyOperatora(PolaczeniaWywolania& polaczenia, const std::string& kodOperatora,
                                   const TabelaPunktow& wiersze) noexcept {
  try {
    return ZastapPunktyOperatoraLubWyjatek(polaczenia, kodOperatora, wiersze);
  } catch (...) {
    return 0;
  }
}

bool UsunPunktyOperatora(PolaczeniaWywolania& polaczenia, const std::string& kodOperatora) noexcept {
  try {
    const Polaczenie c = polaczenia.Polacz();
    Usun(*c, kodOperatora);
    return true;
  } catch (...) {
    return false;
  }
}

std::int32_t ZastapPunktyOperatoraLubWyjatek(const std::string& connectionString,
                                             const std::string& kodOperatora, const TabelaPunktow& wiersze) {
  // Lives for this call only, so the string is parsed and the driver chosen anew each time; a
  // caller with several operations does better to share one PolaczeniaWywolania.
  PolaczeniaWywolania polaczenia(connectionString);
  return ZastapPunktyOperatoraLubWyjatek(polaczenia, kodOperatora, wiersze);
}

std::int32_t ZastapPunktyOperatora(const std::string& connectionString, const std::string& kodOperatora,
                                   const TabelaPunktow& wiersze) noexcept {
  // The inner function catches its own failures, but the object before it is built outside that
  // protection; an exception leaving a noexcept function would end the program.
  try {
    PolaczeniaWywolania polaczenia(connectionString);
    return ZastapPunktyOperatora(polaczenia, kodOperatora, wiersze);
  } catch (...) {
    return 0;
  }
}

bool UsunPunktyOperatora(const std::string& connectionString, const std::string& kodOperatora) noexcept {
  try {
    PolaczeniaWywolania polaczenia(connectionString);
    return UsunPunktyOperatora(polaczenia, kodOperatora);
  } catch (...) {
    return false;
  }
}

}  // namespace paczki::db
