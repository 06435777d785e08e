#include "common/number.h"

#include <charconv>

#include "common/text.h"

namespace paczki {

std::optional<std::int32_t> ParseInt32(std::string_view text) {
  std::string_view s = text::TrimAsciiSpace(text);
  // One sign, then digits only: std::from_chars takes no "+" and no blank, but it would take the
  // "-" of "+-4".
  std::string_view digits = s;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  if (s.front() == '+') s = digits;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace paczki
