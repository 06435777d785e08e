/*
 * Checks how text arguments become 32-bit integers. A table pairs each text with the value
 * ParseInt32 must give, or with nothing when the text must be refused, and one loop compares them
 * all. A second test goes through LiczbaArgumentu, where an absent text gives 0 and a malformed
 * one raises BladArgumentu with a full Polish message.
 */
#include "common/number.h"
#include "exports/ArgumentLiczbowy.h"

#include <gtest/gtest.h>

#include <optional>

namespace paczki::exports {
namespace {

struct Case {
  const char* text;
  // Empty means the text must be refused, which keeps a refusal apart from a text that reads as 0.
  std::optional<std::int32_t> expected;
  const char* why;
};

const Case kCases[] = {
    {"42", 42, "plain digits"},
    {"  42  ", 42, "blanks around are allowed"},
    {"\t42\r\n", 42, "any white space around"},
    {"+42", 42, "a leading plus is the sign"},
    {"-42", -42, "a leading minus is the sign"},
    {"007", 7, "leading zeros"},
    {"2147483647", 2147483647, "largest int32"},
    {"-2147483648", INT32_MIN, "smallest int32"},
    {"2147483648", std::nullopt, "one above the largest int32"},
    {"-2147483649", std::nullopt, "one below the smallest"},
    {"99999999999999999999", std::nullopt, "far out of range must not wrap"},
    {"", std::nullopt, "empty"},
    {"   ", std::nullopt, "blanks only"},
    {"+", std::nullopt, "a sign alone"},
    {"+-4", std::nullopt, "two signs"},
    {"- 4", std::nullopt, "blank between sign and digits"},
    {"4 2", std::nullopt, "blank inside the number"},
    {"1.5", std::nullopt, "decimal fraction"},
    {"1,5", std::nullopt, "decimal comma"},
    {"0x1A", std::nullopt, "hexadecimal with prefix"},
    {"1A", std::nullopt, "hexadecimal digits"},
    {"1 000", std::nullopt, "group separator (blank)"},
    {"1,000", std::nullopt, "group separator (comma)"},
    {"1e3", std::nullopt, "exponent"},
    {"42-", std::nullopt, "trailing sign"},
    {"(42)", std::nullopt, "parentheses"},
};

TEST(NumericArgument, ParsesExactlyTheDecimalInt32Forms) {
  // The text is printed in quotes so that blanks and an empty text stay visible in a failure.
  for (const Case& c : kCases) EXPECT_EQ(ParseInt32(c.text), c.expected) << "\"" << c.text << "\": " << c.why;
}

TEST(NumericArgument, MissingTextIsZeroAndBadTextNamesArgumentAndQuotesIt) {
  EXPECT_EQ(LiczbaArgumentu("idFirmy", std::nullopt), 0);
  try {
    // FAIL is reached only if "12a" was accepted: its leading digits alone must not pass as 12.
    LiczbaArgumentu("idObiektu", std::string("12a"));
    FAIL() << "no error";
  } catch (const BladArgumentu& e) {
    EXPECT_STREQ(e.what(), "Nieprawidłowa wartość argumentu idObiektu: „12a” nie jest liczbą całkowitą.");
  }
}

}  // namespace
}  // namespace paczki::exports
