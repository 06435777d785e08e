// The four exported functions. PACZKI_EXPORT and PACZKI_CALL come from the build: stdcall with
// undecorated names from the module-definition file in the DLL, plain C calls in the native library.
#include "exports/CallFrame.h"
#include "exports/ExportedFunc.h"

using paczki::exports::ExportedFunc;
using paczki::exports::RunExport;

extern "C" {

PACZKI_EXPORT char* PACZKI_CALL PaczkiPobierzPunktyOdbioru(const char* connectionString,
                                                           const char* idFirmy) {
  return RunExport({connectionString, idFirmy},
                   [](const auto& a) { return ExportedFunc::PaczkiPobierzPunktyOdbioru(a[0], a[1]); });
}

PACZKI_EXPORT char* PACZKI_CALL PaczkiPobierzEtykiete(const char* connectionString, const char* idFirmy,
                                                      const char* idUzytkownika, const char* idObiektu,
                                                      const char* prgKod, const char* kodUzycia) {
  return RunExport(
      {connectionString, idFirmy, idUzytkownika, idObiektu, prgKod, kodUzycia},
      [](const auto& a) { return ExportedFunc::PaczkiPobierzEtykiete(a[0], a[1], a[2], a[3], a[4], a[5]); });
}

PACZKI_EXPORT char* PACZKI_CALL PaczkiPobierzProtokolOdbioru(const char* connectionString,
                                                             const char* idFirmy, const char* idUzytkownika,
                                                             const char* idObiektu, const char* prgKod,
                                                             const char* kodUzycia) {
  return RunExport({connectionString, idFirmy, idUzytkownika, idObiektu, prgKod, kodUzycia},
                   [](const auto& a) {
                     return ExportedFunc::PaczkiPobierzProtokolOdbioru(a[0], a[1], a[2], a[3], a[4], a[5]);
                   });
}

PACZKI_EXPORT char* PACZKI_CALL PaczkiPobierzEtykieteIDrukuj(const char* connectionString,
                                                             const char* idFirmy, const char* idUzytkownika,
                                                             const char* idObiektu, const char* prgKod,
                                                             const char* kodUzycia) {
  return RunExport({connectionString, idFirmy, idUzytkownika, idObiektu, prgKod, kodUzycia},
                   [](const auto& a) {
                     return ExportedFunc::PaczkiPobierzEtykieteIDrukuj(a[0], a[1], a[2], a[3], a[4], a[5]);
                   });
}

}  // extern "C"
