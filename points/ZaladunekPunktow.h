#pragma once
// Replacing one operator's rows of dbo.AUK_PACZKOMATY by a points table: the delete of the
// operator's points and one bulk load of the table's rows (db::ZastapPunktyOperatora), in one
// transaction on one connection of the call, so that a load that fails leaves the previous points in
// place. Which rows go is decided here, once the destination's columns are known.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "db/Polaczenie.h"
#include "points/TabelaPunktow.h"

namespace paczki::points {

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
// each text fitted to the destination's column as it defines it (db::bcp::Dopasowanie). A row whose
// text in one of its KolumnyCale does not fit whole is left out and told in `pominiete`; of the rows
// whose (KOD_PUNKTU, ULICA) the fit makes equal only the first is loaded, so the table never holds
// two of a code and street. Rows that are all left out, like an empty `wiersze`, delete nothing and
// give 0. The load waits for the server at most the connection string's Command Timeout, else 30 s.
// Throws odbc::Error or std::runtime_error; the transaction is then rolled back and the table holds
// what it held before.
WynikZaladunku ZaladujPunktyOperatora(db::PolaczeniaWywolania& polaczenia, const std::string& kodOperatora,
                                      const TabelaPunktow& wiersze);

}  // namespace paczki::points
