#pragma once
// Replacing one operator's rows of dbo.AUK_PACZKOMATY: a delete of the operator's points and one
// bulk load of the new ones, in one transaction on one connection, so that a load that fails
// leaves the previous points in place.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/KopiaHurtowa.h"
#include "db/Polaczenie.h"

namespace paczki::db {

// One row of the points table as plain values, the columns in the table's order; nothing is a
// NULL. The form rows are built in and read back in (TabelaPunktow keeps them compactly).
struct WierszPunktu {
  std::optional<std::int32_t> ID_PACZKOMATU;
  std::optional<std::string> KOD_PUNKTU;
  std::optional<std::string> TYP;
  std::optional<std::string> KOD_POCZTOWY;
  std::optional<std::string> WOJEWODZTWO;
  std::optional<std::string> ULICA;
  std::optional<std::string> NR_BUDYNKU;
  std::optional<std::string> MIEJSCOWOSC;
  std::optional<std::string> DOSTEPNE_POBRANIE;
  std::optional<std::string> STATUS;
  std::optional<std::string> OPIS_LOKALIZACJI;
  std::optional<std::string> OPIS_LOKALIZACJI2;
  std::optional<std::string> GODZINY_OTWARCIA;
  std::optional<std::string> PLATNOSC_OPIS;
  std::optional<std::int32_t> TYPY_PLATNOSCI;
  std::optional<std::string> KOD_OPERATORA;
};

// The sixteen columns, each mapped onto the destination column of the same name.
const std::vector<bcp::Kolumna>& KolumnyPunktow();
inline constexpr std::size_t kKolumnyPunktow = 16;
// Columns by their place in KolumnyPunktow(), for the rules that name them.
inline constexpr std::size_t kKodPunktu = 1, kTyp = 2, kUlica = 5, kNrBudynku = 6;
// The columns whose texts name a row's point (bit k: column k). Each must fit its destination column
// whole, since a cut code names another point or none: a row whose text there does not fit is left
// out of the load, while a descriptive text (a street, a town, a description) is cut to fit.
using KolumnyCale = std::uint16_t;
inline constexpr KolumnyCale kTylkoKod = 1u << kKodPunktu;
// The cells of a row in the columns' order, each a NULL, an int32 or a text that must outlive them.
using KomorkiPunktu = std::array<bcp::KomorkaWidok, kKolumnyPunktow>;
KomorkiPunktu Komorki(const WierszPunktu& w);
// A row as owned cells in the columns' order (for a reader that wants the values, not the load).
bcp::Wiersz DoKopii(const WierszPunktu& w);

// The rows of the points table, in their order, kept compactly: each row a fixed record (where its
// texts start, where each ends, its two numbers, which columns have no value) and its fourteen
// texts one after another in blocks of text that only grow, so a table of 100,000 rows holds about
// 80 bytes a row beside its texts and never copies a text once it is in.
class TabelaPunktow {
 public:
  TabelaPunktow() = default;
  explicit TabelaPunktow(const std::vector<WierszPunktu>& wiersze);
  TabelaPunktow(TabelaPunktow&&) noexcept = default;
  TabelaPunktow& operator=(TabelaPunktow&&) noexcept = default;

  std::size_t size() const { return rekordy_.size(); }
  bool empty() const { return rekordy_.empty(); }

  // Appends a row whose texts in the columns `cale` must be loaded whole; its texts are copied into
  // the table.
  void Dodaj(const KomorkiPunktu& komorki, KolumnyCale cale = kTylkoKod);
  void Dodaj(const WierszPunktu& w, KolumnyCale cale = kTylkoKod) { Dodaj(Komorki(w), cale); }
  // Takes back the last row (and the room of its texts).
  void UsunOstatni() noexcept;
  // Room for `wierszy` more rows' records; std::bad_alloc when it cannot be had.
  void Zarezerwuj(std::size_t wierszy);

