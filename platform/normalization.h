#pragma once
// Unicode normalization form C: the same letter written one way. A name typed on a keyboard
// comes composed ("ó" one character) but a name pasted from elsewhere may carry the letter and its
// accent as two ("o" + U+0301); the spooler knows the printer under one of them.
#include <string>
#include <string_view>

namespace paczki::platform {

// `utf8` in form C. Windows: NormalizeString; POSIX: ICU. Throws std::runtime_error when the text
// is no valid UTF-8 the system can normalise.
std::string NormalizeNfc(std::string_view utf8);

}  // namespace paczki::platform
