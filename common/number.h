#pragma once
// The one reader of whole numbers in texts that come from outside: the host's arguments, the
// connection string, the database's values.
#include <cstdint>
#include <optional>
#include <string_view>

namespace paczki {

// A decimal int32 with at most one leading sign ("-" or "+"), optionally surrounded by white
// space (text::IsAsciiSpace). Group separators, decimal points, exponents, hexadecimal digits, an empty text
// and one of white space only are not numbers, nor is a value outside the int32 range. Nothing when the text
// breaks these rules.
std::optional<std::int32_t> ParseInt32(std::string_view text);

}  // namespace paczki
