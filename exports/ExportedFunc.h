#pragma once
// The library's entry points, one per exported function. Every member is static; the class is never
// instantiated. Each converts its numeric arguments, builds the host context and runs its workflow
// (documents/, points/). Arguments are the host's texts already converted from the ANSI code page
// (nothing for a null pointer), each under its own type (exports/Argument.h); results are UTF-8.
#include <optional>
#include <string>

#include "exports/Argument.h"

namespace paczki::exports {

class ExportedFunc {
 public:
  ExportedFunc() = delete;

  // Entry points, one per exported function, their arguments in the export's order.
  static std::string PaczkiPobierzPunktyOdbioru(const ConnectionString& connectionString,
                                                const IdFirmy& idFirmy);
  static std::string PaczkiPobierzEtykiete(const ConnectionString& connectionString, const IdFirmy& idFirmy,
                                           const IdUzytkownika& idUzytkownika, const IdObiektu& idObiektu,
                                           const PrgKod& prgKod, const KodUzycia& kodUzycia);
  static std::string PaczkiPobierzProtokolOdbioru(const ConnectionString& connectionString,
                                                  const IdFirmy& idFirmy, const IdUzytkownika& idUzytkownika,
                                                  const IdObiektu& idObiektu, const PrgKod& prgKod,
                                                  const KodUzycia& kodUzycia);
  static std::string PaczkiPobierzEtykieteIDrukuj(const ConnectionString& connectionString,
                                                  const IdFirmy& idFirmy, const IdUzytkownika& idUzytkownika,
                                                  const IdObiektu& idObiektu, const PrgKod& prgKod,
                                                  const KodUzycia& kodUzycia);
};

}  // namespace paczki::exports
