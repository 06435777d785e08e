#include "db/Punkty.h"

#include "db/KopiaHurtowaSterownika.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <stdexcept>

#include "common/text.h"
#include "db/IndeksPunktow.h"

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

std::string_view TekstKomorki(const bcp::KomorkaWidok& cell) {
  const auto* s = std::get_if<std::string_view>(&cell);
  return s ? *s : std::string_view();
}

// The rows of the table a load sends, in their order: each row whose texts that name its point fit
// their columns whole, and of those the first of each (KOD_PUNKTU, ULICA) as the columns store them.
// The row builders kept the first of each pair as they built it; the fit can make more pairs equal
// (a street cut shorter by a narrower column, a letter the code page lacks), so the rule runs again
// on the stored texts whenever the fit changes a key.
class Wybor {
 public:
  Wybor(const TabelaPunktow& wiersze, const std::vector<bcp::Dopasowanie>& dopasowania) {
    const std::size_t n = wiersze.size();
    bool zmienione = false;
    wiersze_.reserve(n);
    for (std::size_t r = 0; r < n; ++r) {
      if (Pomin(wiersze, dopasowania, r)) continue;
      const std::string_view kod = TekstKomorki(wiersze.Komorka(r, kKodPunktu));
      const std::string_view ulica = TekstKomorki(wiersze.Komorka(r, kUlica));
      zmienione = zmienione || !bcp::BezZmian(kod, dopasowania[kKodPunktu]) ||
                  !bcp::BezZmian(ulica, dopasowania[kUlica]);
      wiersze_.push_back(static_cast<std::uint32_t>(r));
    }
    if (zmienione) ZostawPierwsze(wiersze, dopasowania);
  }

  const std::vector<std::uint32_t>& Wiersze() const { return wiersze_; }
  std::vector<PominietyWiersz>& Pominiete() { return pominiete_; }

 private:
  // Whether a text of the row that names its point does not fit whole; told in pominiete_.
  bool Pomin(const TabelaPunktow& wiersze, const std::vector<bcp::Dopasowanie>& dopasowania, std::size_t r) {
    const KolumnyCale cale = wiersze.Cale(r);
    for (std::size_t k = 0; k < kKolumnyPunktow; ++k) {
      if (!(cale & (1u << k))) continue;
      const std::string_view tekst = TekstKomorki(wiersze.Komorka(r, k));
      if (bcp::MiesciSie(tekst, dopasowania[k])) continue;
      pominiete_.push_back({r, std::string(TekstKomorki(wiersze.Komorka(r, kKodPunktu))),
                            "Tekst kolumny " + KolumnyPunktow()[k].nazwa + " ma " +
                                std::to_string(text::Utf16Length(tekst)) + " znaków, a kolumna mieści " +
                                std::to_string(dopasowania[k].jednostek) + "."});
      return true;
    }
    return false;
  }

  // The keys as stored: the table's own texts where the fit keeps them, fitted copies elsewhere.
  struct Klucze {
    const std::vector<IndeksPunktow::Klucz>& klucze;
    IndeksPunktow::Klucz Klucz(std::uint32_t i) const { return klucze[i]; }
  };
  void ZostawPierwsze(const TabelaPunktow& wiersze, const std::vector<bcp::Dopasowanie>& dopasowania) {
    std::deque<std::string> dopasowane;  // stays where it is as it grows
    const auto zapisany = [&](std::size_t r, std::size_t k) {
      const std::string_view s = TekstKomorki(wiersze.Komorka(r, k));
      if (bcp::BezZmian(s, dopasowania[k])) return s;
      return std::string_view(dopasowane.emplace_back(bcp::Dopasowany(s, dopasowania[k])));
    };
    std::vector<IndeksPunktow::Klucz> klucze;
    klucze.reserve(wiersze_.size());
    for (const std::uint32_t r : wiersze_) klucze.emplace_back(zapisany(r, kKodPunktu), zapisany(r, kUlica));
    IndeksPunktow indeks;
    std::size_t zostaje = 0;
    for (std::uint32_t i = 0; i < wiersze_.size(); ++i)
      if (indeks.DodajJesliPierwszy(Klucze{klucze}, i)) wiersze_[zostaje++] = wiersze_[i];
    wiersze_.resize(zostaje);
  }

