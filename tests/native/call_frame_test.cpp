#include "exports/CallFrame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "exports/NumericArgument.h"
#include "platform/result.h"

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

}  // namespace
}  // namespace paczki::exports
