// The HTTP seam against the ShipX stand-in: what arrives, compressed pages, the body as it comes,
// and what each kind of broken, slow, redirected or hostile answer gives the caller (never a
// failure: status 0, an empty body and the reason when no whole answer came, within the request's
// bounds). The table of http_cases.h runs under Wine too, through WinHTTP.
#include <gtest/gtest.h>

#include <chrono>
#include <iterator>

#include "platform/http.h"
#include "refresh_fixture.h"
#include "tests/native/refresh/http_cases.h"

namespace paczki::points::testing {
namespace {

using platform::HttpError;
using shipx_standin::Fault;
using std::chrono::milliseconds;

TEST(HttpGet, ReadsAWholePageAsksForCompressionAndDecodesIt) {
  shipx_standin::Server shipx;
  const auto pages = shipx_standin::GeneratePages(RealPage(), 1000, 500);
  shipx.set_pages(pages);
  for (const bool compress : {true, false}) {
    SCOPED_TRACE(compress ? "the service compresses" : "the service does not compress");
    shipx.set_compression(compress);
    shipx.clear_requests();
    const auto r = platform::HttpGet(shipx.base_url() + "/v1/points?page=2&per_page=500", "Content-Type",
                                     "application/json", http_cases::Small());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.error, HttpError::None) << r.clientWords;
    EXPECT_EQ(r.body, pages[1]);  // about a megabyte, byte for byte
    const auto got = shipx.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "GET");
    EXPECT_EQ(got[0].path, "/v1/points");
    EXPECT_EQ(got[0].query, "page=2&per_page=500");
    EXPECT_EQ(got[0].header("content-type"), "application/json");
    EXPECT_EQ(got[0].header("accept-encoding"), "gzip, deflate");
  }
}

TEST(HttpGet, TheAnswersBothClientsTakeAlike) {
  shipx_standin::Server shipx;
  shipx_standin::Server elsewhere;
  shipx_standin::Server small;
  const auto pages = shipx_standin::GeneratePages(RealPage(), 1000, 500);
  const auto smallPages = shipx_standin::GeneratePages(RealPage(), 10, 500);
  shipx.set_pages(pages);
  elsewhere.set_pages(pages);
  small.set_pages(smallPages);
  // The requests go on connections passed from one to the next, as a download's pages do.
  platform::HttpConnections connections;
  for (const auto& c : http_cases::Cases(elsewhere.base_url())) {
    SCOPED_TRACE(c.name);
    const std::string url = http_cases::FaultUrl((c.smallPages ? small : shipx).base_url(), c.fault);
    const auto start = std::chrono::steady_clock::now();
    const auto r = platform::HttpGet(connections, url, "Content-Type", "application/json", c.limits);
    http_cases::Check(c, r, c.smallPages ? smallPages[0] : pages[0],
                      std::chrono::steady_clock::now() - start);
  }
}

// The pull interface: the status first, then the body piece by piece as it arrives.
TEST(HttpRequest, GivesTheBodyAsItArrives) {
  shipx_standin::Server small;
  const auto pages = shipx_standin::GeneratePages(RealPage(), 10, 500);
  small.set_pages(pages);
  platform::HttpConnections connections;
  http_cases::CheckThePiecesComeAsTheyArrive(connections, small.base_url(), pages[0]);
}

struct Broken {
  const char* name;
  Fault fault;
  int status;
  bool body;
  HttpError error;
};

TEST(HttpGet, BrokenSlowAndHostileAnswers) {
  shipx_standin::Server shipx;
  const auto pages = shipx_standin::GeneratePages(RealPage(), 1000, 500);
  shipx.set_pages(pages);
  const Broken cases[] = {
      {"empty body", Fault::Empty(), 200, false, HttpError::None},
      {"error status with a JSON body", Fault::Status(503, R"({"error":"x"})"), 503, true, HttpError::None},
      {"connection broken mid-body", Fault::Broken(), 0, false, HttpError::Broken},
      {"slow answer within the bounds", Fault::Slowly(milliseconds(200)), 200, true, HttpError::None},
      {"one byte every 50 ms", Fault::Trickling(milliseconds(50)), 0, false, HttpError::Rate},
      {"fast enough, too long", Fault::Trickling(milliseconds(10), 2000), 0, false, HttpError::Deadline},
      {"a body without end", Fault::Endless(), 0, false, HttpError::Size},
      {"a compression bomb", Fault::Bomb(256u << 20), 0, false, HttpError::Size},
  };
  // The requests go on connections passed from one to the next, as a download's pages do: whatever
  // a broken answer did to its connection, the next request gets its whole page.
  platform::HttpConnections connections;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shipx.fail_page(1, c.fault);
    const auto start = std::chrono::steady_clock::now();
    const auto r = platform::HttpGet(connections, shipx.base_url() + "/v1/points?page=1&per_page=500",
                                     "Content-Type", "application/json", http_cases::Small());
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(2000 + 1000));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(!r.body.empty(), c.body);
    EXPECT_EQ(r.error, c.error) << r.clientWords;
    EXPECT_EQ(r.clientWords.empty(), c.error == HttpError::None) << r.clientWords;
    if (c.fault.kind == shipx_standin::FaultKind::ErrorStatus) {
      EXPECT_EQ(r.body, c.fault.body);
    }
    const auto next = platform::HttpGet(connections, shipx.base_url() + "/v1/points?page=2&per_page=500",
                                        "Content-Type", "application/json", http_cases::Small());
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(next.body, pages[1]);
  }
  EXPECT_EQ(shipx.requests().size(), 2 * std::size(cases));  // each sent once, none again
}

TEST(HttpGet, NoServiceGivesNoResponseAndTheClientsReason) {
  shipx_standin::Server plain;
  const struct {
    std::string url;
    HttpError error;
  } cases[] = {
      {"http://127.0.0.1:1/v1/points?page=1", HttpError::Connection},
      {"http://nazwa-ktorej-nie-ma.invalid/v1/points", HttpError::Name},
      {"https://127.0.0.1:" + std::to_string(plain.port()) + "/v1/points", HttpError::Tls},
      {"ftp://127.0.0.1/v1/points", HttpError::Address},
      {"nie adres", HttpError::Address},
  };
  // Bounds that no failure here comes near, on a loaded machine too: the reason is the client's own.
  platform::HttpLimits wide = http_cases::Small();
  wide.deadline = std::chrono::seconds(60);
  wide.window = std::chrono::seconds(30);
  wide.minRate = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto r = platform::HttpGet(c.url, "Content-Type", "application/json", wide);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(r.error, c.error) << r.clientWords;
    EXPECT_EQ(r.clientWords.rfind("curl ", 0), 0u) << r.clientWords;
  }
}

}  // namespace
}  // namespace paczki::points::testing
