#pragma once
// The points table in the layout of dbo.AUK_PACZKOMATY: its sixteen columns, named here once with
// how each row builder takes their texts, and its rows, kept compactly in the order they were added.
// The row builders (JsonParser), the load (ZaladunekPunktow.h), the fuzz targets and the tests all
// take the columns from here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/KopiaHurtowa.h"

namespace paczki::points {

// How a row builder takes the text of a column, before the load fits it to the destination column
// (db::bcp::Dopasowanie: the width and code page the host's table defines).
struct RegulaTekstu {
  enum class Rodzaj : std::uint8_t {
    Dopasowanie,  // taken as it is; only the load's fit cuts it (a description, a town)
    Przyciecie,   // cut to `jednostek` UTF-16 units between whole characters; the fit may cut more
    Caly,         // taken whole, and it names the point: it must fit its column whole, or the row is
                  // left out of the load, since a cut code names another point or none
  };
  Rodzaj rodzaj = Rodzaj::Dopasowanie;
  std::size_t jednostek = SIZE_MAX;
};
inline constexpr RegulaTekstu kDopasowanie{};
inline constexpr RegulaTekstu kCaly{RegulaTekstu::Rodzaj::Caly};
constexpr RegulaTekstu Przytnij(std::size_t jednostek) {
  return {RegulaTekstu::Rodzaj::Przyciecie, jednostek};
}

// The columns in the table's order, which is also dbo.AUK_PACZKOMATY's, each once:
//   KOLUMNA(name, type of its values, the ShipX row's rule, the apaczka row's rule)
// The name is also the destination column's. Every column accepts NULL; a number has no rule. The
// apaczka rows take their type and building number whole: with the code they tell its points apart.
#define PACZKI_KOLUMNY_PUNKTOW(KOLUMNA)                                \
  KOLUMNA(ID_PACZKOMATU, std::int32_t, kDopasowanie, kDopasowanie)     \
  KOLUMNA(KOD_PUNKTU, std::string, kCaly, kCaly)                       \
  KOLUMNA(TYP, std::string, Przytnij(50), kCaly)                       \
  KOLUMNA(KOD_POCZTOWY, std::string, kDopasowanie, kDopasowanie)       \
  KOLUMNA(WOJEWODZTWO, std::string, kDopasowanie, kDopasowanie)        \
  KOLUMNA(ULICA, std::string, Przytnij(100), Przytnij(100))            \
  KOLUMNA(NR_BUDYNKU, std::string, Przytnij(40), kCaly)                \
  KOLUMNA(MIEJSCOWOSC, std::string, Przytnij(50), Przytnij(50))        \
  KOLUMNA(DOSTEPNE_POBRANIE, std::string, Przytnij(5), kDopasowanie)   \
  KOLUMNA(STATUS, std::string, Przytnij(50), kDopasowanie)             \
  KOLUMNA(OPIS_LOKALIZACJI, std::string, Przytnij(300), kDopasowanie)  \
  KOLUMNA(OPIS_LOKALIZACJI2, std::string, Przytnij(300), kDopasowanie) \
  KOLUMNA(GODZINY_OTWARCIA, std::string, Przytnij(50), kDopasowanie)   \
  KOLUMNA(PLATNOSC_OPIS, std::string, Przytnij(300), kDopasowanie)     \
  KOLUMNA(TYPY_PLATNOSCI, std::int32_t, kDopasowanie, kDopasowanie)    \
  KOLUMNA(KOD_OPERATORA, std::string, kDopasowanie, kDopasowanie)

enum class Kolumna : std::uint8_t {
#define PACZKI_NAZWA_KOLUMNY(nazwa, typ, shipx, apaczka) nazwa,
  PACZKI_KOLUMNY_PUNKTOW(PACZKI_NAZWA_KOLUMNY)
#undef PACZKI_NAZWA_KOLUMNY
};
constexpr std::size_t Numer(Kolumna k) {
  return static_cast<std::size_t>(k);
}

// The two row builders, whose rules differ.
enum class ZrodloWiersza : std::uint8_t { ShipX, Apaczka };

struct OpisKolumny {
  std::string_view nazwa;
  bool liczba;  // int32, else text
  RegulaTekstu shipx;
  RegulaTekstu apaczka;
  constexpr const RegulaTekstu& Regula(ZrodloWiersza z) const {
    return z == ZrodloWiersza::ShipX ? shipx : apaczka;
  }
};
inline constexpr OpisKolumny kOpisyKolumn[] = {
#define PACZKI_OPIS_KOLUMNY(nazwa, typ, shipx, apaczka) \
  {#nazwa, std::is_same_v<typ, std::int32_t>, shipx, apaczka},
    PACZKI_KOLUMNY_PUNKTOW(PACZKI_OPIS_KOLUMNY)
#undef PACZKI_OPIS_KOLUMNY
};
inline constexpr std::size_t kKolumnyPunktow = std::size(kOpisyKolumn);
static_assert(kKolumnyPunktow == 16);
constexpr const OpisKolumny& Opis(Kolumna k) {
  return kOpisyKolumn[Numer(k)];
}
constexpr const OpisKolumny& Opis(std::size_t kolumna) {
  return kOpisyKolumn[kolumna];
}

// The columns of a row whose texts must be loaded whole (bit k: column k): those whose rule is kCaly.
using KolumnyCale = std::uint16_t;
inline constexpr std::array<KolumnyCale, 2> kKolumnyCale = [] {
  std::array<KolumnyCale, 2> cale{};
  for (const ZrodloWiersza z : {ZrodloWiersza::ShipX, ZrodloWiersza::Apaczka})
    for (std::size_t k = 0; k < kKolumnyPunktow; ++k)
      if (kOpisyKolumn[k].Regula(z).rodzaj == RegulaTekstu::Rodzaj::Caly)
        cale[static_cast<std::size_t>(z)] =
            static_cast<KolumnyCale>(cale[static_cast<std::size_t>(z)] | (1u << k));
  return cale;
}();
constexpr KolumnyCale CaleKolumny(ZrodloWiersza z) {
  return kKolumnyCale[static_cast<std::size_t>(z)];
}

// The columns as the bulk load maps them, each onto the destination column of the same name.
const std::vector<db::bcp::Kolumna>& KolumnyLadunku();

// One row as plain values, each column a member of its name; nothing is a NULL. The form rows are
// handed in and read back in where a reader wants the values (TabelaPunktow keeps them compactly).
struct WierszPunktu {
#define PACZKI_POLE_WIERSZA(nazwa, typ, shipx, apaczka) std::optional<typ> nazwa;
  PACZKI_KOLUMNY_PUNKTOW(PACZKI_POLE_WIERSZA)
#undef PACZKI_POLE_WIERSZA
};

// The cells of a row in the columns' order, each a NULL, an int32 or a text that must outlive them.
struct KomorkiPunktu {
  std::array<db::bcp::KomorkaLadunku, kKolumnyPunktow> komorki{};
  db::bcp::KomorkaLadunku& operator[](Kolumna k) { return komorki[Numer(k)]; }
  const db::bcp::KomorkaLadunku& operator[](Kolumna k) const { return komorki[Numer(k)]; }
};
KomorkiPunktu Komorki(const WierszPunktu& w);

// The rows of the points table, in their order, kept compactly: each row a fixed record of 44 bytes
// (where its texts start, where each ends, its two numbers, which columns have no value, which are
// loaded whole) and its fourteen texts one after another in blocks of text that only grow, so a table
// of 100,000 rows never copies a text once it is in. A record counts its texts' ends in 16 bits; the
// rare row whose texts pass 64 KB keeps its ends apart, in 32 bits.
class TabelaPunktow {
 public:
  TabelaPunktow() = default;
  explicit TabelaPunktow(const std::vector<WierszPunktu>& wiersze);
  TabelaPunktow(TabelaPunktow&&) noexcept = default;
  TabelaPunktow& operator=(TabelaPunktow&&) noexcept = default;

  std::size_t size() const { return rekordy_.size(); }
  bool empty() const { return rekordy_.empty(); }

  // Appends a row whose texts in the columns `cale` must be loaded whole; its texts are copied into
  // the table. Nothing changes when it throws (std::bad_alloc; std::length_error for a row of more
  // than 4 GB of text or a table of more than 4 GB in blocks).
  void Dodaj(const KomorkiPunktu& komorki, KolumnyCale cale = CaleKolumny(ZrodloWiersza::ShipX));
  void Dodaj(const WierszPunktu& w, KolumnyCale cale = CaleKolumny(ZrodloWiersza::ShipX)) {
    Dodaj(Komorki(w), cale);
  }
  // Takes back the rows from `wiersz` on, and the room of their texts; rows before it stay as they are.
  void UsunOd(std::size_t wiersz) noexcept;
  void UsunOstatni() noexcept {
    if (!rekordy_.empty()) UsunOd(rekordy_.size() - 1);
  }
  // Room for `wierszy` more rows' records; std::bad_alloc when it cannot be had.
  void Zarezerwuj(std::size_t wierszy);

  // Column `kolumna` (in the columns' order) of row `wiersz`, a text lying in the table.
  db::bcp::KomorkaLadunku CzytajKomorke(std::size_t wiersz, std::size_t kolumna) const;
  db::bcp::KomorkaLadunku CzytajKomorke(std::size_t wiersz, Kolumna kolumna) const {
    return CzytajKomorke(wiersz, Numer(kolumna));
  }
  // KOD_PUNKTU and ULICA of a row, a column without value as "": the duplicate rule's key.
  std::pair<std::string_view, std::string_view> Klucz(std::size_t wiersz) const;
  // A row as plain values.
  WierszPunktu Wiersz(std::size_t wiersz) const;
  // The columns of a row that must be loaded whole.
  KolumnyCale Cale(std::size_t wiersz) const { return rekordy_[wiersz].cale; }

 private:
  static constexpr std::size_t kLiczby = [] {
    std::size_t n = 0;
    for (const OpisKolumny& o : kOpisyKolumn) n += o.liczba ? 1 : 0;
    return n;
  }();
  static constexpr std::size_t kTeksty = kKolumnyPunktow - kLiczby;
  // Blocks of 256 KB (a row longer than that has a block of its own size): a row's start is its
  // block's number and its place there in 32 bits, 14 bits and 18.
  static constexpr unsigned kBityMiejsca = 18;
  static constexpr std::size_t kBlok = std::size_t{1} << kBityMiejsca;
  static constexpr std::size_t kNajwiecejBlokow = std::size_t{1} << (32 - kBityMiejsca);
  // The last end of a row whose ends are kept in dlugie_ (its first two ends hold their index there).
  static constexpr std::uint16_t kDlugi = UINT16_MAX;
  struct Rekord {
    std::uint32_t poczatek;        // block << kBityMiejsca | the place of the row's first text in it
    std::uint16_t konce[kTeksty];  // where each text ends, counted from the first
    std::int32_t liczby[kLiczby];  // the numbers, in the columns' order
    std::uint16_t bezWartosci;     // bit k: column k has no value
    KolumnyCale cale;
  };
  static_assert(kKolumnyPunktow <= 16, "bezWartosci and cale hold a bit a column");
  static_assert(kTeksty >= 2, "a long row's index takes two ends");
  static_assert(sizeof(Rekord) == 44, "a record's size in both builds");
  struct Blok {
    std::unique_ptr<char[]> tekst;
    std::size_t rozmiar;
  };
  std::string_view Tekst(const Rekord& r, std::size_t t) const;

  std::vector<Rekord> rekordy_;
  std::vector<std::array<std::uint32_t, kTeksty>> dlugie_;  // the ends of the long rows, in their order
  // The blocks of text; texts are written at the end of the last one.
  std::vector<Blok> bloki_;
  std::size_t zajete_ = 0;  // bytes used of the last block
};

}  // namespace paczki::points
