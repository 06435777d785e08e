#pragma once
// The label download with printing behind the export PaczkiPobierzEtykieteIDrukuj: the labels of
// the user's selected parcels are fetched into a temporary folder of the call and printed at
// once, PDF files through the PDF reader on the user's printer for report "150", ZPL files raw on
// the user's thermal printer. Nothing is asked; every problem comes back as the result text.
#include <string>

#include "platform/files.h"

namespace paczki::host {
class AppContext;
}

namespace paczki::documents {

// "" when the labels were printed (or handed to the reader), or there was nothing to print;
// otherwise the message for the user. Never throws. `idUzytkownika` is the export's argument
// text, which names the call's folder.
std::string PobierzEtykieteIDrukuj(const host::AppContext& context, const std::string& idUzytkownika);

// The same, with the day before which label files of earlier calls are cleared (the export
// passes today; tests pass another day, since no file system lets them set a creation time).
std::string PobierzEtykieteIDrukuj(const host::AppContext& context, const std::string& idUzytkownika,
                                   const platform::LocalTime& dzis);

// Deletes the label files ("*.pdf", then "*.zpl") below the print workflow's persistent folder
// that were created before the day of `dzis`, the call folders they leave empty, and the empty call
// folders made before that day.
void UsunEtykietyZPoprzednichDni(const platform::LocalTime& dzis);

}  // namespace paczki::documents
