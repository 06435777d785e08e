// The ShipX client against the ShipX stand-in and the TDS test server: which pages it asks for and
// where, one load after the last page, and a failure that loads nothing and tells the user once.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <utility>

#include "points/RestRequester.h"
#include "refresh_fixture.h"

namespace paczki::points::testing {
namespace {

using shipx_standin::Fault;
using shipx_standin::FaultKind;

class RestRequesterTest : public RefreshTest {
 protected:
  RestRequester requester_{500, server_.connection_string()};
};

TEST_F(RestRequesterTest, ReadsEveryPageOnceInOrderThenLoadsOnce) {
  shipx_.set_pages(shipx_standin::GeneratePages(RealPage(), 1200, 500));
  SeedPreviousShipX();
  requester_.CallApi();

  EXPECT_EQ(requester_.IloscPobranych(), 1200);
  EXPECT_EQ(requester_.Blad(), "");
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_EQ(PagesAsked(shipx_), (std::vector<int>{1, 2, 3}));
  for (const auto& r : shipx_.requests()) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/v1/points");
    EXPECT_EQ(r.query, "page=" + std::to_string(*r.page) + "&per_page=500");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
  }
  EXPECT_TRUE(sandbox_.requests().empty());
  // The previous rows are replaced by one load of every page's points, in the pages' order.
  ASSERT_EQ(Bulks().size(), 1u);
  EXPECT_EQ(Bulks()[0].rows, 1200);
  const auto rows = Points("SHIPX");
  ASSERT_EQ(rows.size(), 1200u);
  EXPECT_EQ(rows.front()[0], "ADA01M");
  EXPECT_EQ(rows.front()[1], "Kościuszki");
  EXPECT_EQ(rows.front()[2], "Adamów");
  EXPECT_EQ(rows[500][0], "ADA01M-1");
}

TEST_F(RestRequesterTest, TestModeAsksTheSandbox) {
  sandbox_.set_pages(shipx_standin::GeneratePages(RealPage(), 10, 500));
  requester_.TrybTestowy(true);
  requester_.CallApi();
  EXPECT_EQ(requester_.IloscPobranych(), 10);
  EXPECT_EQ(PagesAsked(sandbox_), std::vector<int>{1});
  EXPECT_TRUE(shipx_.requests().empty());
}

// A service that moved (here, to the sandbox's address) keeps loading: the client follows the
// redirects of each page, relative and absolute, whatever the status.
TEST_F(RestRequesterTest, ARedirectedServiceLoads) {
  const auto pages = shipx_standin::GeneratePages(RealPage(), 1200, 500);
  shipx_.set_pages(pages);
  sandbox_.set_pages(pages);
  shipx_.fail_page(1, Fault::RedirectTo(sandbox_.base_url() + "/v1/points?page=1&per_page=500", 301));
  shipx_.fail_page(2, Fault::RedirectTo("points?page=2&per_page=500&moved=1", 308, 1));
  shipx_.fail_page(3, Fault::RedirectTo(sandbox_.base_url() + "/v1/points?page=3&per_page=500", 307));
  requester_.CallApi();
  EXPECT_EQ(requester_.IloscPobranych(), 1200) << requester_.Blad();
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_EQ(PagesAsked(shipx_), (std::vector<int>{1, 2, 2, 3}));
  EXPECT_EQ(PagesAsked(sandbox_), (std::vector<int>{1, 3}));
  EXPECT_EQ(shipx_.requests()[2].query, "page=2&per_page=500&moved=1");
}

TEST_F(RestRequesterTest, NoPagesLoadNothing) {
  shipx_.set_pages({});  // total_pages 0 and no items
  SeedPreviousShipX();
  requester_.CallApi();
  EXPECT_EQ(requester_.IloscPobranych(), 0);
  EXPECT_EQ(requester_.Blad(), "");
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_EQ(PagesAsked(shipx_), std::vector<int>{1});
  EXPECT_TRUE(server_.calls().empty()) << "nothing is deleted or loaded";
  EXPECT_EQ(CountOf("SHIPX"), 2);
}

struct PageFault {
  const char* name;
  int page;
  Fault fault;
  const char* inBlad;  // a piece of the diagnostic text
};

TEST_F(RestRequesterTest, AFailingPageLoadsNothingAndShowsOneMessage) {
  const PageFault cases[] = {
      {"empty body on page 2", 2, Fault::Empty(), "Pusta odpowiedź usługi ShipX (HTTP 200)"},
      {"error status, JSON without total_pages, page 2", 2,
       Fault::Status(500, R"({"status":500,"error":"internal_error","message":"Ups"})"), "HTTP 500"},
      {"error status, JSON without total_pages, page 1", 1,
       Fault::Status(401, R"({"status":401,"error":"token_invalid"})"), "HTTP 401"},
      {"an error page that is no JSON", 2, Fault::Status(502, "<html>Bad Gateway</html>"), "strona 2"},
      {"connection broken mid-body on page 2", 2, Fault::Broken(), "nie odpowiedziała"},
  };
  shipx_.set_pages(shipx_standin::GeneratePages(RealPage(), 1500, 500));
  SeedPreviousShipX();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::scripted::Reset();
    server_.clear_calls();
    shipx_.clear_requests();
    shipx_.clear_faults();
    shipx_.fail_page(c.page, c.fault);
    RestRequester requester(500, server_.connection_string());
    requester.CallApi();

    const auto boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("CallApi błąd - ", 0), 0u) << boxes[0].text;
    EXPECT_EQ(boxes[0].caption, "");
    EXPECT_EQ(boxes[0].number, 0) << "no icon";
    EXPECT_NE(requester.Blad().find(c.inBlad), std::string::npos) << requester.Blad();
    EXPECT_NE(requester.Blad().find("strona " + std::to_string(c.page)), std::string::npos)
        << requester.Blad();
    EXPECT_EQ(requester.IloscPobranych(), 0);
    std::vector<int> asked;
    for (int p = 1; p <= c.page; ++p) asked.push_back(p);
    EXPECT_EQ(PagesAsked(shipx_), asked);
    EXPECT_TRUE(server_.calls().empty()) << "nothing of page 1 reaches the database";
    const auto rows = Points("SHIPX");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "STARY1");
    EXPECT_EQ(rows[1][0], "STARY2");
  }
}

