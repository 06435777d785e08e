#include "exports/CallFrame.h"

#include <exception>

#include "common/failure.h"
#include "exports/NumericArgument.h"
#include "platform/codepage.h"
#include "platform/result.h"

namespace paczki::exports {
namespace {

// Needs no memory: what can still be handed back when building any other text failed.
constexpr std::string_view kWystapilBrakPamieci = "Wystąpił błąd:\r\nBrak pamięci.";
static_assert(kWystapilBrakPamieci.starts_with(kWystapilBlad) &&
              kWystapilBrakPamieci.ends_with(kBrakPamieci));

// The workflow's text, or the text of the failure that stopped it. Only building a failure's text
// can still throw (out of memory).
std::string RunEntry(std::string (*entry)(const void*), const void* context) {
  try {
    return entry(context);
  } catch (const ArgumentError& e) {
    return e.what();
  } catch (...) {
    return WystapilBlad(std::current_exception());
  }
}

char AsciiOf(unsigned code) {
  switch (code) {
    case 0x105:
      return 'a';
    case 0x107:
      return 'c';
    case 0x119:
      return 'e';
    case 0x142:
      return 'l';
    case 0x144:
      return 'n';
    case 0xF3:
      return 'o';
    case 0x15B:
      return 's';
    case 0x17A:
    case 0x17C:
      return 'z';
    case 0x104:
      return 'A';
    case 0x106:
      return 'C';
    case 0x118:
      return 'E';
    case 0x141:
      return 'L';
    case 0x143:
      return 'N';
    case 0xD3:
      return 'O';
    case 0x15A:
      return 'S';
    case 0x179:
    case 0x17B:
      return 'Z';
    default:
      return '?';
  }
}

// Rewrites a NUL-terminated UTF-8 text in place as ASCII: Polish letters without their marks, any
// other character as '?'. Needs no memory, so it serves when the code page conversion cannot.
void ToAsciiInPlace(char* s) noexcept {
  auto* in = reinterpret_cast<unsigned char*>(s);
  char* out = s;
  while (*in) {
    const unsigned b = *in++;
    if (b < 0x80) {
      *out++ = static_cast<char>(b);
      continue;
    }
    unsigned code = 0xFFFD;
    if (b >= 0xC0 && b < 0xE0 && (*in & 0xC0) == 0x80) code = ((b & 0x1F) << 6) | (*in++ & 0x3Fu);
    while ((*in & 0xC0) == 0x80) ++in;
    *out++ = AsciiOf(code);
  }
  *out = '\0';
}

// The text in the ANSI code page in a buffer the host frees; when the conversion fails, its ASCII
// form, so that the host still gets the message and never an empty "nothing to report".
char* Deliver(std::string_view utf8) noexcept {
  try {
    return platform::AllocateResult(platform::Utf8ToAnsi(utf8));
  } catch (...) {
  }
  char* p = platform::AllocateResult(utf8);
  ToAsciiInPlace(p);
  return p;
}

}  // namespace

namespace frame {

std::optional<std::string> FromAnsi(const char* ansi) {
  if (!ansi) return std::nullopt;
  return platform::AnsiToUtf8(ansi);
}

char* Run(std::string (*entry)(const void* context), const void* context) noexcept {
  try {
    return Deliver(RunEntry(entry, context));
  } catch (...) {
    return Deliver(kWystapilBrakPamieci);
  }
}

}  // namespace frame

}  // namespace paczki::exports
