#pragma once
// The library's entry points, one per exported function. Every member is static; the class is never
// instantiated. Each converts its numeric arguments, builds the host context and runs its workflow
// (documents/, points/). Arguments are the host's texts already converted from the ANSI code page
// (nothing for a null pointer); results are UTF-8.
#include <optional>
#include <string>

namespace paczki::exports {

using Arg = std::optional<std::string>;

class ExportedFunc {
 public:
  ExportedFunc() = delete;

  // Entry points, one per exported function.
  static std::string PaczkiPobierzPunktyOdbioru(const Arg& connectionString, const Arg& idFirmy);
  static std::string PaczkiPobierzEtykiete(const Arg& connectionString, const Arg& idFirmy,
                                           const Arg& idUzytkownika, const Arg& idObiektu, const Arg& prgKod,
                                           const Arg& kodUzycia);
  static std::string PaczkiPobierzProtokolOdbioru(const Arg& connectionString, const Arg& idFirmy,
                                                  const Arg& idUzytkownika, const Arg& idObiektu,
                                                  const Arg& prgKod, const Arg& kodUzycia);
  static std::string PaczkiPobierzEtykieteIDrukuj(const Arg& connectionString, const Arg& idFirmy,
                                                  const Arg& idUzytkownika, const Arg& idObiektu,
                                                  const Arg& prgKod, const Arg& kodUzycia);
};

}  // namespace paczki::exports
