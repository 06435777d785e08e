#include "common/text.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace paczki {
namespace {

TEST(Text, Utf16RoundTripKeepsPolishAndAstralCharacters) {
  const std::string s = "Zażółć gęślą jaźń \xF0\x9F\x93\xA6";  // with U+1F4E6
  const std::u16string w = text::Utf8ToUtf16(s);
  EXPECT_EQ(w.size(), 20u);  // 18 BMP characters and one surrogate pair
  EXPECT_EQ(text::Utf16ToUtf8(w), s);
}

TEST(Text, CutCountsUtf16UnitsAndNeverSplitsAPair) {
  EXPECT_EQ(text::CutToUtf16Units("żółw", 3), "żół");
  EXPECT_EQ(text::CutToUtf16Units("ab\xF0\x9F\x93\xA6", 3), "ab");  // the pair needs two units
  EXPECT_EQ(text::CutToUtf16Units("abc", 10), "abc");
  EXPECT_EQ(text::Utf16Length("\xF0\x9F\x93\xA6"), 2u);
}

TEST(Text, InvalidUtf8BecomesReplacementCharacter) {
  EXPECT_EQ(text::Utf8ToUtf16("a\xFF"
                              "b"),
            u"a\uFFFDb");
}

TEST(Text, TrimRemovesWhiteSpaceAtBothEnds) {
  EXPECT_EQ(text::Trim("  SHIPX \t"), "SHIPX");
  EXPECT_EQ(text::Trim("\xC2\xA0SHIPX\xC2\xA0"), "SHIPX");
  EXPECT_EQ(text::Trim(" "), "");
}

TEST(CodePage, PolishTextUsesWindows1250Bytes) {
  EXPECT_EQ(platform::Utf8ToAnsi("Wystąpił błąd:"),
            "\x57\x79\x73\x74\xB9\x70\x69\xB3\x20\x62\xB3\xB9\x64\x3A");
  EXPECT_EQ(platform::AnsiToUtf8("\x9C\xB9\xE6"), "śąć");
}

TEST(CodePage, CharacterTheCodePageLacksBecomesASubstitute) {
  EXPECT_EQ(platform::Utf8ToAnsi("a€b\xE2\x98\x83"
                                 "c"),
            "a\x80"
            "b?c");  // € is 0x80; the snowman is not in 1250
}

// One "?" for each byte of a malformed sequence; what follows it is converted as it stands.
TEST(CodePage, MalformedUtf8CostsOneSubstitutePerBadByte) {
  const std::pair<std::string, std::string> cases[] = {
      {"\xC5(b", "?(b"},  // a lead byte whose follower is no continuation
      {"\xE2\x82(x",
       "?"
       "?(x"},                  // a three-byte sequence cut short by "("
      {"\xF0\x9F\x98", "???"},  // a four-byte sequence cut by the end
      {"\xC0\xAF"
       "a",
       "??a"},                         // an overlong "/" is two bad bytes
      {"\xED\xA0\x80z", "???z"},       // a surrogate is no character
      {"\x80\xBF\xC4\x85", "??\xB9"},  // stray continuations, then "ą"
      {"\xF5\x80\x80\x80", "????"},    // above U+10FFFF
      {"a\xE2\x98\x83"
       "b",
       "a?b"},  // a whole character the code page lacks is one "?"
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(platform::Utf8ToAnsi(in), out) << in;
}

}  // namespace
}  // namespace paczki
