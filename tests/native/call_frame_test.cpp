#include "exports/RamaWywolania.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "exports/ArgumentLiczbowy.h"
#include "platform/result.h"
#include "tests/support/allocation_limit.h"

namespace paczki::exports {
namespace {

using Text = Argument<"tekst">;
using Other = Argument<"inny">;

// The frame's result as text, freed as the host frees it.
std::string TextOf(char* p) {
  // EXPECT doesn't stop the function, so the next line still has to guard against null.
  EXPECT_NE(p, nullptr);
  std::string s = p ? p : "";
  platform::FreeResult(p);
  return s;
}

// A workflow of one argument whose outcome each test picks.
std::string (*g_work)(const Text&) = nullptr;
std::string OneArgument(const Text& text) {
  return g_work(text);
}
std::string RunWith(const char* ansi, std::string (*work)(const Text&)) {
  g_work = work;
  return TextOf(WykonajEksport("OneArgument", &OneArgument, Ansi<Text>{ansi}));
}

std::string TwoArguments(const Text& first, const Other& second) {
  EXPECT_EQ(first, std::optional<std::string>("Zażółć"));
  EXPECT_FALSE(second.has_value());
  return "gęś";
}

TEST(CallFrame, ArgumentsArriveConvertedInTheirOrderAndNullsAsMissing) {
  EXPECT_EQ(TextOf(WykonajEksport("TwoArguments", &TwoArguments, Ansi<Text>{"Za\xBF\xF3\xB3\xE6"},
                                  Ansi<Other>{nullptr})),
            "g\xEA\x9C");
  // Arguments in another order than the entry point's do not compile.
  static_assert(std::is_invocable_v<decltype(&WykonajEksport<Text, Other>), std::string_view,
                                    decltype(&TwoArguments), Ansi<Text>, Ansi<Other>>);
  static_assert(!std::is_invocable_v<decltype(&WykonajEksport<Text, Other>), std::string_view,
                                     decltype(&TwoArguments), Ansi<Other>, Ansi<Text>>);
}

TEST(CallFrame, ANumericArgumentIsNamedByItsType) {
  EXPECT_EQ(LiczbaArgumentu(IdObiektu(std::nullopt)), 0);
  EXPECT_EQ(LiczbaArgumentu(IdFirmy(" 42 ")), 42);
  EXPECT_EQ(
      RunWith("12a", [](const Text& t) { return std::to_string(LiczbaArgumentu(IdObiektu(t.value()))); }),
      "Nieprawid\xB3owa warto\x9C\xE6 argumentu idObiektu: \x84"
      "12a\x94 nie jest liczb\xB9 ca\xB3kowit\xB9.");
}

TEST(CallFrame, EmptyResultIsOneNulByte) {
  g_work = [](const Text&) { return std::string(); };
  char* p = WykonajEksport("OneArgument", &OneArgument, Ansi<Text>{nullptr});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], '\0');
  platform::FreeResult(p);
}

TEST(CallFrame, NoFailureCrossesTheBoundary) {
  EXPECT_EQ(RunWith("", [](const Text&) -> std::string { throw BladArgumentu("zły argument"); }),
            "z\xB3y argument");
  EXPECT_EQ(RunWith("", [](const Text&) -> std::string { throw std::runtime_error("awaria"); }),
            "Wyst\xB9pi\xB3 b\xB3\xB9"
            "d:\r\nawaria");
  EXPECT_EQ(RunWith("", [](const Text&) -> std::string { throw 42; }),
            "Wyst\xB9pi\xB3 b\xB3\xB9"
            "d:\r\nNieznany b\xB3\xB9"
            "d.");
}

TEST(CallFrame, FailureTextReachesTheHostWhenTheCodePageCannotBeUsed) {
  const char* old = std::getenv("PACZKI_ANSI_CODEPAGE");
  // Copied at once, as setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  setenv("PACZKI_ANSI_CODEPAGE", "NO-SUCH-CODEPAGE", 1);
  const std::string r = RunWith("x", [](const Text&) { return std::string(); });
  if (old)
    setenv("PACZKI_ANSI_CODEPAGE", saved.c_str(), 1);
  else
    unsetenv("PACZKI_ANSI_CODEPAGE");
  // The message, in ASCII since no code page is at hand, and never "" (nothing to report).
  EXPECT_EQ(r, "Wystapil blad:\r\nNieznana strona kodowa: NO-SUCH-CODEPAGE");
}

// While it lives, every operator new of this thread fails, as when memory has run out.
std::optional<testing_support::LimitAllocations> g_noMemory;

TEST(CallFrame, OutOfMemoryWhileReportingAFailureStillReturnsAMessage) {
  g_work = [](const Text&) -> std::string {
    g_noMemory.emplace(0);
    throw std::runtime_error("awaria");
  };
  char* p = WykonajEksport("OneArgument", &OneArgument, Ansi<Text>{nullptr});
  g_noMemory.reset();
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "Wystapil blad:\r\nBrak pamieci.");
  platform::FreeResult(p);
}

// The same with the trace on: its exit line needs memory too, and is what goes, not the message.
TEST(CallFrame, OutOfMemoryWithTheTraceOnStillReturnsAMessage) {
  setenv("PACZKI_TRACE", "/dev/null", 1);
  g_work = [](const Text&) -> std::string {
    g_noMemory.emplace(0);
    throw std::runtime_error("awaria");
  };
  char* p = WykonajEksport("OneArgument", &OneArgument, Ansi<Text>{"Password=Qz7k"});
  g_noMemory.reset();
  unsetenv("PACZKI_TRACE");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "Wystapil blad:\r\nBrak pamieci.");
  platform::FreeResult(p);
}

}  // namespace
}  // namespace paczki::exports
