/*
 * Parses a decimal argument text into a 32-bit integer or throws an error quoting it.
 */
#include "exports/NumericArgument.h"

#include "common/number.h"

namespace paczki::exports {

std::int32_t ConvertArgument(const char* name, const std::optional<std::string>& text) {
  // Only a null argument gives 0; an empty text still goes to the parser.
  if (!text) return 0;
  if (auto v = ParseInt32(*text)) return *v;
  throw ArgumentError(std::string("Nieprawidłowa wartość argumentu ") + name + ": „" + *text +
                      "” nie jest liczbą całkowitą.");
}

}  // namespace paczki::exports
