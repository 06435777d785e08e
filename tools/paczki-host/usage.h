#pragma once
// What paczki-host knows of the library it calls: the four exports with their ordinals and
// arguments, how a name or "#N" picks one, and the texts that tell a user how to call them.
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace paczki_host {

struct ExportInfo {
  int ordinal;
  std::string_view name;
  std::span<const std::string_view> arguments;
};

inline constexpr std::string_view kTwoArguments[] = {"connectionString", "idFirmy"};
inline constexpr std::string_view kSixArguments[] = {"connectionString", "idFirmy", "idUzytkownika",
                                                     "idObiektu",        "prgKod",  "kodUzycia"};
// The export table of the library, ordinals from 1.
inline constexpr std::array<ExportInfo, 4> kExports{{
    {1, "PaczkiPobierzPunktyOdbioru", kTwoArguments},
    {2, "PaczkiPobierzEtykiete", kSixArguments},
    {3, "PaczkiPobierzProtokolOdbioru", kSixArguments},
    {4, "PaczkiPobierzEtykieteIDrukuj", kSixArguments},
}};

// The export named `nameOrOrdinal` (its exact name, or "#N" with N in decimal digits only), or
// the message why there is none.
std::variant<const ExportInfo*, std::string> PickExport(std::string_view nameOrOrdinal);

// "1 argument", "2 argumenty", "5 argumentów", "22 argumenty": the Polish plural of the count.
std::string ArgumentCount(std::size_t n);

// The message for a call with `given` arguments to an export that takes another number.
std::string WrongArgumentCount(const ExportInfo& e, std::size_t given);

// The usage text: the command line, then every export with its arguments in order.
std::string Usage();

}  // namespace paczki_host
