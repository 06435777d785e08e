/*
 * Turns the host's text arguments into an AppContext, passes it to one workflow and returns that
 * workflow's text unchanged. The point synchronization needs just the connection string and a
 * company number; the label and protocol calls share one helper that converts five numbers. Each
 * call builds its own context on the stack, so nothing is kept here between calls. No exception is
 * caught: a failure passes through to the export frame, which makes it the result text.
 */
#include "exports/ExportedFunc.h"

#include "documents/DrukEtykiet.h"
#include "documents/PobieranieEtykiet.h"
#include "documents/ProtokolOdbioru.h"
#include "exports/ArgumentLiczbowy.h"
#include "host/AppContext.h"
#include "points/SynchronizacjaPunktow.h"

namespace paczki::exports {
namespace {

using host::AppContext;

// The numbers are converted in the order prgKod, idFirmy, idUzytkownika, idObiektu, kodUzycia;
// the first that does not convert is the one the call reports.
AppContext KontekstSzesciuWartosci(const ConnectionString& connectionString, const IdFirmy& idFirmy,
                                   const IdUzytkownika& idUzytkownika, const IdObiektu& idObiektu,
                                   const PrgKod& prgKod, const KodUzycia& kodUzycia) {
  // Named locals fix the order, since C++ leaves the evaluation order of constructor arguments
  // open. With prgKod "x" and idFirmy "y" both failing, prgKod is reported; written inline below,
  // either could be.
  const auto prg = LiczbaArgumentu(prgKod);
  const auto firma = LiczbaArgumentu(idFirmy);
  const auto uzytkownik = LiczbaArgumentu(idUzytkownika);
  const auto obiekt = LiczbaArgumentu(idObiektu);
  const auto uzycie = LiczbaArgumentu(kodUzycia);
  // Passed by position, with a constant 0 third and in another order than this function's
  // parameters: prgKod comes first here but fifth there.
  return AppContext(connectionString, prg, 0, firma, uzytkownik, obiekt, uzycie);
}

}  // namespace

std::string ExportedFunc::PaczkiPobierzPunktyOdbioru(const ConnectionString& connectionString,
                                                     const IdFirmy& idFirmy) {
  // The number is converted before the constructor runs, so a bad idFirmy ends the call with no
  // context built.
  const AppContext context(connectionString, LiczbaArgumentu(idFirmy));
  return points::SynchronizujPunktyOdbioru(context);
}

std::string ExportedFunc::PaczkiPobierzEtykiete(const ConnectionString& connectionString,
                                                const IdFirmy& idFirmy, const IdUzytkownika& idUzytkownika,
                                                const IdObiektu& idObiektu, const PrgKod& prgKod,
                                                const KodUzycia& kodUzycia) {
  // A number that fails to convert throws here, before the workflow has started.
  const AppContext context =
      KontekstSzesciuWartosci(connectionString, idFirmy, idUzytkownika, idObiektu, prgKod, kodUzycia);
  // The unconverted text names the call's temporary label folder.
  return documents::PobierzEtykiete(context, idUzytkownika.value_or(""));
}

std::string ExportedFunc::PaczkiPobierzProtokolOdbioru(const ConnectionString& connectionString,
                                                       const IdFirmy& idFirmy,
                                                       const IdUzytkownika& idUzytkownika,
                                                       const IdObiektu& idObiektu, const PrgKod& prgKod,
                                                       const KodUzycia& kodUzycia) {
  const AppContext context =
      KontekstSzesciuWartosci(connectionString, idFirmy, idUzytkownika, idObiektu, prgKod, kodUzycia);
  // Unlike the two label calls, this one passes no user text; the user reaches the workflow only
  // through the context.
  return documents::PobierzProtokolOdbioru(context);
}

std::string ExportedFunc::PaczkiPobierzEtykieteIDrukuj(const ConnectionString& connectionString,
                                                       const IdFirmy& idFirmy,
                                                       const IdUzytkownika& idUzytkownika,
                                                       const IdObiektu& idObiektu, const PrgKod& prgKod,
                                                       const KodUzycia& kodUzycia) {
  const AppContext context =
      KontekstSzesciuWartosci(connectionString, idFirmy, idUzytkownika, idObiektu, prgKod, kodUzycia);
  // The user goes in twice, as a number in the context and as the host's text: "007" stays "007"
  // here, and a missing one becomes "".
  return documents::PobierzEtykieteIDrukuj(context, idUzytkownika.value_or(""));
}

}  // namespace paczki::exports
