#pragma once
// Texts are UTF-8 std::string inside the library; these convert at the edges that need UTF-16
// (Win32 W calls, ODBC wide binding) and implement the character counts that rules are written in.
#include <cstddef>
#include <string>
#include <string_view>

namespace paczki::text {

// Invalid UTF-8 bytes become U+FFFD, so a conversion never fails.
std::u16string Utf8ToUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// The one UTF-8 decoder and the one encoder of the library; everything else converts through them.
//
// One code point of `utf8` at `i`, advancing `i`; malformed input yields U+FFFD (one for the lead
// byte and the continuation bytes that follow it, up to the first byte that cannot).
char32_t NextCodePoint(std::string_view utf8, std::size_t& i);
// The bytes of the well-formed character at the start of `utf8`; 0 when it is malformed or cut short
// (an overlong form, a surrogate, a code point above U+10FFFF, a stray continuation byte).
std::size_t WellFormedLength(std::string_view utf8);
// The UTF-8 bytes of one code point (at most 4) written at `out`; their number.
std::size_t EncodeUtf8(char32_t codePoint, char* out);
constexpr std::size_t Utf8Length(char32_t codePoint) {
  return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}
void AppendUtf8(char32_t codePoint, std::string& out);
// The UTF-16 units of one code point (a surrogate pair beyond the BMP) written at `out`; their number.
std::size_t EncodeUtf16(char32_t codePoint, char16_t* out);

// Length of a text in UTF-16 code units, the unit in which column and parameter sizes are counted.
std::size_t Utf16Length(std::string_view utf8);
// The first `units` UTF-16 code units of `utf8`; never splits a surrogate pair. The prefix's
// length in bytes, for a cut that needs no copy.
std::string CutToUtf16Units(std::string_view utf8, std::size_t units);
std::size_t Utf16PrefixBytes(std::string_view utf8, std::size_t units);

// Whether `c` is a combining mark (General_Category M: Mn, Mc and Me of Unicode 15.0): a part of
// the character before it.
bool IsCombiningMark(char32_t c);
// The first `units` UTF-16 code units of `utf8` as whole characters: never a surrogate pair split,
// never a character parted from the combining marks that follow it (when its marks do not all fit,
// the character goes with them). The prefix's length in bytes. The cut of the texts a row stores.
std::size_t WholeCharactersPrefixBytes(std::string_view utf8, std::size_t units);
// Whether `utf8` is in normalization form C without asking: every character lies below U+0300
// (every byte below 0xCC), where nothing composes or reorders. One compare a byte, so that only the
// rare text with accents written apart, or with other scripts, goes to the normalization.
bool PlainlyComposed(std::string_view utf8);

// The character of code page 1250 that Windows' conversion (WideCharToMultiByte without
// WC_NO_BEST_FIT_CHARS, as SQL Server stores an nvarchar text in a varchar column of a Polish
// collation) makes of one UTF-16 unit: the unit itself where the code page has it, Windows' best-fit
// letter where it has one ("à" as "a", "Ø" as "O"), else "?" (each half of a surrogate pair too, so
// a character beyond the BMP becomes "??"). The result is always a character of the code page.
char16_t FitToCodePage1250(char16_t unit);

// White space at both ends removed (the Unicode white space of ASCII and Latin-1 plus U+00A0).
std::string_view Trim(std::string_view s);
// The blanks of the C locale's isspace (" \t\n\v\f\r"), the only ones that connection-string readers
// skip, and a text without them at its ends.
constexpr bool IsAsciiSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
std::string_view TrimAsciiSpace(std::string_view s);

constexpr char ToLowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string ToLowerAscii(std::string_view s);
// Compared letter by letter, without a copy of either.
bool EqualsIgnoreCaseAscii(std::string_view a, std::string_view b);

}  // namespace paczki::text
