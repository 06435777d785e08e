// The Windows rules of PDF printing as tables: how a Windows program splits its command line, the
// reader's command line, which names may go onto it, and which registry key names the reader.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/process.h"
#include "printing/PdfPrinting.h"

namespace paczki {
namespace {

using platform::SplitCommandLine;
using printing::PdfPrinting;
using Args = std::vector<std::string>;

// Whole argument vectors are compared, so an argument that is empty, missing or extra fails a row
// as surely as a wrong character does.
TEST(SplitCommandLine, AsTheMicrosoftRuntimeParsesIt) {
  struct Case {
    const char* line;
    Args args;
    const char* why;
  };
  // Raw strings keep the backslash counts exactly as the splitter sees them. The second row holds
  // a real tab between b and c, and turning it into a blank would leave tabs untested. In the row
  // with three backslashes before a quote, the first two give one backslash and the third makes
  // the quote literal, hence a\"b.
  const Case cases[] = {
      {R"("C:\Program Files\R.exe" /n /t)", {R"(C:\Program Files\R.exe)", "/n", "/t"}, "quoted program"},
      {R"(C:\R.exe a  b	c)", {R"(C:\R.exe)", "a", "b", "c"}, "blanks and tabs separate"},
      {R"(C:\dir\R.exe "a b" "")", {R"(C:\dir\R.exe)", "a b", ""}, "quoted blank, empty argument"},
      {R"("C:\dir\"R.exe x)", {R"(C:\dir\R.exe)", "x"}, "the program has no backslash rules"},
      {R"(p a\\b a\b)", {"p", R"(a\\b)", R"(a\b)"}, "backslashes not before a quote are literal"},
      {R"(p "a\\" b)", {"p", R"(a\)", "b"}, "2n backslashes before a quote: n, and the quote closes"},
      {R"(p "a\" b")", {"p", R"(a" b)"}, "2n+1 backslashes: n and a literal quote"},
      {R"(p "a\\\"b")", {"p", R"(a\"b)"}, "three backslashes and a quote"},
      {R"(p "a""b")", {"p", R"(a"b)"}, "a doubled quote inside quotes is one quote"},
      {R"(p a"b c"d)", {"p", "ab cd"}, "quotes anywhere in an argument"},
      {R"(p  /n /t "C:\f.pdf" "HP" )", {"p", "/n", "/t", R"(C:\f.pdf)", "HP"}, "the reader's own line"},
      {R"(p "unclosed)", {"p", "unclosed"}, "a quote left open ends with the line"},
      {"", {""}, "nothing: an empty program"},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.why << ": " << c.line;
}

// The lines are compared as exact text, so the two blanks before /n and the one blank after the
// printer name are part of what is expected.
TEST(ReaderCommandLine, ProgramQuotedUnlessItAlreadyIs) {
  struct Case {
    const char* program;
    const char* line;
    const char* why;
  };
  // Only the first and last characters after trimming decide about quoting. "C:\A.exe" %1 starts
  // with a quote but ends with 1, so it gets an outer pair and begins with two quotes.
  const Case cases[] = {
      {R"(C:\Adobe\AcroRd32.exe)", R"("C:\Adobe\AcroRd32.exe"  /n /t "C:\t\a.pdf" "HP 1" )", "plain path"},
      {"  C:\\Adobe\\AcroRd32.exe \t", R"("C:\Adobe\AcroRd32.exe"  /n /t "C:\t\a.pdf" "HP 1" )", "trimmed"},
      {R"("C:\Adobe\Acrobat.exe")", R"("C:\Adobe\Acrobat.exe"  /n /t "C:\t\a.pdf" "HP 1" )",
       "already quoted"},
      {R"( "C:\A.exe" )", R"("C:\A.exe"  /n /t "C:\t\a.pdf" "HP 1" )", "quoted after trimming"},
      // The open command of the file type, taken as it is: what begins and ends with a quote stays
      // as it is, arguments and all; anything else is quoted once more around the whole.
      {R"("C:\A.exe" "%1")", R"("C:\A.exe" "%1"  /n /t "C:\t\a.pdf" "HP 1" )", "an open command"},
      {R"("C:\A.exe" %1)", R"(""C:\A.exe" %1"  /n /t "C:\t\a.pdf" "HP 1" )", "quoted at the start only"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PdfPrinting::WierszPolecenia(c.program, R"(C:\t\a.pdf)", "HP 1"), c.line) << c.why;
  // The empty pair of quotes keeps the printer's place on the line. Without it the splitter would
  // return one argument fewer.
  EXPECT_EQ(PdfPrinting::WierszPolecenia("R.exe", "f.pdf", ""), R"("R.exe"  /n /t "f.pdf" "" )")
      << "no printer: an empty quoted argument";
}

// A name may go onto the line exactly when the reader gets it back as one argument, unchanged.
TEST(ReaderCommandLine, ANameIsAllowedExactlyWhenItArrivesWhole) {
  struct Case {
    const char* name;
    bool allowed;
    const char* why;
  };
  const Case cases[] = {
      {"HP LaserJet 400", true, "blanks"},
      {R"(\\serwer\Etykiety)", true, "a printer connection"},
      {R"(C:\Users\Łukasz\Temp\etykieta_zbiorcza-20240102 [0].pdf)", true, "Polish letters, brackets"},
      {"", true, "empty"},
      {R"(a\b)", true, "a backslash inside"},
      {R"(HP" /s "x)", false, "a quote would end the argument and start others"},
      {R"(HP")", false, "a quote at the end"},
      {R"(Etykiety\)", false, "a trailing backslash escapes the closing quote"},
      {R"(Etykiety\\)", false, "two trailing backslashes would arrive as one"},
  };
  // Each name is judged twice: by the rule, and by building the real line and splitting it again.
  for (const Case& c : cases) {
    EXPECT_EQ(PdfPrinting::MoznaPrzekazacCzytnikowi(c.name), c.allowed) << c.why << ": " << c.name;
    const Args got = SplitCommandLine(PdfPrinting::WierszPolecenia("R.exe", R"(C:\a.pdf)", c.name));
    const bool whole = got == Args{"R.exe", "/n", "/t", R"(C:\a.pdf)", c.name};
    // Equality works in both directions: a rule that refuses a name which would arrive whole fails
    // here too, not just one that lets a broken name through.
    EXPECT_EQ(whole, c.allowed) << "the rule and the parse disagree: " << c.name;
  }
}

TEST(ReaderCommandLine, ARefusedNameIsNamedInTheMessage) {
  try {
    PdfPrinting::SprawdzArgumentyCzytnika({R"(C:\a.pdf)"}, R"(HP" /s ")");
    // Without this the test would pass silently if nothing were thrown.
    FAIL() << "not refused";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(
        std::string(e.what()),
        "Nazwa drukarki [HP\" /s \"] zawiera cudzysłów albo kończy się ukośnikiem odwrotnym, więc nie można "
        "jej przekazać programowi Adobe Reader.");
  }
  // The first file is fine and the second holds a quote, so a check that stopped after the first
  // file would fail here.
  EXPECT_THROW(PdfPrinting::SprawdzArgumentyCzytnika({R"(C:\a.pdf)", R"(C:\"b.pdf)"}, "HP"),
               std::invalid_argument);
  EXPECT_NO_THROW(PdfPrinting::SprawdzArgumentyCzytnika({}, ""));
}

// Taken together, the rows fix both orders: PrintPDFs tries reader, acrobat, open, and PrintPDF
// tries acrobat, reader, open.
TEST(ReaderLookup, EachOperationPrefersItsOwnReader) {
  using Keys = std::map<std::string, platform::MachineKey>;
  const std::string reader = PdfPrinting::cAppKey00, acrobat = PdfPrinting::cAppKey02,
                    open = PdfPrinting::cAppKey01;
  struct Case {
    Keys keys;
    const char* pdfs;  // what PrintPDFs finds; "!" for the failure
    const char* pdf;   // what PrintPDF finds
    const char* why;
  };
  const Case cases[] = {
      {{{reader, {true, "R"}}, {acrobat, {true, "A"}}, {open, {true, "O"}}}, "R", "A", "all three"},
      {{{acrobat, {true, "A"}}, {open, {true, "O"}}}, "A", "A", "no Reader"},
      {{{reader, {true, "R"}}, {open, {true, "O"}}}, "R", "R", "no Acrobat"},
      {{{open, {true, R"("C:\A.exe")"}}},
       R"("C:\A.exe")",
       R"("C:\A.exe")",
       "only the open command, unchanged"},
      {{{reader, {true, std::nullopt}}, {acrobat, {true, "A"}}},
       "!",
       "A",
       "a first key without a value fails"},
      {{}, "!", "!", "nothing installed"},
  };
  for (const Case& c : cases) {
    // Stands in for the registry. A key missing from the map comes back as a default MachineKey,
    // and the search moves on to the next key. A key that is present without a value ends the
    // search with an error instead, as the row with nullopt shows.
    const auto read = [&](const std::string& key) {
      const auto it = c.keys.find(key);
      return it == c.keys.end() ? platform::MachineKey{} : it->second;
    };
    const auto find = [&](const PdfPrinting::KolejnoscKluczy& order) -> std::string {
      // Only std::runtime_error becomes "!". An exception of another kind escapes and fails the
      // test.
      try {
        return PdfPrinting::ZnajdzCzytnik(order, read);
      } catch (const std::runtime_error&) {
        return "!";
      }
    };
    EXPECT_EQ(find(PdfPrinting::KolejnoscPrintPDFs), c.pdfs) << c.why;
    EXPECT_EQ(find(PdfPrinting::KolejnoscPrintPDF), c.pdf) << c.why;
  }
  // The table reduces each failure to "!", so the message text is checked separately here.
  try {
    PdfPrinting::ZnajdzCzytnik(PdfPrinting::KolejnoscPrintPDFs,
                               [](const std::string&) { return platform::MachineKey{}; });
    ADD_FAILURE() << "no key holds a reader, yet one was found";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Nie zainstalowano programu Adobe Reader.");
  }
}

}  // namespace
}  // namespace paczki
