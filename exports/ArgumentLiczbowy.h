#pragma once
// Conversion of the host's numeric arguments, which arrive as decimal texts.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "exports/Argument.h"

namespace paczki::exports {

// Thrown by LiczbaArgumentu; its message is the text the call returns to the host.
class BladArgumentu : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A missing text gives 0; a text that does not convert throws BladArgumentu naming the argument.
std::int32_t LiczbaArgumentu(const char* nazwa, const std::optional<std::string>& tekst);
// The same, named by the argument's type.
template <NazwaArgumentu Nazwa>
std::int32_t LiczbaArgumentu(const Argument<Nazwa>& argument) {
  return LiczbaArgumentu(Argument<Nazwa>::kNazwa, argument);
}

}  // namespace paczki::exports