  // Column `kolumna` (KolumnyPunktow' order) of row `wiersz`, a text lying in the table.
  bcp::KomorkaWidok Komorka(std::size_t wiersz, std::size_t kolumna) const;
  // KOD_PUNKTU and ULICA of a row, a column without value as "": the duplicate rule's key.
  std::pair<std::string_view, std::string_view> Klucz(std::size_t wiersz) const;
  // A row as plain values.
  WierszPunktu Wiersz(std::size_t wiersz) const;
  // The columns of a row that must be loaded whole.
  KolumnyCale Cale(std::size_t wiersz) const { return rekordy_[wiersz].cale; }

 private:
  static constexpr std::size_t kTeksty = 14;
  struct Rekord {
    const char* tekst;             // the row's first text
    std::uint32_t konce[kTeksty];  // where each text ends, counted from `tekst`
    std::int32_t liczby[2];        // ID_PACZKOMATU, TYPY_PLATNOSCI
    std::uint16_t bezWartosci;     // bit k: column k has no value
    KolumnyCale cale;
  };
  std::string_view Tekst(const Rekord& r, std::size_t t) const {
    const std::uint32_t poczatek = t == 0 ? 0 : r.konce[t - 1];
    return {r.tekst + poczatek, r.konce[t] - poczatek};
  }

  std::vector<Rekord> rekordy_;
  // The blocks of text; texts are written at the end of the last one.
  std::vector<std::unique_ptr<char[]>> bloki_;
  std::size_t zajete_ = 0;   // bytes used of the last block
  std::size_t rozmiar_ = 0;  // its size
};

inline constexpr const char* kTabelaPunktow = "dbo.AUK_PACZKOMATY";

// A row that a load left out, for the diagnostics: its place in the table, its code and why.
struct PominietyWiersz {
  std::size_t wiersz;
  std::string kod;    // KOD_PUNKTU as the table holds it
  std::string powod;  // which text did not fit, in the user's words
};
struct WynikZaladunku {
  std::int32_t zaladowane = 0;  // the rows the server reports loaded
  std::vector<PominietyWiersz> pominiete;
};

// Deletes the operator's rows and loads `wiersze` on one connection of the call, in one transaction,
// each text fitted to the destination's column as it defines it (bcp::Dopasowanie). A row whose
// text in one of its KolumnyCale does not fit whole is left out and told in `pominiete`; of the rows
// whose (KOD_PUNKTU, ULICA) the fit makes equal only the first is loaded, so the table never holds
// two of a code and street. Rows that are all left out, like an empty `wiersze`, delete nothing and
// give 0. The load waits for the server at most the connection string's Command Timeout, else 30 s.
// Throws odbc::Error or std::runtime_error; the transaction is then rolled back and the table holds
// what it held before.
WynikZaladunku ZaladujPunktyOperatora(PolaczeniaWywolania& polaczenia, const std::string& kodOperatora,
                                      const TabelaPunktow& wiersze);
// The same, giving the rows loaded.
std::int32_t ZastapPunktyOperatoraLubWyjatek(PolaczeniaWywolania& polaczenia, const std::string& kodOperatora,
                                             const TabelaPunktow& wiersze);
// The same; any failure gives 0 and nothing is shown.
std::int32_t ZastapPunktyOperatora(PolaczeniaWywolania& polaczenia, const std::string& kodOperatora,
                                   const TabelaPunktow& wiersze) noexcept;
// Only the delete, on a connection of the call; false on any failure.
bool UsunPunktyOperatora(PolaczeniaWywolania& polaczenia, const std::string& kodOperatora) noexcept;

// The same on the connections of a call of their own, for callers that hold only the text.
std::int32_t ZastapPunktyOperatoraLubWyjatek(const std::string& connectionString,
                                             const std::string& kodOperatora, const TabelaPunktow& wiersze);
std::int32_t ZastapPunktyOperatora(const std::string& connectionString, const std::string& kodOperatora,
                                   const TabelaPunktow& wiersze) noexcept;
bool UsunPunktyOperatora(const std::string& connectionString, const std::string& kodOperatora) noexcept;

}  // namespace paczki::db
