// paczki-host's own rules: which export a name or "#N" picks, and the Polish counts in its texts.
#include "tools/paczki-host/usage.h"

#include <gtest/gtest.h>

#include <string>

namespace paczki_host {
namespace {

// The rows sit on the edges of the rule: exactly 1 gives "argument"; a last digit of 2 to 4 gives
// "argumenty" unless the last two digits are 12 to 14; the rest give "argumentów". So 22 and 123
// take "argumenty" while 12 and 112 do not.
TEST(PaczkiHostUsage, ArgumentCountTakesThePolishPluralForm) {
  struct Case {
    std::size_t count;
    const char* expected;
    const char* why;
  };
  const Case kCases[] = {
      {0, "0 argumentów", "none takes the genitive plural"},
      {1, "1 argument", "one alone is singular"},
      {2, "2 argumenty", "2 to 4 take the nominative plural"},
      {4, "4 argumenty", "the last of the 2-4 range"},
      {5, "5 argumentów", "5 and up take the genitive plural"},
      {6, "6 argumentów", "the count of ordinals 2 to 4"},
      {11, "11 argumentów", "teens are genitive, 1 in the units or not"},
      {12, "12 argumentów", "12 to 14 are teens, not 2 to 4"},
      {14, "14 argumentów", "the last teen of that kind"},
      {21, "21 argumentów", "a 1 in the units after 20 is not singular"},
      {22, "22 argumenty", "2 to 4 in the units again after the teens"},
      {112, "112 argumentów", "the teen rule looks at the last two digits"},
      {123, "123 argumenty", "and the 2-4 rule at the last one"},
  };
  for (const Case& c : kCases) EXPECT_EQ(ArgumentCount(c.count), c.expected) << c.why;
}

TEST(PaczkiHostUsage, PickExportTakesExactNamesAndOrdinalsInDigitsOnly) {
  struct Case {
    const char* text;
    int ordinal;  // 0: refused
    const char* why;
  };
  const Case kCases[] = {
      {"PaczkiPobierzPunktyOdbioru", 1, "the name of ordinal 1"},
      {"PaczkiPobierzEtykieteIDrukuj", 4, "the name of ordinal 4, the longest"},
      {"#1", 1, "an ordinal"},
      {"#4", 4, "the last ordinal"},
      {"#04", 4, "a leading zero is still the number"},
      {"paczkipobierzetykiete", 0, "export names are exact, letter case included"},
      {"PaczkiPobierzEtykiete@24", 0, "a decorated name is not the export's"},
      {"#1x", 0, "trailing text after the number"},
      {"#", 0, "no number at all"},
      {"# 1", 0, "a blank, which the number reader alone would allow"},
      {"#+1", 0, "a sign, which the number reader alone would allow"},
      {"#0", 0, "ordinals start at 1"},
      {"#5", 0, "the library has four exports"},
      {"#4294967297", 0, "a number that would wrap to 1 in 32 bits"},
  };
  for (const Case& c : kCases) {
    // PickExport returns either a pointer to an export or a text that tells why none was picked,
    // so the alternative held is the verdict.
    const auto picked = PickExport(c.text);
    if (c.ordinal == 0) {
      // Only the kind of result is checked for each refusal; the wording is compared once, after
      // the loop.
      EXPECT_TRUE(std::holds_alternative<std::string>(picked)) << c.text << ": " << c.why;
    } else {
      // ASSERT leaves the test here, because std::get on the wrong alternative would throw and
      // hide which text was at fault.
      ASSERT_TRUE(std::holds_alternative<const ExportInfo*>(picked)) << c.text << ": " << c.why;
      EXPECT_EQ(std::get<const ExportInfo*>(picked)->ordinal, c.ordinal) << c.text << ": " << c.why;
    }
  }
  // The refusal quotes the text as it was given, with its "#", and names the range of valid
  // ordinals.
  EXPECT_EQ(std::get<std::string>(PickExport("#1x")), "„#1x” nie jest numerem funkcji: podaj #1 do #4");
}

TEST(PaczkiHostUsage, TextsNameEveryExportWithItsArgumentsInOrder) {
  const std::string usage = Usage();
  // The line end is part of each searched text, so an argument added after the last one fails as
  // surely as one left out or moved.
  for (const char* line : {"  #1 PaczkiPobierzPunktyOdbioru connectionString idFirmy\n",
                           "  #2 PaczkiPobierzEtykiete connectionString idFirmy idUzytkownika idObiektu "
                           "prgKod kodUzycia\n",
                           "  #3 PaczkiPobierzProtokolOdbioru connectionString idFirmy idUzytkownika "
                           "idObiektu prgKod kodUzycia\n",
                           "  #4 PaczkiPobierzEtykieteIDrukuj connectionString idFirmy idUzytkownika "
                           "idObiektu prgKod kodUzycia\n"})
    EXPECT_NE(usage.find(line), std::string::npos) << line;
  // kExports is indexed from 0 while ordinals start at 1, so entry 0 is shown as #1. The expected
  // and the given count each take their own plural form: 2 argumenty, 6 argumentów.
  EXPECT_EQ(WrongArgumentCount(kExports[0], 6),
            "funkcja PaczkiPobierzPunktyOdbioru (#1) przyjmuje 2 argumenty (connectionString idFirmy), "
            "podano 6 argumentów");
  // The singular stands on the given side here, next to a genitive plural for the expected 6.
  EXPECT_EQ(WrongArgumentCount(kExports[1], 1),
            "funkcja PaczkiPobierzEtykiete (#2) przyjmuje 6 argumentów (connectionString idFirmy "
            "idUzytkownika idObiektu prgKod kodUzycia), podano 1 argument");
}

}  // namespace
}  // namespace paczki_host
