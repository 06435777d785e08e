#pragma once
// Replacing one operator's rows of dbo.AUK_PACZKOMATY: a delete of the operator's points and one
// bulk load of the new ones, in one transaction on one connection, so that a load that fails
// leaves the previous points in place.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/KopiaHurtowa.h"
#include "db/Polaczenie.h"

namespace paczki::db {

// One row of the points table, the columns in the table's order; nothing is a NULL.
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
// A row as owned cells in the columns' order (for a reader that wants the values, not the load).
bcp::Wiersz DoKopii(const WierszPunktu& w);

inline constexpr const char* kTabelaPunktow = "dbo.AUK_PACZKOMATY";

// Deletes the operator's rows and loads `wiersze` on one connection of the call, in one transaction;
// returns the number of rows the server reports loaded. An empty `wiersze` deletes nothing and gives
// 0. The load waits for the server at most the connection string's Command Timeout, else 30 s.
// Throws odbc::Error or std::runtime_error; the transaction is then rolled back and the table holds
// what it held before.
std::int32_t ZastapPunktyOperatoraLubWyjatek(PolaczeniaWywolania& polaczenia, const std::string& kodOperatora,
                                             const std::vector<WierszPunktu>& wiersze);
// The same; any failure gives 0 and nothing is shown.
std::int32_t ZastapPunktyOperatora(PolaczeniaWywolania& polaczenia, const std::string& kodOperatora,
                                   const std::vector<WierszPunktu>& wiersze) noexcept;
// Only the delete, on a connection of its own; false on any failure.
bool UsunPunktyOperatora(PolaczeniaWywolania& polaczenia, const std::string& kodOperatora) noexcept;

// The same on the connections of a call of their own, for callers that hold only the text.
std::int32_t ZastapPunktyOperatoraLubWyjatek(const std::string& connectionString,
                                             const std::string& kodOperatora,
                                             const std::vector<WierszPunktu>& wiersze);
std::int32_t ZastapPunktyOperatora(const std::string& connectionString, const std::string& kodOperatora,
                                   const std::vector<WierszPunktu>& wiersze) noexcept;
bool UsunPunktyOperatora(const std::string& connectionString, const std::string& kodOperatora) noexcept;

}  // namespace paczki::db
