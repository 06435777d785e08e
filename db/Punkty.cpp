#include "db/Punkty.h"

#include "db/KopiaHurtowaSterownika.h"
#include "db/Polaczenie.h"
#include "host/SqlConnectionStringBuilder.h"

namespace paczki::db {
namespace {

// The operator code goes as a parameter, never into the text.
void Usun(odbc::Connection& c, const std::string& kodOperatora) {
  odbc::Statement st(c, kCzasUsunieciaPunktow);
  st.Execute("delete from auk_paczkomaty where kod_operatora = @kod_operatora",
             {odbc::Param::VarChar("@kod_operatora", 30, kodOperatora)});
  st.Drain();
}

bcp::Komorka Cell(const std::optional<std::string>& s) {
  if (s) return *s;
  return std::monostate{};
}
bcp::Komorka Cell(const std::optional<std::int32_t>& i) {
  if (i) return *i;
  return std::monostate{};
}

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
  return {Cell(w.ID_PACZKOMATU),    Cell(w.KOD_PUNKTU),       Cell(w.TYP),
          Cell(w.KOD_POCZTOWY),     Cell(w.WOJEWODZTWO),      Cell(w.ULICA),
          Cell(w.NR_BUDYNKU),       Cell(w.MIEJSCOWOSC),      Cell(w.DOSTEPNE_POBRANIE),
          Cell(w.STATUS),           Cell(w.OPIS_LOKALIZACJI), Cell(w.OPIS_LOKALIZACJI2),
          Cell(w.GODZINY_OTWARCIA), Cell(w.PLATNOSC_OPIS),    Cell(w.TYPY_PLATNOSCI),
          Cell(w.KOD_OPERATORA)};
}

std::int32_t ZastapPunktyOperatoraLubWyjatek(const std::string& connectionString,
                                             const std::string& kodOperatora,
                                             const std::vector<WierszPunktu>& wiersze) {
  if (wiersze.empty()) return 0;
  const host::SqlConnectionStringBuilder builder(connectionString);
  auto c = Polacz(builder, /*bulkCopy=*/true);
  const bcp::FunkcjeKopiiHurtowej funkcje = bcp::FunkcjeKopiiSterownika(*c);
  std::vector<bcp::Wiersz> kopia;
  kopia.reserve(wiersze.size());
  for (const WierszPunktu& w : wiersze) kopia.push_back(DoKopii(w));

  odbc::Transaction t(*c);
  Usun(*c, kodOperatora);
  const std::int64_t zaladowane =
      bcp::Zaladuj(*c, funkcje, kTabelaPunktow, KolumnyPunktow(), kopia, DomyslnyCzasPolecenia(builder));
  t.Commit();
  return static_cast<std::int32_t>(zaladowane);
}

std::int32_t ZastapPunktyOperatora(const std::string& connectionString, const std::string& kodOperatora,
                                   const std::vector<WierszPunktu>& wiersze) noexcept {
  try {
    return ZastapPunktyOperatoraLubWyjatek(connectionString, kodOperatora, wiersze);
  } catch (...) {
    return 0;
  }
}

bool UsunPunktyOperatora(const std::string& connectionString, const std::string& kodOperatora) noexcept {
  try {
    const host::SqlConnectionStringBuilder builder(connectionString);
    auto c = Polacz(builder);
    Usun(*c, kodOperatora);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace paczki::db
