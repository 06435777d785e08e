// The UTF helpers and the ANSI code page conversion (Windows-1250 here, as the host's).
//
// Invariants: UTF-8 -> UTF-16 -> UTF-8 returns well-formed UTF-8 of the same UTF-16 length, and
// leaves well-formed input unchanged; a cut by UTF-16 units never exceeds them nor splits a
// pair, and a cut between whole characters parts no letter from its combining marks; code page text -> UTF-8
// -> code page comes back byte for byte for every byte 1250 defines; UTF-8 -> code page never fails and costs
// at most one byte per input byte.
#include <string>

#include "common/text.h"
#include "fuzz/fuzz_input.h"
#include "platform/codepage.h"

namespace {

using namespace paczki;
using fuzz::Check;

bool WellFormed(const std::string& s) {
  return text::Utf16ToUtf8(text::Utf8ToUtf16(s)) == s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);

  const std::string back = text::Utf16ToUtf8(text::Utf8ToUtf16(in));
  Check(WellFormed(back), "a round trip is not well formed");
  Check(text::Utf16Length(back) == text::Utf8ToUtf16(in).size(), "UTF-16 length");
  const std::size_t units = size % 17;
  const std::string cut = text::CutToUtf16Units(back, units);
  Check(text::Utf16Length(cut) <= units && WellFormed(cut) && back.compare(0, cut.size(), cut) == 0, "cut");
  const std::size_t whole = text::WholeCharactersPrefixBytes(back, units);
  Check(whole <= cut.size(), "a cut between whole characters longer than the plain cut");
  if (whole > 0 && whole < back.size()) {
    std::size_t at = whole;
    Check(!text::IsCombiningMark(text::NextCodePoint(back, at)), "a mark parted from its letter");
  }

  const std::string ansi = platform::Utf8ToAnsi(in);
  Check(ansi.size() <= in.size(), "more code page bytes than UTF-8 bytes");
  // Bytes 1250 leaves undefined (0x81, 0x83, 0x88, 0x90, 0x98) make no round trip.
  std::string defined;
  for (char c : in) {
    const auto u = static_cast<unsigned char>(c);
    if (u != 0 && u != 0x81 && u != 0x83 && u != 0x88 && u != 0x90 && u != 0x98) defined += c;
  }
  Check(platform::Utf8ToAnsi(platform::AnsiToUtf8(defined)) == defined, "code page round trip");

  for (const char16_t unit : text::Utf8ToUtf16(in)) {
    const char16_t fitted = text::FitToCodePage1250(unit);
    const std::string one = text::Utf16ToUtf8(std::u16string_view(&fitted, 1));
    const std::string ansi1 = platform::Utf8ToAnsi(one);
    Check(ansi1.size() == 1 && (fitted == u'?' || ansi1 != "?") && platform::AnsiToUtf8(ansi1) == one,
          "a fitted unit the code page does not hold");
  }
  return 0;
}
