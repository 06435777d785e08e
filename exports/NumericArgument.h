#pragma once
// Conversion of the host's numeric arguments, which arrive as decimal texts.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "exports/Argument.h"

namespace paczki::exports {

// Thrown by ConvertArgument; its message is the text the call returns to the host.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A missing text gives 0; a text that does not convert throws ArgumentError naming the argument.
std::int32_t ConvertArgument(const char* name, const std::optional<std::string>& text);
// The same, named by the argument's type.
template <ArgumentName Name>
std::int32_t ConvertArgument(const Argument<Name>& argument) {
  return ConvertArgument(Argument<Name>::kName, argument);
}

}  // namespace paczki::exports
