#pragma once
// The frame around every exported call: ANSI arguments in, one ANSI result out, nothing thrown.
//
//   PACZKI_EXPORT char* PACZKI_CALL PaczkiPobierzPunktyOdbioru(Ansi<ConnectionString> connectionString,
//                                                              Ansi<IdFirmy> idFirmy) {
//     return WykonajEksport(__func__, &ExportedFunc::PaczkiPobierzPunktyOdbioru, connectionString, idFirmy);
//   }
//
// The export's parameters must be the entry point's, in the entry point's order.
//
// The frame reads the trace's switch once for the call (platform/trace.h) and, when it is on, writes
// the call's entry (ordinal, name, arguments, the connection string's password hidden) and its exit
// (result and duration):
//
//   ... INFO  #1 PaczkiPobierzPunktyOdbioru(connectionString="Data Source=srv;Password=***", idFirmy="3")
//   ... INFO  #1 PaczkiPobierzPunktyOdbioru returned after 5123.4 ms: "1200"
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#define PACZKI_WYWOLUJACY() std::source_location::current().function_name()
#else
// Without std::source_location (clang 14 over libstdc++ 12: the fuzz build) the bare name.
#define PACZKI_WYWOLUJACY() __builtin_FUNCTION()
#endif

#include "exports/Argument.h"

namespace paczki::exports {
namespace rama {

// The text in UTF-8; nothing for a null pointer. Throws when the code page cannot convert it.
std::optional<std::string> TekstZAnsi(const char* ansi);

// An argument as the host passed it, for the trace: its name and its ANSI text (null when missing).
struct ArgumentHosta {
  const char* nazwa;
  const char* ansi;
};

// An export of the table: its ordinal and name.
struct Eksport {
  int numer;  // 0: none of the table's
  std::string_view nazwa;
};

// The export table, in the order of the ordinals.
std::span<const Eksport> Eksporty();

// The export a function's name names: the table's export whose name is in it as a whole word (the
// earliest), so that both an export's own name and the compiler's name of a function inside it
// ("Wywolaj(W&) [with W = PaczkiListaPunktowUtworz(...)::<lambda()>]") name it. None of them: {0,
// `funkcja`}.
Eksport NazwanyEksport(std::string_view funkcja);

// Runs `wejscie(kontekst)` and returns its result converted to the ANSI code page in a buffer the host
// frees. A failure that reaches the frame becomes the call's result text; the result is never null.
// The trace names the call by the export that `wywolujacy` names (NazwanyEksport), the caller's own
// function by default.
char* Wykonaj(std::string (*wejscie)(const void* kontekst), const void* kontekst,
              std::span<const ArgumentHosta> argumenty = {},
              std::string_view wywolujacy = PACZKI_WYWOLUJACY()) noexcept;

// The frame as Wykonaj is with the trace off, less the reading of the switch: the baseline against which
// bench/bench_trace.cpp measures what the trace costs a call that does not trace.
char* WykonajBezSladu(std::string (*wejscie)(const void* kontekst), const void* kontekst) noexcept;

}  // namespace rama

// Converts the arguments from the ANSI code page, in order, calls `wejscie` with them and returns its
// result as rama::Wykonaj does; the trace names the call `eksport`.
template <typename... Argumenty>
char* WykonajEksport(std::string_view eksport, std::string (*wejscie)(const Argumenty&...),
                     typename Argumenty::Ansi... ansi) noexcept {
  struct Wywolanie {
    std::string (*wejscie)(const Argumenty&...);
    std::tuple<typename Argumenty::Ansi...> ansi;
  };
  const Wywolanie wywolanie{wejscie, {ansi...}};
  const std::array<rama::ArgumentHosta, sizeof...(Argumenty)> argumenty{{{Argumenty::kNazwa, ansi.tekst}...}};
  return rama::Wykonaj(
      [](const void* kontekst) {
        const Wywolanie& c = *static_cast<const Wywolanie*>(kontekst);
        return std::apply(
            [&c](const auto&... a) {
              // A braced list converts them left to right.
              const std::tuple<Argumenty...> wartosci{Argumenty(rama::TekstZAnsi(a.tekst))...};
              return std::apply(c.wejscie, wartosci);
            },
            c.ansi);
      },
      &wywolanie, argumenty, eksport);
}

}  // namespace paczki::exports
