#pragma once
// The frame around every exported call: ANSI arguments in, one ANSI result out, nothing thrown.
//
//   PACZKI_EXPORT char* PACZKI_CALL PaczkiPobierzPunktyOdbioru(Ansi<ConnectionString> connectionString,
//                                                              Ansi<IdFirmy> idFirmy) {
//     return RunExport(__func__, &ExportedFunc::PaczkiPobierzPunktyOdbioru, connectionString, idFirmy);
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
#define PACZKI_FRAME_CALLER() std::source_location::current().function_name()
#else
// Without std::source_location (clang 14 over libstdc++ 12: the fuzz build) the bare name.
#define PACZKI_FRAME_CALLER() __builtin_FUNCTION()
#endif

#include "exports/Argument.h"

namespace paczki::exports {
namespace frame {

// The text in UTF-8; nothing for a null pointer. Throws when the code page cannot convert it.
std::optional<std::string> FromAnsi(const char* ansi);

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
// `function`}.
Eksport NazwanyEksport(std::string_view function);

// Runs `entry(context)` and returns its result converted to the ANSI code page in a buffer the host
// frees. A failure that reaches the frame becomes the call's result text; the result is never null.
// The trace names the call by the export that `caller` names (NazwanyEksport), the caller's own
// function by default.
char* Run(std::string (*entry)(const void* context), const void* context,
          std::span<const ArgumentHosta> arguments = {},
          std::string_view caller = PACZKI_FRAME_CALLER()) noexcept;

// The frame as Run is with the trace off, less the reading of the switch: the baseline against which
// bench/bench_trace.cpp measures what the trace costs a call that does not trace.
char* RunBezSladu(std::string (*entry)(const void* context), const void* context) noexcept;

}  // namespace frame

// Converts the arguments from the ANSI code page, in order, calls `entry` with them and returns its
// result as frame::Run does; the trace names the call `eksport`.
template <typename... Args>
char* RunExport(std::string_view eksport, std::string (*entry)(const Args&...),
                typename Args::Ansi... ansi) noexcept {
  struct Call {
    std::string (*entry)(const Args&...);
    std::tuple<typename Args::Ansi...> ansi;
  };
  const Call call{entry, {ansi...}};
  const std::array<frame::ArgumentHosta, sizeof...(Args)> arguments{{{Args::kName, ansi.text}...}};
  return frame::Run(
      [](const void* context) {
        const Call& c = *static_cast<const Call*>(context);
        return std::apply(
            [&c](const auto&... a) {
              // A braced list converts them left to right.
              const std::tuple<Args...> args{Args(frame::FromAnsi(a.text))...};
              return std::apply(c.entry, args);
            },
            c.ansi);
      },
      &call, arguments, eksport);
}

}  // namespace paczki::exports
