#include "exports/CallFrame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "exports/NumericArgument.h"
#include "platform/result.h"

// While set, every operator new of this thread fails, as when memory has run out.
thread_local bool g_failAllocations = false;

void* operator new(std::size_t size) {
  if (g_failAllocations) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (g_failAllocations) return nullptr;
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace paczki::exports {
namespace {

std::string RunToText(
    std::initializer_list<const char*> args,
    const std::function<std::string(const std::vector<std::optional<std::string>>&)>& entry) {
  char* p = RunExport(args, entry);
  EXPECT_NE(p, nullptr);
  std::string s = p ? p : "";
  platform::FreeResult(p);
  return s;
}

TEST(CallFrame, ArgumentsArriveConvertedAndNullsAsMissing) {
  const std::string r = RunToText({"Za\xBF\xF3\xB3\xE6", nullptr}, [](const auto& a) {
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0], std::optional<std::string>("Zażółć"));
    EXPECT_FALSE(a[1].has_value());
    return std::string("gęś");
  });
  EXPECT_EQ(r, "g\xEA\x9C");
}

TEST(CallFrame, EmptyResultIsOneNulByte) {
  char* p = RunExport({}, [](const auto&) { return std::string(); });
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], '\0');
  platform::FreeResult(p);
}

TEST(CallFrame, NoFailureCrossesTheBoundary) {
  EXPECT_EQ(RunToText({}, [](const auto&) -> std::string { throw ArgumentError("zły argument"); }),
            "z\xB3y argument");
  EXPECT_EQ(RunToText({}, [](const auto&) -> std::string { throw std::runtime_error("awaria"); }),
            "Wyst\xB9pi\xB3 b\xB3\xB9"
            "d:\r\nawaria");
  EXPECT_EQ(RunToText({}, [](const auto&) -> std::string { throw 42; }),
            "Wyst\xB9pi\xB3 b\xB3\xB9"
            "d:\r\nNieznany b\xB3\xB9"
            "d.");
}

TEST(CallFrame, FailureTextReachesTheHostWhenTheCodePageCannotBeUsed) {
  const char* old = std::getenv("PACZKI_ANSI_CODEPAGE");
  const std::string saved = old ? old : "";
  setenv("PACZKI_ANSI_CODEPAGE", "NO-SUCH-CODEPAGE", 1);
  const std::string r = RunToText({"x"}, [](const auto&) { return std::string(); });
  if (old)
    setenv("PACZKI_ANSI_CODEPAGE", saved.c_str(), 1);
  else
    unsetenv("PACZKI_ANSI_CODEPAGE");
  // The message, in ASCII since no code page is at hand, and never "" (nothing to report).
  EXPECT_EQ(r, "Wystapil blad:\r\nNieznana strona kodowa: NO-SUCH-CODEPAGE");
}

TEST(CallFrame, OutOfMemoryWhileReportingAFailureStillReturnsAMessage) {
  char* p = RunExport({}, [](const auto&) -> std::string {
    g_failAllocations = true;
    throw std::runtime_error("awaria");
  });
  g_failAllocations = false;
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "Wystapil blad:\r\nBrak pamieci.");
  platform::FreeResult(p);
}

}  // namespace
}  // namespace paczki::exports