TEST_F(RestRequesterTest, ItemsThatAreNoPointsFailThePage) {
  const auto item = [](const std::string& name) {
    return R"({"name":")" + name +
           R"(","type":["parcel_locker"],"status":"Operating","location_description":"x",)"
           R"("location_description_2":null,"opening_hours":"24/7","payment_available":false,)"
           R"("payment_type":null,"address_details":{"city":"Łódź","province":"łódzkie",)"
           R"("post_code":"90-001","street":"Piotrkowska","building_number":"1","flat_number":null}})";
  };
  struct Case {
    const char* name;
    std::string items;
  } cases[] = {
      {"a number among the items", "[" + item("A1") + ",7]"},
      {"items as an object", "{\"a\":" + item("A1") + "}"},
      {"a point without address_details", R"([{"name":"A2","type":[]}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::scripted::Reset();
    shipx_.set_pages({R"({"total_pages":1,"items":)" + c.items + "}"});
    RestRequester requester(500, server_.connection_string());
    requester.CallApi();
    EXPECT_EQ(MessageBoxes().size(), 1u);
    EXPECT_NE(requester.Blad(), "");
    EXPECT_EQ(requester.IloscPobranych(), 0);
  }
  // Null or a plain value as items holds no point; an empty page gives no load.
  for (const char* items : {"null", "\"brak\"", "[]"}) {
    host::scripted::Reset();
    shipx_.set_pages({std::string(R"({"total_pages":1,"items":)") + items + "}"});
    RestRequester requester(500, server_.connection_string());
    requester.CallApi();
    EXPECT_TRUE(MessageBoxes().empty()) << items;
    EXPECT_EQ(requester.Blad(), "") << items;
  }
}

// The points of a page as the service sends them, with total_pages changed on page 1.
std::vector<std::string> PagesAnnouncing(int points, const std::string& totalPages) {
  auto pages = shipx_standin::GeneratePages(RealPage(), points, 500);
  const std::string real = "\"total_pages\":" + std::to_string(pages.size());
  pages[0].replace(pages[0].find(real), real.size(), "\"total_pages\":" + totalPages);
  return pages;
}

