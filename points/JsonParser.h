#pragma once
// The in-memory points table in the layout of dbo.AUK_PACZKOMATY: rows built from ShipX point
// objects and apaczka point records, duplicates by (KOD_PUNKTU, ULICA) refused (the first row
// wins, rows keep their order of addition), and the replacement of one operator's points in the
// database by the whole table.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/Punkty.h"
#include "points/PointData.h"
#include "points/json.h"  // the JSON reader's value type (points::JsonValue)

namespace paczki::points {

// A point or page that cannot be read. what() is the message; Rodzaj() the kind of failure and
// Miejsce() where it arose (the member or item), for the diagnostic text the caller keeps.
class BladDanychPunktow : public std::runtime_error {
 public:
  BladDanychPunktow(const std::string& rodzaj, const std::string& komunikat, const std::string& miejsce)
      : std::runtime_error(komunikat), rodzaj_(rodzaj), miejsce_(miejsce) {}
  const std::string& Rodzaj() const { return rodzaj_; }
  const std::string& Miejsce() const { return miejsce_; }

 private:
  std::string rodzaj_;
  std::string miejsce_;
};

class JsonParser {
 public:
  explicit JsonParser(std::string connection);

  // One ShipX point object as JSON text; adds at most one row. Throws BladDanychPunktow.
  void AddRow(const std::string& json);
  // The same for an item already parsed as part of a page (no second parse).
  void AddRow(const JsonValue& point);
  // One apaczka point; adds at most one row.
  void AddRowApaczka(const PointData& point);

  // Deletes the operator's rows and loads the whole table in one transaction; the rows loaded, 0
  // when the table is empty or the database failed (nothing shown).
  std::int32_t InsertIntoDB(const std::string& kod_operatora);
  bool DeleteCurrentPoints(const std::string& kod_operatora);

  const std::vector<db::WierszPunktu>& Rows() const;
};

}  // namespace paczki::points
