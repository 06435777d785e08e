// The four exported functions. PACZKI_EXPORT and PACZKI_CALL come from the build: stdcall with
// undecorated names from the module-definition file in the DLL, plain C calls in the native library.
// Each parameter is a bare ANSI pointer under its argument's type (exports/Argument.h), so the frame
// hands them to the entry point in an order the compiler checks.
#include "exports/ExportedFunc.h"
#include "exports/RamaWywolania.h"

using namespace paczki::exports;

extern "C" {

PACZKI_EXPORT char* PACZKI_CALL PaczkiPobierzPunktyOdbioru(Ansi<ConnectionString> connectionString,
                                                           Ansi<IdFirmy> idFirmy) {
  return WykonajEksport(__func__, &ExportedFunc::PaczkiPobierzPunktyOdbioru, connectionString, idFirmy);
}

PACZKI_EXPORT char* PACZKI_CALL PaczkiPobierzEtykiete(Ansi<ConnectionString> connectionString,
                                                      Ansi<IdFirmy> idFirmy,
                                                      Ansi<IdUzytkownika> idUzytkownika,
                                                      Ansi<IdObiektu> idObiektu, Ansi<PrgKod> prgKod,
                                                      Ansi<KodUzycia> kodUzycia) {
  return WykonajEksport(__func__, &ExportedFunc::PaczkiPobierzEtykiete, connectionString, idFirmy,
                        idUzytkownika, idObiektu, prgKod, kodUzycia);
}

PACZKI_EXPORT char* PACZKI_CALL PaczkiPobierzProtokolOdbioru(Ansi<ConnectionString> connectionString,
                                                             Ansi<IdFirmy> idFirmy,
                                                             Ansi<IdUzytkownika> idUzytkownika,
                                                             Ansi<IdObiektu> idObiektu, Ansi<PrgKod> prgKod,
                                                             Ansi<KodUzycia> kodUzycia) {
  return WykonajEksport(__func__, &ExportedFunc::PaczkiPobierzProtokolOdbioru, connectionString, idFirmy,
                        idUzytkownika, idObiektu, prgKod, kodUzycia);
}

PACZKI_EXPORT char* PACZKI_CALL PaczkiPobierzEtykieteIDrukuj(Ansi<ConnectionString> connectionString,
                                                             Ansi<IdFirmy> idFirmy,
                                                             Ansi<IdUzytkownika> idUzytkownika,
                                                             Ansi<IdObiektu> idObiektu, Ansi<PrgKod> prgKod,
                                                             Ansi<KodUzycia> kodUzycia) {
  return WykonajEksport(__func__, &ExportedFunc::PaczkiPobierzEtykieteIDrukuj, connectionString, idFirmy,
                        idUzytkownika, idObiektu, prgKod, kodUzycia);
}

}  // extern "C"
