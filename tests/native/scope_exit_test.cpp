#include "common/scope_exit.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace paczki {
namespace {

// The work runs once however the scope is left, a return or an exception, and not at all once
// released.
TEST(ScopeExit, RunsOnEveryWayOutUnlessReleased) {
  int runs = 0;
  const auto leave = [&](bool release, bool fail) {
    ScopeExit guard([&runs] { ++runs; });
    if (release) guard.Release();
    if (fail) throw std::runtime_error("x");
  };
  leave(false, false);
  EXPECT_EQ(runs, 1);
  EXPECT_THROW(leave(false, true), std::runtime_error);
  EXPECT_EQ(runs, 2);
  leave(true, false);
  EXPECT_THROW(leave(true, true), std::runtime_error);
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace paczki