// A service that is slow, endless or lies ends the refresh within its bounds, as any failure of a
// page does: one box, the reason in Blad, the previous points kept. The bounds are made small
// here through PACZKI_SHIPX_GRANICE.
TEST_F(RestRequesterTest, AHostileServiceEndsTheRefreshWithinItsBounds) {
  ScopedEnv bounds("PACZKI_SHIPX_GRANICE",
                   "strona_ms=1500,okno_ms=300,predkosc=20000,strona_bajty=4000000,pobranie_ms=4000");
  const auto pages = shipx_standin::GeneratePages(RealPage(), 1500, 500);
  auto escapedNul = pages;
  escapedNul[1].replace(escapedNul[1].find(R"("name":")"), 8, R"("name":"A\u0000)");
  auto changing = pages;
  changing[1].replace(changing[1].find("\"total_pages\":3"), 15, "\"total_pages\":4");
  struct Case {
    const char* name;
    std::vector<std::string> pages;
    std::optional<std::pair<int, Fault>> fault;
    const char* inBox;
    std::vector<int> asked;  // empty: every page a little slow, the pages asked not checked
  } cases[] = {
      {"one byte every 50 ms",
       pages,
       {{1, Fault::Trickling(std::chrono::milliseconds(50))}},
       "wolniej niż",
       {1}},
      {"steady but too slow for the page's deadline",
       pages,
       {{2, Fault::Trickling(std::chrono::milliseconds(10), 2000)}},
       "w ciągu 1,5 s",
       {1, 2}},
      {"a body without end", pages, {{1, Fault::Endless()}}, "większa niż", {1}},
      {"a compression bomb", pages, {{2, Fault::Bomb(256u << 20)}}, "większa niż", {1, 2}},
      {"total_pages that no real service gives",
       PagesAnnouncing(1500, "1000000000"),
       {},
       "total_pages 1000000000",
       {1}},
      {"total_pages that changes", changing, {}, "zmieniła total_pages z 3 na 4", {1, 2}},
      {"total_pages 0 on a page of points", PagesAnnouncing(500, "0"), {}, "total_pages 0", {1}},
      {"total_pages -1 on a page of points", PagesAnnouncing(500, "-1"), {}, "total_pages -1", {1}},
      {"more points than asked for",
       shipx_standin::GeneratePages(RealPage(), 501, 501),
       {},
       "501 punktów",
       {1}},
      {"503 with a page as its body", pages, {{1, Fault::Status(503, pages[0])}}, "HTTP 503", {1}},
      {"a redirect that never ends",
       pages,
       {{2, Fault::RedirectTo("/v1/points?page=2&per_page=500")}},
       "przekierowała zapytanie więcej niż 5 razy",
       {1, 2, 2, 2, 2, 2, 2}},
      {"an escaped NUL in a point", escapedNul, {}, "NUL", {1, 2}},
      {"every page slow, the whole download too long", pages, {}, "nie zmieściło się w 600 ms", {}},
  };
  sandbox_.set_pages(pages);
  SeedPreviousShipX();
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::scripted::Reset();
    server_.clear_calls();
    shipx_.clear_requests();
    sandbox_.clear_requests();
    shipx_.clear_faults();
    shipx_.set_pages(c.pages);
    if (c.fault) shipx_.fail_page(c.fault->first, c.fault->second);
    std::optional<ScopedEnv> wholeDownload;
    if (c.asked.empty()) {
      for (int p = 1; p <= 3; ++p) shipx_.fail_page(p, Fault::Slowly(std::chrono::milliseconds(250)));
      wholeDownload.emplace("PACZKI_SHIPX_GRANICE", "okno_ms=300,predkosc=20000,pobranie_ms=600");
    }
    RestRequester requester(500, server_.connection_string());
    const auto start = std::chrono::steady_clock::now();
    requester.CallApi();
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_LT(took, std::chrono::seconds(8));
    const auto boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(c.inBox), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].text.rfind("CallApi błąd - ", 0), 0u) << boxes[0].text;
    EXPECT_NE(requester.Blad().find(c.inBox), std::string::npos) << requester.Blad();
    EXPECT_EQ(requester.IloscPobranych(), 0);
    if (!c.asked.empty()) {
      EXPECT_EQ(PagesAsked(shipx_), c.asked);
    }
    EXPECT_TRUE(sandbox_.requests().empty());
    EXPECT_TRUE(server_.calls().empty()) << "nothing reaches the database";
    EXPECT_EQ(CountOf("SHIPX"), 2);
  }
}

