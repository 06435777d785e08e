/*
 * Turns an argument's text into a 32-bit integer or an error message that quotes the rejected
 * text.
 */
#include "exports/ArgumentLiczbowy.h"

#include "common/number.h"

namespace paczki::exports {

std::int32_t LiczbaArgumentu(const char* nazwa, const std::optional<std::string>& tekst) {
  // Only an absent text stops here; an empty one still goes to ParseInt32.
  if (!tekst) return 0;
  if (auto v = ParseInt32(*tekst)) return *v;
  throw BladArgumentu(std::string("Nieprawidłowa wartość argumentu ") + nazwa + ": „" + *tekst +
                      "” nie jest liczbą całkowitą.");
}

}  // namespace paczki::exports
