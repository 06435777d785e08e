#pragma once
// The in-memory points table in the layout of dbo.AUK_PACZKOMATY: rows built from ShipX point
// objects and apaczka point records, duplicates by (KOD_PUNKTU, ULICA) refused (the first row
// wins, rows keep their order of addition), and the replacement of one operator's points in the
// database by the whole table.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/Polaczenie.h"
#include "points/BladDanychPunktow.h"
#include "points/IndeksPunktow.h"
#include "points/JsonValue.h"
#include "points/PointData.h"
#include "points/TabelaPunktow.h"
#include "points/ZaladunekPunktow.h"

namespace paczki::points {

// The longest ShipX name that still gives a row; a longer one drops the point without a message.
inline constexpr std::size_t kNajdluzszaNazwaShipX = 20;

// The members of a ShipX point that AddRow reads (of "address_details" it reads six); a reader of a
// page may leave out all others.
inline constexpr std::string_view kCzlonyPunktuShipX[] = {"name",
                                                          "type",
                                                          "address_details",
                                                          "payment_available",
                                                          "status",
                                                          "location_description",
                                                          "location_description_2",
                                                          "opening_hours",
                                                          "payment_type"};

class JsonParser {
 public:
  // The delete and the load go through the call's connections, which must outlive the parser.
  explicit JsonParser(db::PolaczeniaWywolania& polaczenia);
  // The same on connections of its own, for a caller that holds only the connection string.
  explicit JsonParser(std::string connection);

  // One ShipX point object as JSON text; adds at most one row. Throws BladDanychPunktow.
  void AddRow(const std::string& json);
  // The same for an item already parsed as part of a page (no second parse). `mozeNul` false: none
  // of its strings holds a NUL (the page's reader knows which held an escaped one), so none is
  // looked for.
  void AddRow(const JsonValue& point, bool mozeNul = true);
  // One apaczka point; adds at most one row.
  void AddRowApaczka(const PointData& point);
  // Takes back every row after the first `wierszy` (those of a page that failed half-way), so that
  // the table and its duplicate rule are as they were before them.
  void CofnijDo(std::size_t wierszy) noexcept;

  // Room for `wierszy` more rows, so that a table of known size is not grown by copies of itself
  // (a refresh of 100,000 rows would hold the old and the doubled array at once). Only a hint: it
  // is bounded, and a reservation the memory cannot give is left out.
  void Zarezerwuj(std::size_t wierszy) noexcept;

  // Deletes the operator's rows and loads the whole table in one transaction; the rows loaded, 0
  // when the table is empty or the database failed (nothing shown). A row whose code (for apaczka
  // also its type or building number) its column cannot hold whole is left out and told in
  // Pominiete(), never cut into another point's code. The table stays as it is, so a later load
  // sends these rows again.
  std::int32_t InsertIntoDB(const std::string& kod_operatora);
  // The same, but a failure of the database is thrown (odbc::Error, std::runtime_error), for a caller
  // that reports it: a load that failed must not read as a load of no points.
  std::int32_t InsertIntoDBLubWyjatek(const std::string& kod_operatora);
  bool DeleteCurrentPoints(const std::string& kod_operatora);

  const TabelaPunktow& Rows() const { return table_; }
  // The rows the latest load left out, with their codes and reasons (empty after a failed load).
  const std::vector<PominietyWiersz>& Pominiete() const { return pominiete_; }

 private:
  // The texts cut as the rules of `zrodlo` say; the row joins the table, where the duplicate test
  // reads its key, and is taken back when an earlier row has that key.
  void Dodaj(KomorkiPunktu wiersz, ZrodloWiersza zrodlo);

  TabelaPunktow table_;
  std::unique_ptr<db::PolaczeniaWywolania> wlasnePolaczenia_;  // only when made from a text
  db::PolaczeniaWywolania* connection_;
  IndeksPunktow indeks_;
  std::vector<PominietyWiersz> pominiete_;
};

}  // namespace paczki::points
