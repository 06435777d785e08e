// The HTTP seam against the ShipX stand-in: what arrives, and what each kind of broken answer
// gives the caller (never a failure: status 0 and an empty body when no whole answer came).
#include <gtest/gtest.h>

#include <chrono>
#include <iterator>

#include "platform/http.h"
#include "refresh_fixture.h"

namespace paczki::points::testing {
namespace {

using shipx_standin::Fault;
using shipx_standin::FaultKind;

TEST(HttpGet, ReadsAWholePageAndSendsTheQueryAndTheHeader) {
  shipx_standin::Server shipx;
  const auto pages = shipx_standin::GeneratePages(RealPage(), 1000, 500);
  shipx.set_pages(pages);
  const auto r = platform::HttpGet(shipx.base_url() + "/v1/points?page=2&per_page=500", "Content-Type",
                                   "application/json");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, pages[1]);  // about a megabyte, byte for byte
  const auto got = shipx.requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "GET");
  EXPECT_EQ(got[0].path, "/v1/points");
  EXPECT_EQ(got[0].query, "page=2&per_page=500");
  EXPECT_EQ(got[0].header("content-type"), "application/json");
}

struct Broken {
  const char* name;
  Fault fault;
  int status;
  bool body;
};

TEST(HttpGet, BrokenAnswers) {
  const Broken cases[] = {
      {"empty body", {FaultKind::EmptyBody, 200, {}, {}}, 200, false},
      {"error status with a JSON body", {FaultKind::ErrorStatus, 503, R"({"error":"x"})", {}}, 503, true},
      {"connection broken mid-body", {FaultKind::BrokenConnection, 200, {}, {}}, 0, false},
      {"slow answer", {FaultKind::Slow, 200, {}, std::chrono::milliseconds(300)}, 200, true},
  };
  shipx_standin::Server shipx;
  const auto pages = shipx_standin::GeneratePages(RealPage(), 1000, 500);
  shipx.set_pages(pages);
  // The requests go on connections passed from one to the next, as a download's pages do: whatever
  // a broken answer did to its connection, the next request gets its whole page.
  platform::HttpPolaczenia polaczenia;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shipx.fail_page(1, c.fault);
    const auto r = platform::HttpGet(polaczenia, shipx.base_url() + "/v1/points?page=1&per_page=500",
                                     "Content-Type", "application/json");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(!r.body.empty(), c.body);
    if (c.fault.kind == FaultKind::ErrorStatus) {
      EXPECT_EQ(r.body, c.fault.body);
    }
    const auto next = platform::HttpGet(polaczenia, shipx.base_url() + "/v1/points?page=2&per_page=500",
                                        "Content-Type", "application/json");
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(next.body, pages[1]);
  }
  EXPECT_EQ(shipx.requests().size(), 2 * std::size(cases));  // each sent once, none again
}

TEST(HttpGet, NoServiceGivesNoResponse) {
  for (const char* url : {"http://127.0.0.1:1/v1/points?page=1", "ftp://127.0.0.1/v1/points", "nie adres"}) {
    SCOPED_TRACE(url);
    const auto r = platform::HttpGet(url, "Content-Type", "application/json");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.body.empty());
  }
}

}  // namespace
}  // namespace paczki::points::testing
