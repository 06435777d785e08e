// The HTTP seam against the ShipX stand-in: what arrives, compressed pages, and what each kind of
// broken, slow or hostile answer gives the caller (never a failure: status 0, an empty body and
// the reason when no whole answer came, within the request's bounds).
#include <gtest/gtest.h>

#include <chrono>
#include <iterator>

#include "platform/http.h"
#include "refresh_fixture.h"

namespace paczki::points::testing {
namespace {

using platform::HttpBlad;
using shipx_standin::Fault;
using std::chrono::milliseconds;

// Small bounds, so that a slow answer ends quickly.
platform::HttpGranice Granice() {
  platform::HttpGranice g;
  g.termin = milliseconds(1500);
  g.okno = milliseconds(300);
  g.predkosc = 20000;
  g.tresc = 4000000;
  return g;
}

TEST(HttpGet, ReadsAWholePageAsksForCompressionAndDecodesIt) {
  shipx_standin::Server shipx;
  const auto pages = shipx_standin::GeneratePages(RealPage(), 1000, 500);
  shipx.set_pages(pages);
  for (const bool compress : {true, false}) {
    SCOPED_TRACE(compress ? "the service compresses" : "the service does not compress");
    shipx.set_compression(compress);
    shipx.clear_requests();
    const auto r = platform::HttpGet(shipx.base_url() + "/v1/points?page=2&per_page=500", "Content-Type",
                                     "application/json", Granice());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.blad, HttpBlad::Brak) << r.bladKlienta;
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

struct Broken {
  const char* name;
  Fault fault;
  int status;
  bool body;
  HttpBlad blad;
};

TEST(HttpGet, BrokenSlowAndHostileAnswers) {
  shipx_standin::Server shipx;
  shipx_standin::Server elsewhere;
  elsewhere.set_pages(shipx_standin::GeneratePages(RealPage(), 1000, 500));
  const auto pages = shipx_standin::GeneratePages(RealPage(), 1000, 500);
  shipx.set_pages(pages);
  const Broken cases[] = {
      {"empty body", Fault::Empty(), 200, false, HttpBlad::Brak},
      {"error status with a JSON body", Fault::Status(503, R"({"error":"x"})"), 503, true, HttpBlad::Brak},
      {"connection broken mid-body", Fault::Broken(), 0, false, HttpBlad::Przerwane},
      {"slow answer within the bounds", Fault::Slowly(milliseconds(200)), 200, true, HttpBlad::Brak},
      {"one byte every 50 ms", Fault::Trickling(milliseconds(50)), 0, false, HttpBlad::Predkosc},
      {"fast enough, too long", Fault::Trickling(milliseconds(10), 2000), 0, false, HttpBlad::Termin},
      {"a body without end", Fault::Endless(), 0, false, HttpBlad::Rozmiar},
      {"a compression bomb", Fault::Bomb(256u << 20), 0, false, HttpBlad::Rozmiar},
      {"a redirect, not followed", Fault::RedirectTo(elsewhere.base_url() + "/v1/points?page=1"), 302, true,
       HttpBlad::Brak},
  };
  // The requests go on connections passed from one to the next, as a download's pages do: whatever
  // a broken answer did to its connection, the next request gets its whole page.
  platform::HttpPolaczenia polaczenia;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shipx.fail_page(1, c.fault);
    const auto start = std::chrono::steady_clock::now();
    const auto r = platform::HttpGet(polaczenia, shipx.base_url() + "/v1/points?page=1&per_page=500",
                                     "Content-Type", "application/json", Granice());
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1500 + 1000));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(!r.body.empty(), c.body);
    EXPECT_EQ(r.blad, c.blad) << r.bladKlienta;
    EXPECT_EQ(r.bladKlienta.empty(), c.blad == HttpBlad::Brak) << r.bladKlienta;
    if (c.fault.kind == shipx_standin::FaultKind::ErrorStatus) {
      EXPECT_EQ(r.body, c.fault.body);
    }
    const auto next = platform::HttpGet(polaczenia, shipx.base_url() + "/v1/points?page=2&per_page=500",
                                        "Content-Type", "application/json", Granice());
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(next.body, pages[1]);
  }
  EXPECT_EQ(shipx.requests().size(), 2 * std::size(cases));  // each sent once, none again
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(HttpGet, NoServiceGivesNoResponseAndTheClientsReason) {
  shipx_standin::Server plain;
  const struct {
    std::string url;
    HttpBlad blad;
  } cases[] = {
      {"http://127.0.0.1:1/v1/points?page=1", HttpBlad::Polaczenie},
      {"http://nazwa-ktorej-nie-ma.invalid/v1/points", HttpBlad::Nazwa},
      {"https://127.0.0.1:" + std::to_string(plain.port()) + "/v1/points", HttpBlad::Tls},
      {"ftp://127.0.0.1/v1/points", HttpBlad::Adres},
      {"nie adres", HttpBlad::Adres},
  };
  // Bounds that no failure here comes near, on a loaded machine too: the reason is the client's own.
  platform::HttpGranice szerokie = Granice();
  szerokie.termin = std::chrono::seconds(60);
  szerokie.okno = std::chrono::seconds(30);
  szerokie.predkosc = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto r = platform::HttpGet(c.url, "Content-Type", "application/json", szerokie);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(r.blad, c.blad) << r.bladKlienta;
    EXPECT_EQ(r.bladKlienta.rfind("curl ", 0), 0u) << r.bladKlienta;
  }
}

}  // namespace
}  // namespace paczki::points::testing
