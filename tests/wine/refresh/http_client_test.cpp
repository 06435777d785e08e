// The HTTP client of the DLL's build (WinHTTP) against the native ShipX stand-ins: the table of
// answers both clients take alike (tests/native/refresh/http_cases.h, which the native tests run
// through curl), and the body handed on as it arrives.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/http.h"
#include "tests/native/refresh/http_cases.h"

namespace {

std::string Base(const char* portVariable) {
  const char* port = std::getenv(portVariable);
  return std::string("http://127.0.0.1:") + (port ? port : "0");
}

// Page 1 of a stand-in, as its own client reads it.
std::string PageOne(const std::string& base) {
  const auto r = paczki::platform::HttpGet(base + "/v1/points?page=1&per_page=500", "Content-Type",
                                           "application/json", http_cases::Small());
  EXPECT_EQ(r.status, 200) << r.clientWords;
  return r.body;
}

class WinHttpClient : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("PACZKI_SHIPX_GOOD_PORT"), nullptr) << "run through with-shipx-servers.sh";
  }
};

TEST_F(WinHttpClient, TheAnswersBothClientsTakeAlike) {
  const std::string good = Base("PACZKI_SHIPX_GOOD_PORT");
  const std::string small = Base("PACZKI_SHIPX_SMALL_PORT");
  const std::string page = PageOne(Base("PACZKI_SHIPX_PLAIN_PORT"));
  const std::string smallPage = PageOne(small);
  ASSERT_GT(page.size(), 1000000u);
  paczki::platform::HttpConnections connections;
  for (const auto& c : http_cases::Cases(Base("PACZKI_SHIPX_PLAIN_PORT"))) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    const auto r =
        paczki::platform::HttpGet(connections, http_cases::FaultUrl(c.smallPages ? small : good, c.fault),
                                  "Content-Type", "application/json", c.limits);
    http_cases::Check(c, r, c.smallPages ? smallPage : page, std::chrono::steady_clock::now() - start);
  }
}

// The pull interface under WinHTTP: the body in the pieces as they came.
TEST_F(WinHttpClient, GivesTheBodyAsItArrives) {
  const std::string small = Base("PACZKI_SHIPX_SMALL_PORT");
  paczki::platform::HttpConnections connections;
  http_cases::CheckThePiecesComeAsTheyArrive(connections, small, PageOne(small));
}

}  // namespace
