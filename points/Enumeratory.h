#pragma once
// The enumerations of the library's public classes for the host's screens.
#include <cstdint>
#include <string>

namespace paczki::points {

class Enumeratory {
 public:
  Enumeratory() = default;

  // The operators whose points the host's screens list (ListaPunktOperatora).
  enum class OperatorzyPrzesylek : std::int32_t {
    PACZKOMATY = 0,
    APACZKA = 1,
    RUCH = 2,
  };
};

// The member's name exactly as written above ("PACZKOMATY"); a value without a member is written as
// its decimal number.
inline std::string ToString(Enumeratory::OperatorzyPrzesylek kod) {
  switch (kod) {
    case Enumeratory::OperatorzyPrzesylek::PACZKOMATY:
      return "PACZKOMATY";
    case Enumeratory::OperatorzyPrzesylek::APACZKA:
      return "APACZKA";
    case Enumeratory::OperatorzyPrzesylek::RUCH:
      return "RUCH";
  }
  return std::to_string(static_cast<std::int32_t>(kod));
}

}  // namespace paczki::points
