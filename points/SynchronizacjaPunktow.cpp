/*
 * Runs one refresh of the pickup points through a single RestRequester that works on the
 * connections of ProcedurySkladowane. CallApi and PunktyApaczka turn their own failures into a
 * zero count and a text in Blad, so control passes on to the next step. An exception from a
 * synchronisation procedure goes to the catch instead and skips the steps that remain. The counts
 * of the steps are added up for the result.
 */
#include "points/SynchronizacjaPunktow.h"

#include <exception>

#include "common/failure.h"
#include "db/ProcedurySkladowane.h"
#include "platform/trace.h"
#include "points/RestRequester.h"

namespace paczki::points {

std::string SynchronizujPunktyOdbioru(const host::AppContext& context) {
  db::ProcedurySkladowane procedury(context);
  const std::int32_t trybTestowy = procedury.SprawdzTrybTestowy();
  RestRequester requester(kStronaShipX, procedury.Polaczenia());
  requester.TrybTestowy(trybTestowy == 1);

  std::int32_t shipx = 0;
  try {
    requester.CallApi();
    shipx = requester.IloscPobranych();
    const std::int32_t ruch = procedury.SynchronizujListePaczkomatow("RUCH");
    const std::int32_t pocztapol = procedury.SynchronizujListePaczkomatow("POCZTAPOL");
    std::int32_t apaczka = 0;
    PACZKI_TRACE(Info, "refresh: SHIPX ", shipx, ", RUCH ", ruch, ", POCZTAPOL ", pocztapol, " points");
    for (const char* przewoznik : kPrzewoznicyApaczka) {
      requester.PunktyApaczka(procedury.SynchronizujListePuntkowApaczka(przewoznik));
      // A failed or empty import leaves the database as the previous load left it.
      if (requester.IloscPobranych() > 0) apaczka = requester.IloscPobranych();
      // The next carrier's import replaces this one's error text: the trace keeps each.
      if (!requester.Blad().empty())
        PACZKI_TRACE(Warning, "refresh: apaczka carrier ", przewoznik, " failed (",
                     przewoznik == kPrzewoznicyApaczka.back()
                         ? "its text follows the count in the result"
                         : "the next carrier's import overwrites its text",
                     "): ", requester.Blad());
      else
        PACZKI_TRACE(Info, "refresh: apaczka carrier ", przewoznik, ": ", requester.IloscPobranych(),
                     " points in APACZKA after its load");
    }
    // Four int32 counts may together pass the int32 range, so the sum is taken in int64.
    const std::int64_t suma = std::int64_t{shipx} + ruch + pocztapol + apaczka;
    return std::to_string(suma) + requester.Blad();
  } catch (...) {
    PACZKI_TRACE(Error, "refresh stopped: ", platform::trace::Reason(std::current_exception()));
    // The requester's count is that of its latest operation: ShipX's own until the first
    // PunktyApaczka call, after that the latest carrier's.
    if (shipx > 0) return std::to_string(requester.IloscPobranych()) + requester.Blad();
    return FailureText(std::current_exception());
  }
}

}  // namespace paczki::points
