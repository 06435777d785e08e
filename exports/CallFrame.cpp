#include "exports/CallFrame.h"

#include <exception>

#include "exports/NumericArgument.h"
#include "platform/codepage.h"
#include "platform/result.h"

namespace paczki::exports {
namespace {

using Entry = std::function<std::string(const std::vector<std::optional<std::string>>&)>;

// The workflow's text, or the text of the failure that stopped it. Only building a failure's text
// can still throw (out of memory).
std::string RunEntry(std::initializer_list<const char*> ansiArgs, const Entry& entry) {
  try {
    std::vector<std::optional<std::string>> args;
    args.reserve(ansiArgs.size());
    for (const char* a : ansiArgs) {
      if (a)
        args.emplace_back(platform::AnsiToUtf8(a));
      else
        args.emplace_back(std::nullopt);
    }
    return entry(args);
  } catch (const ArgumentError& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("Wystąpił błąd:\r\n") + e.what();
  } catch (...) {
    return "Wystąpił błąd:\r\nNieznany błąd.";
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

char* RunExport(std::initializer_list<const char*> ansiArgs, const Entry& entry) noexcept {
  try {
    return Deliver(RunEntry(ansiArgs, entry));
  } catch (...) {
    return Deliver("Wystąpił błąd:\r\nBrak pamięci.");
  }
}

}  // namespace paczki::exports
