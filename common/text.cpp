/*
 * Converts text between UTF-8 and UTF-16, measures and cuts UTF-8 by UTF-16 units, and trims and
 * compares it. The functions that read UTF-8 by code point go through Decode; except in
 * WellFormedLength, a malformed sequence then becomes U+FFFD and counts as one unit. Lengths, cuts
 * and conversions therefore agree on the same bad input.
 */
#include "common/text.h"

#include <algorithm>
#include <cstdint>

namespace paczki::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMalformed = 0xFFFFFFFF;  // Decode's own mark; never a code point

// Decodes one code point from `s` at `i`, advancing `i`; malformed input yields kMalformed.
char32_t Decode(std::string_view s, std::size_t& i) {
  // The caller must ensure i < s.size(). This byte is consumed even when malformed, so loops over
  // a text always advance.
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1Fu;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0Fu;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07u;
    min = 0x10000;
  } else {
    return kMalformed;
  }
  // A byte that does not continue the sequence is left unread and starts the next code point: E2
  // 82 41 gives one malformed mark, then "A".
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) return kMalformed;
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return kMalformed;
    cp = (cp << 6) | (b & 0x3Fu);
    ++i;
  }
  // Refuses overlong forms (C0 80 would give 0, below min 0x80), values past Unicode's end, and
  // surrogates encoded as UTF-8 (ED A0 80 would give U+D800).
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kMalformed;
  return cp;
}

char32_t DecodeOrReplace(std::string_view s, std::size_t& i) {
  const char32_t cp = Decode(s, i);
  return cp == kMalformed ? kReplacement : cp;
}

}  // namespace

char32_t NextCodePoint(std::string_view utf8, std::size_t& i) {
  return DecodeOrReplace(utf8, i);
}

// 0 means empty or malformed. A genuine U+FFFD (EF BF BD) gives 3, because the test is against
// kMalformed, not kReplacement.
std::size_t WellFormedLength(std::string_view utf8) {
  if (utf8.empty()) return 0;
  std::size_t i = 0;
  return Decode(utf8, i) == kMalformed ? 0 : i;
}

std::size_t EncodeUtf8(char32_t cp, char* out) {
  static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  const std::size_t n = Utf8Length(cp);
  if (n == 1) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  // Fills from the last byte back, six bits at a time, leaving the top bits for the lead byte:
  // U+20AC gives AC, 82, then E0 | 2 = E2.
  for (std::size_t k = n - 1; k > 0; --k) {
    out[k] = static_cast<char>(0x80 | (cp & 0x3F));
    cp >>= 6;
  }
  out[0] = static_cast<char>(kLead[n] | cp);
  return n;
}

void AppendUtf8(char32_t codePoint, std::string& out) {
  char bytes[4];
  out.append(bytes, EncodeUtf8(codePoint, bytes));
}

std::size_t EncodeUtf16(char32_t cp, char16_t* out) {
  if (cp < 0x10000) {
    out[0] = static_cast<char16_t>(cp);
    return 1;
  }
  // U+1F600 leaves v = 0xF600: the high ten bits 0x3D give D83D, the low ten 0x200 give DE00.
  const char32_t v = cp - 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (v >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
  return 2;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input: no sequence yields more units than it has bytes.
  out.reserve(utf8.size());
  char16_t units[2];
  for (std::size_t i = 0; i < utf8.size();) out.append(units, EncodeUtf16(DecodeOrReplace(utf8, i), units));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00u);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A surrogate without its partner has no valid UTF-8 form.
      cp = kReplacement;
    }
    AppendUtf8(cp, out);
  }
  return out;
}

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size();) units += DecodeOrReplace(utf8, i) >= 0x10000 ? 2u : 1u;
  return units;
}

std::size_t Utf16PrefixBytes(std::string_view utf8, std::size_t units) {
  // A text of at most `units` bytes has at most `units` units: no count needed.
  if (utf8.size() <= units) return utf8.size();
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t next = i;
    const std::size_t width = DecodeOrReplace(utf8, next) >= 0x10000 ? 2u : 1u;
    // A surrogate pair is never split: "a" and U+1F600 cut to 2 units keep only the "a", 1 byte.
    if (used + width > units) break;
    used += width;
    i = next;
  }
  return i;
}

std::size_t WholeCharactersPrefixBytes(std::string_view utf8, std::size_t units) {
  std::size_t end = Utf16PrefixBytes(utf8, units);
  if (end == utf8.size()) return end;
  std::size_t next = end;
  // The cut is harmless unless a mark follows it. For "ae" plus U+0301 and 2 units, end is 2, the
  // mark comes next, so "e" is given up too and the result is 1. The result can be 0.
  if (!IsCombiningMark(DecodeOrReplace(utf8, next))) return end;
  // The character that begins before its marks goes with them: back over the marks that fitted and
  // over the character they belong to.
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    std::size_t i = start;
    char32_t cp = DecodeOrReplace(utf8, i);
    if (i != end) {  // a malformed byte stands for itself
      start = end - 1;
      cp = kReplacement;
    }
    end = start;
    if (!IsCombiningMark(cp)) break;
  }
  return end;
}

bool PlainlyComposed(std::string_view utf8) {
  unsigned char highest = 0;
  for (const char c : utf8) highest = std::max(highest, static_cast<unsigned char>(c));
  // U+0300, the first combining mark, is CC 80, so lower bytes mean code points below it. False
  // proves nothing: the euro sign (E2 82 AC) fails too.
  return highest < 0xCC;
}

// May part a letter from its combining marks, unlike WholeCharactersPrefixBytes.
std::string CutToUtf16Units(std::string_view utf8, std::size_t units) {
  return std::string(utf8.substr(0, Utf16PrefixBytes(utf8, units)));
}

std::string_view Trim(std::string_view s) {
  auto is_space = [](std::string_view t, std::size_t pos, std::size_t& len) {
    const auto c = static_cast<unsigned char>(t[pos]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
      len = 1;
      return true;
    }
    if (c == 0xC2 && pos + 1 < t.size()) {  // U+0085, U+00A0
      const auto d = static_cast<unsigned char>(t[pos + 1]);
      if (d == 0x85 || d == 0xA0) {
        len = 2;
        return true;
      }
    }
    return false;
  };
  std::size_t len = 0;
  while (!s.empty() && is_space(s, 0, len)) s.remove_prefix(len);
  // The len == 2 test matters: in "x a" the byte before last is a one-byte space, and without the
  // test " a" would be removed.
  while (!s.empty()) {
    if (static_cast<unsigned char>(s.back()) <= 0x20 && is_space(s, s.size() - 1, len)) {
      s.remove_suffix(1);
    } else if (s.size() >= 2 && is_space(s, s.size() - 2, len) && len == 2) {
      s.remove_suffix(2);
    } else {
      break;
    }
  }
  return s;
}

std::string_view TrimAsciiSpace(std::string_view s) {
  while (!s.empty() && IsAsciiSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsAsciiSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToLowerAscii(c);
  return out;
}

bool EqualsIgnoreCaseAscii(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ToLowerAscii(x) == ToLowerAscii(y);
         });
}

}  // namespace paczki::text