  std::vector<std::uint32_t> wiersze_;
  std::vector<PominietyWiersz> pominiete_;
};

// The chosen rows of the table as the load reads them, in place.
class WierszePunktow final : public bcp::ZrodloWierszy {
 public:
  WierszePunktow(const TabelaPunktow& wiersze, const std::vector<std::uint32_t>& wybrane)
      : wiersze_(wiersze), wybrane_(wybrane) {}
  std::size_t LiczbaWierszy() const override { return wybrane_.size(); }
  bcp::KomorkaWidok Komorka(std::size_t wiersz, std::size_t kolumna) const override {
    return wiersze_.Komorka(wybrane_[wiersz], kolumna);
  }

 private:
  const TabelaPunktow& wiersze_;
  const std::vector<std::uint32_t>& wybrane_;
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

void TabelaPunktow::Dodaj(const KomorkiPunktu& komorki, KolumnyCale cale) {
  std::size_t dlugosc = 0;
  for (const bcp::KomorkaWidok& cell : komorki)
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
    const bcp::KomorkaWidok& cell = komorki[k];
    if (k == kId || k == kTypyPlatnosci) {
      const auto* i = std::get_if<std::int32_t>(&cell);
      r.liczby[k == kId ? 0 : 1] = i ? *i : 0;
      if (!i) r.bezWartosci = static_cast<std::uint16_t>(r.bezWartosci | (1u << k));
      continue;
    }
    const auto* s = std::get_if<std::string_view>(&cell);
    if (s && !s->empty()) {
      std::memcpy(bloki_.back().get() + zajete_ + koniec, s->data(), s->size());
      koniec += static_cast<std::uint32_t>(s->size());
    }
    if (!s) r.bezWartosci = static_cast<std::uint16_t>(r.bezWartosci | (1u << k));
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

WynikZaladunku ZaladujPunktyOperatora(PolaczeniaWywolania& polaczenia, const std::string& kodOperatora,
                                      const TabelaPunktow& wiersze) {
  WynikZaladunku wynik;
  if (wiersze.empty()) return wynik;
  const Polaczenie c = polaczenia.Polacz(/*bulkCopy=*/true);
  const bcp::FunkcjeKopiiHurtowej funkcje = bcp::FunkcjeKopiiSterownika(*c, c.RodzajSterownika());

  odbc::Transaction t(*c);
  Usun(*c, kodOperatora);
  // The destination is learnt after the delete: its statements carry the load's time-out to the bcp
  // steps that follow, where the delete's own is far longer.
  const bcp::Cel cel =
      bcp::PoznajCel(*c, kTabelaPunktow, KolumnyPunktow(), polaczenia.DomyslnyCzasPolecenia());
  Wybor wybor(wiersze, cel.dopasowania);
  wynik.pominiete = std::move(wybor.Pominiete());
  // Nothing to load: the delete is rolled back with the transaction, as if the table were empty.
  if (wybor.Wiersze().empty()) return wynik;
  const std::int64_t zaladowane = bcp::Zaladuj(*c, funkcje, kTabelaPunktow, KolumnyPunktow(), cel,
                                               WierszePunktow(wiersze, wybor.Wiersze()));
  t.Commit();
  wynik.zaladowane = static_cast<std::int32_t>(zaladowane);
  return wynik;
}

std::int32_t ZastapPunktyOperatoraLubWyjatek(PolaczeniaWywolania& polaczenia, const std::string& kodOperatora,
                                             const TabelaPunktow& wiersze) {
  return ZaladujPunktyOperatora(polaczenia, kodOperatora, wiersze).zaladowane;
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