TEST_F(RestRequesterTest, AnEscapedNulInAnApaczkaPointIsRefusedAsARawOne) {
  requester_.PunktyApaczka(
      R"({"response":{"points":{"W1":{"type":"PUDO","name":"Żabka","address":{"street":"Ży\u0000tnia",)"
      R"("house_number":"3","postal_code":"01-014","city":"Warszawa"},"foreign_address_id":"W1"}}}})");
  EXPECT_EQ(requester_.IloscPobranych(), 0);
  EXPECT_NE(requester_.Blad().find("NUL"), std::string::npos) << requester_.Blad();
  EXPECT_EQ(MessageBoxes().size(), 1u);
  EXPECT_TRUE(server_.calls().empty());
}

TEST_F(RestRequesterTest, AnUnreachableServiceIsOneMessageInTheClientsWords) {
  const struct {
    std::string url;
    std::string message;
    const char* client;
  } cases[] = {
      {"http://127.0.0.1:1", "Serwer usługi ShipX nie przyjął połączenia.", "curl 7: "},
      {"http://nazwa-ktorej-nie-ma.invalid", "Nie można rozpoznać nazwy serwera usługi ShipX.", "curl 6: "},
      {"https://127.0.0.1:" + std::to_string(shipx_.port()),
       "Nie udało się nawiązać bezpiecznego połączenia (TLS) z usługą ShipX.", "curl 35: "},
  };
  SeedPreviousShipX();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    host::scripted::Reset();
    ScopedEnv nowhere("PACZKI_SHIPX_URL", c.url);
    RestRequester requester(500, server_.connection_string());
    requester.CallApi();
    const auto boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "CallApi błąd - " + c.message);
    // The kind, the message, the page and address, and the client's own words.
    const std::string blad = requester.Blad();
    EXPECT_EQ(
        blad.rfind(
            "Brak odpowiedzi usługi: " + c.message + " (strona 1, " + c.url + "/v1/points, " + c.client, 0),
        0u)
        << blad;
    EXPECT_EQ(requester.IloscPobranych(), 0);
    EXPECT_EQ(CountOf("SHIPX"), 2);
  }
}

TEST(GraniceShipX, TheTestSettingOnlyTightens) {
  const GraniceShipX real;
  {
    ScopedEnv none("PACZKI_SHIPX_GRANICE", "");
    const GraniceShipX g = GraniceShipX::Biezace();
    EXPECT_EQ(g.strona, real.strona);
    EXPECT_EQ(g.predkosc, real.predkosc);
  }
  ScopedEnv bounds("PACZKI_SHIPX_GRANICE",
                   "strona_ms=1500,okno_ms=99999999,predkosc=20000,strona_bajty=x,pobranie_ms=0,strony=5");
  const GraniceShipX g = GraniceShipX::Biezace();
  EXPECT_EQ(g.strona, std::chrono::milliseconds(1500));
  EXPECT_EQ(g.okno, real.okno) << "a longer window would loosen";
  EXPECT_EQ(g.predkosc, 20000u);
  EXPECT_EQ(g.strona_bajty, real.strona_bajty) << "not a number";
  EXPECT_EQ(g.pobranie, real.pobranie) << "0 is no bound";
  EXPECT_EQ(g.strony, real.strony) << "not a setting";
  ScopedEnv slower("PACZKI_SHIPX_GRANICE", "predkosc=1");
  EXPECT_EQ(GraniceShipX::Biezace().predkosc, real.predkosc) << "a lower least rate would loosen";
}

TEST(AdresShipX, DefaultsAndOverrides) {
  {
    ScopedEnv none("PACZKI_SHIPX_URL", "");
    ScopedEnv none2("PACZKI_SHIPX_SANDBOX_URL", "");
    EXPECT_EQ(AdresShipX(false), "https://api-shipx-pl.easypack24.net");
    EXPECT_EQ(AdresShipX(true), "https://sandbox-api-shipx-pl.easypack24.net");
  }
  ScopedEnv production("PACZKI_SHIPX_URL", "http://10.0.0.5:8080/");
  ScopedEnv sandbox("PACZKI_SHIPX_SANDBOX_URL", "https://proxy.example/shipx");
  EXPECT_EQ(AdresShipX(false), "http://10.0.0.5:8080");
  EXPECT_EQ(AdresShipX(true), "https://proxy.example/shipx");
}

}  // namespace
}  // namespace paczki::points::testing
