#pragma once
// The frame around every exported call: ANSI arguments in, one ANSI result out, nothing thrown.
//
//   PACZKI_EXPORT char* PACZKI_CALL PaczkiPobierzPunktyOdbioru(Ansi<ConnectionString> connectionString,
//                                                              Ansi<IdFirmy> idFirmy) {
//     return RunExport(&ExportedFunc::PaczkiPobierzPunktyOdbioru, connectionString, idFirmy);
//   }
//
// The export's parameters must be the entry point's, in the entry point's order.
#include <optional>
#include <string>
#include <tuple>

#include "exports/Argument.h"

namespace paczki::exports {
namespace frame {

// The text in UTF-8; nothing for a null pointer. Throws when the code page cannot convert it.
std::optional<std::string> FromAnsi(const char* ansi);

// Runs `entry(context)` and returns its result converted to the ANSI code page in a buffer the host
// frees. A failure that reaches the frame becomes the call's result text; the result is never null.
char* Run(std::string (*entry)(const void* context), const void* context) noexcept;

}  // namespace frame

// Converts the arguments from the ANSI code page, in order, calls `entry` with them and returns its
// result as frame::Run does.
template <typename... Args>
char* RunExport(std::string (*entry)(const Args&...), typename Args::Ansi... ansi) noexcept {
  struct Call {
    std::string (*entry)(const Args&...);
    std::tuple<typename Args::Ansi...> ansi;
  };
  const Call call{entry, {ansi...}};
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
      &call);
}

}  // namespace paczki::exports
