#include "db/Punkty.h"

#include "db/KopiaHurtowaSterownika.h"

namespace paczki::db {
namespace {

// The operator code goes as a parameter, never into the text.
void Usun(odbc::Connection& c, const std::string& kodOperatora) {
  odbc::Statement st(c, kCzasUsunieciaPunktow);
  st.Execute("delete from auk_paczkomaty where kod_operatora = @kod_operatora",
             {odbc::Param::VarChar("@kod_operatora", 30, kodOperatora)});
  st.Drain();
}

bcp::KomorkaWidok Cell(const std::optional<std::string>& s) {
  if (s) return std::string_view(*s);
  return std::monostate{};
}
bcp::KomorkaWidok Cell(const std::optional<std::int32_t>& i) {
  if (i) return *i;
  return std::monostate{};
}

// Column `k` of KolumnyPunktow() in `w`.
bcp::KomorkaWidok KomorkaPunktu(const WierszPunktu& w, std::size_t k) {
  switch (k) {
    case 0:
      return Cell(w.ID_PACZKOMATU);
    case 1:
      return Cell(w.KOD_PUNKTU);
    case 2:
      return Cell(w.TYP);
    case 3:
      return Cell(w.KOD_POCZTOWY);
    case 4:
      return Cell(w.WOJEWODZTWO);
    case 5:
      return Cell(w.ULICA);
    case 6:
      return Cell(w.NR_BUDYNKU);
    case 7:
      return Cell(w.MIEJSCOWOSC);
    case 8:
      return Cell(w.DOSTEPNE_POBRANIE);
    case 9:
      return Cell(w.STATUS);
    case 10:
      return Cell(w.OPIS_LOKALIZACJI);
    case 11:
      return Cell(w.OPIS_LOKALIZACJI2);
    case 12:
      return Cell(w.GODZINY_OTWARCIA);
    case 13:
      return Cell(w.PLATNOSC_OPIS);
    case 14:
      return Cell(w.TYPY_PLATNOSCI);
    case 15:
      return Cell(w.KOD_OPERATORA);
    default:
      return std::monostate{};
  }
}

// The caller's rows as the load reads them, in place.
class WierszePunktow final : public bcp::ZrodloWierszy {
 public:
  explicit WierszePunktow(const std::vector<WierszPunktu>& wiersze) : wiersze_(wiersze) {}
  std::size_t LiczbaWierszy() const override { return wiersze_.size(); }
  bcp::KomorkaWidok Komorka(std::size_t wiersz, std::size_t kolumna) const override {
    return KomorkaPunktu(wiersze_[wiersz], kolumna);
  }

 private:
  const std::vector<WierszPunktu>& wiersze_;
};

}  // namespace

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

bcp::Wiersz DoKopii(const WierszPunktu& w) {
  bcp::Wiersz out;
  for (std::size_t k = 0; k < KolumnyPunktow().size(); ++k) {
    const bcp::KomorkaWidok cell = KomorkaPunktu(w, k);
    if (const auto* s = std::get_if<std::string_view>(&cell))
      out.emplace_back(std::string(*s));
    else if (const auto* i = std::get_if<std::int32_t>(&cell))
      out.emplace_back(*i);
    else
      out.emplace_back(std::monostate{});
  }
  return out;
}

std::int32_t ZastapPunktyOperatoraLubWyjatek(PolaczeniaWywolania& polaczenia, const std::string& kodOperatora,
                                             const std::vector<WierszPunktu>& wiersze) {
  if (wiersze.empty()) return 0;
  const Polaczenie c = polaczenia.Polacz(/*bulkCopy=*/true);
  const bcp::FunkcjeKopiiHurtowej funkcje = bcp::FunkcjeKopiiSterownika(*c, c.RodzajSterownika());

  odbc::Transaction t(*c);
  Usun(*c, kodOperatora);
  const std::int64_t zaladowane = bcp::Zaladuj(*c, funkcje, kTabelaPunktow, KolumnyPunktow(),
                                               WierszePunktow(wiersze), polaczenia.DomyslnyCzasPolecenia());
  t.Commit();
  return static_cast<std::int32_t>(zaladowane);
}

std::int32_t ZastapPunktyOperatora(PolaczeniaWywolania& polaczenia, const std::string& kodOperatora,
                                   const std::vector<WierszPunktu>& wiersze) noexcept {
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
                                             const std::string& kodOperatora,
                                             const std::vector<WierszPunktu>& wiersze) {
  PolaczeniaWywolania polaczenia(connectionString);
  return ZastapPunktyOperatoraLubWyjatek(polaczenia, kodOperatora, wiersze);
}

std::int32_t ZastapPunktyOperatora(const std::string& connectionString, const std::string& kodOperatora,
                                   const std::vector<WierszPunktu>& wiersze) noexcept {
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
