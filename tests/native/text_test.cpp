#include "common/text.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <vector>

#include "platform/codepage.h"

namespace paczki {
namespace {

TEST(Text, Utf16RoundTripKeepsPolishAndAstralCharacters) {
  const std::string s = "Zażółć gęślą jaźń \xF0\x9F\x93\xA6";  // with U+1F4E6
  const std::u16string w = text::Utf8ToUtf16(s);
  EXPECT_EQ(w.size(), 20u);  // 18 BMP characters and one surrogate pair
  EXPECT_EQ(text::Utf16ToUtf8(w), s);
}

// The one decoder and the encoders agree on every code point, and a malformed sequence is no
// character of any length.
TEST(Text, EveryCodePointEncodesAndDecodesBack) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const auto code = static_cast<std::uint32_t>(c);
    char bytes[4];
    const std::size_t n = text::EncodeUtf8(c, bytes);
    const std::string_view utf8(bytes, n);
    ASSERT_EQ(n, text::Utf8Length(c)) << std::hex << code;
    ASSERT_EQ(text::WellFormedLength(utf8), n) << std::hex << code;
    std::size_t at = 0;
    ASSERT_EQ(static_cast<std::uint32_t>(text::NextCodePoint(utf8, at)), code);
    ASSERT_EQ(at, n);
    char16_t units[2];
    ASSERT_EQ(std::u16string_view(units, text::EncodeUtf16(c, units)), text::Utf8ToUtf16(utf8))
        << std::hex << code;
  }
  for (const char* bad : {"\x80", "\xC0\xAF", "\xC5(", "\xE2\x82", "\xED\xA0\x80", "\xF0\x8F\xBF\xBF",
                          "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xFF", ""})
    EXPECT_EQ(text::WellFormedLength(bad), 0u) << bad;
}

TEST(Text, CaseOfAsciiLettersOnly) {
  EXPECT_TRUE(text::EqualsIgnoreCaseAscii("Kod_Operatora", "KOD_OPERATORA"));
  EXPECT_FALSE(text::EqualsIgnoreCaseAscii("KOD", "KODY"));
  EXPECT_FALSE(text::EqualsIgnoreCaseAscii("ŁÓDŹ", "łódź"));  // other letters compare as they are
  EXPECT_EQ(text::ToLowerAscii("ŁÓDŹ Abc"), "ŁÓdŹ abc");
}

TEST(Text, CutCountsUtf16UnitsAndNeverSplitsAPair) {
  EXPECT_EQ(text::CutToUtf16Units("żółw", 3), "żół");
  EXPECT_EQ(text::CutToUtf16Units("ab\xF0\x9F\x93\xA6", 3), "ab");  // the pair needs two units
  EXPECT_EQ(text::CutToUtf16Units("abc", 10), "abc");
  EXPECT_EQ(text::Utf16Length("\xF0\x9F\x93\xA6"), 2u);
}

// The marks are Unicode's: every code point as the ICU of the native build classes it.
TEST(Text, CombiningMarksAreUnicodesGeneralCategoryM) {
  for (UChar32 c = 0; c <= 0x10FFFF; ++c)
    ASSERT_EQ(text::IsCombiningMark(static_cast<char32_t>(c)), (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0)
        << std::hex << c;
}

// A cut between whole characters: no pair split, and a letter never parted from its marks.
TEST(Text, CutBetweenWholeCharacters) {
  const struct {
    std::string in;
    std::size_t units;
    std::string out;
    const char* why;
  } cases[] = {
      {"abc", 10, "abc", "short enough"},
      {"żółw", 3, "żół", "Polish letters one unit each"},
      {"ab\xF0\x9F\x93\xA6", 3, "ab", "the pair needs two units"},
      {"abq\xCC\x87", 3, "ab", "q and its dot go together"},
      {"abq\xCC\x87", 4, "abq\xCC\x87", "both fit"},
      {"aq\xCC\x87\xCC\xA3x", 3, "a", "a letter with two marks, the second beyond the cut"},
      {"aq\xCC\x87\xCC\xA3x", 4, "aq\xCC\x87\xCC\xA3", "the letter and both marks"},
      {"\xCC\x87\xCC\x87x", 1, "", "marks with no letter before them"},
      {"a\xFF\xCC\x87x", 2, "a", "a malformed byte is a character that its mark goes with"},
      {"a\xE2\x82\xCC\x87", 2, "a", "a sequence cut short is one character"},
      {"ab\xCC\x87", 1, "a", "the cut before the letter keeps what came before"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.in.substr(0, text::WholeCharactersPrefixBytes(c.in, c.units)), c.out);
  }
}

TEST(Text, PlainlyComposedTextNeedsNoNormalizing) {
  EXPECT_TRUE(text::PlainlyComposed("Zażółć gęślą jaźń ŁÓDŹ 24/7"));
  EXPECT_TRUE(text::PlainlyComposed(""));
  EXPECT_FALSE(text::PlainlyComposed("z\xCC\x87"));  // U+0307, the first byte of the marks
  EXPECT_FALSE(text::PlainlyComposed("北京"));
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

// The characters a varchar column of code page 1250 can hold, as SQL Server stores the others.
TEST(CodePage1250Fit, KeepsWhatTheCodePageHoldsAndBestFitsOrReplacesTheRest) {
  const std::pair<char16_t, char16_t> cases[] = {
      {u'a', u'a'},      {u'\0', u'\0'},     // ASCII as it stands
      {u'ł', u'ł'},      {u'Ż', u'Ż'},       // Polish letters are the code page's own
      {u'€', u'€'},      {u'„', u'„'},       // so are its signs
      {u'à', u'a'},      {u'Ø', u'O'},       // best-fit letters
      {u'½', u'1'},      {u'\u0131', u'i'},  // dotless i
      {u'\uFF21', u'A'}, {u'\u2002', u' '},  // fullwidth A, en space
      {u'北', u'?'},     {u'\uFFFD', u'?'},  // nothing close: the default character
      {u'\xD83D', u'?'}, {u'\xDE00', u'?'},  // each half of a surrogate pair
      {u'\u0081', u'?'}, {u'\u0080', u'?'},  // C1 controls: no byte that every converter takes
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(text::FitToCodePage1250(in), out) << std::hex << static_cast<int>(in);
}

// Checked against the C library's converter for every BMP character: what code page 1250 holds is
// kept, and whatever comes out is a character of the code page (the bulk load's client converts it).
TEST(CodePage1250Fit, EveryResultIsACharacterOfTheCodePage) {
  std::string all, fitted;
  std::vector<char16_t> units;
  for (char32_t u = 1; u <= 0xFFFF; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    units.push_back(static_cast<char16_t>(u));
    text::AppendUtf8(u, all);
    text::AppendUtf8(text::FitToCodePage1250(static_cast<char16_t>(u)), fitted);
  }
  // One byte, or one "?", for each character.
  const std::string ansi = platform::Utf8ToAnsi(all);
  const std::string ansiFitted = platform::Utf8ToAnsi(fitted);
  ASSERT_EQ(ansi.size(), units.size());
  ASSERT_EQ(ansiFitted.size(), units.size());
  int kept = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    const char16_t fit = text::FitToCodePage1250(u);
    if (ansi[i] != '?' || u == u'?') {
      ++kept;
      EXPECT_EQ(fit, u) << std::hex << static_cast<int>(u);
    }
    EXPECT_TRUE(ansiFitted[i] != '?' || fit == u'?') << std::hex << static_cast<int>(u);
  }
  EXPECT_EQ(kept, 250);  // the 255 bytes after NUL less the five that 1250 leaves undefined
}

}  // namespace
}  // namespace paczki
