// The ShipX client against the ShipX stand-in and the TDS test server: which pages it asks for and
// where, one load after the last page, and a failure that loads nothing and tells the user once.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <utility>

#include "points/RestRequester.h"
#include "refresh_fixture.h"
#include "tests/support/allocation_limit.h"

namespace paczki::points::testing {
namespace {

using shipx_standin::Fault;
using shipx_standin::FaultKind;

// Adds a requester of 500 points a page to the base fixture. The tests that walk a table of cases
// build a requester per case instead, so that Blad and IloscPobranych left by one case cannot show
// up in the next.
class RestRequesterTest : public RefreshTest {
 protected:
  // Members of the base class are built before this one, so server_ can give its connection string
  // and both address variables are set by the time the constructor runs.
  RestRequester requester_{500, server_.connection_string()};
};

TEST_F(RestRequesterTest, ReadsEveryPageOnceInOrderThenLoadsOnce) {
  // 1200 points at 500 a page make three pages of 500, 500 and 200, hence pages 1, 2 and 3 below.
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
  // An exact 1200, not 1202, shows that the two seeded rows are gone. ASSERT ends the test here on
  // a mismatch, because the indexes below need the rows.
  ASSERT_EQ(rows.size(), 1200u);
  EXPECT_EQ(rows.front()[0], "ADA01M");
  EXPECT_EQ(rows.front()[1], "Kościuszki");
  EXPECT_EQ(rows.front()[2], "Adamów");
  // Page 1 fills indexes 0 to 499, so index 500 is the first point of page 2. It would differ if
  // the pages were joined in another order.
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
  // Page 1 is asked even when there is nothing to fetch, since total_pages is learnt from its
  // answer.
  EXPECT_EQ(PagesAsked(shipx_), std::vector<int>{1});
  // Seeding goes through exec_sql, which calls() does not list, so an empty list speaks for
  // CallApi alone.
  EXPECT_TRUE(server_.calls().empty()) << "nothing is deleted or loaded";
  EXPECT_EQ(CountOf("SHIPX"), 2);
}

// One way for a download to break. The page number counts from 1 and drives three things: where
// the fault is planted, the "strona N" expected in Blad, and the last page that may be asked.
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
  // 1500 points make three pages, so page 3 exists and would appear among the requests if the
  // download went on after a failed page 2.
  shipx_.set_pages(shipx_standin::GeneratePages(RealPage(), 1500, 500));
  SeedPreviousShipX();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once per test, not once per case, so the loop clears the boxes, calls, requests
    // and faults itself. Without clear_faults a fault planted on page 2 would still be there for
    // the case that breaks page 1.
    host::scripted::Reset();
    server_.clear_calls();
    shipx_.clear_requests();
    shipx_.clear_faults();
    shipx_.fail_page(c.page, c.fault);
    RestRequester requester(500, server_.connection_string());
    requester.CallApi();

    const auto boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with start 0 can match at the beginning only, so a result of 0 means "starts with".
    EXPECT_EQ(boxes[0].text.rfind("CallApi błąd - ", 0), 0u) << boxes[0].text;
    EXPECT_EQ(boxes[0].caption, "");
    EXPECT_EQ(boxes[0].number, 0) << "no icon";
    EXPECT_NE(requester.Blad().find(c.inBlad), std::string::npos) << requester.Blad();
    EXPECT_NE(requester.Blad().find("strona " + std::to_string(c.page)), std::string::npos)
        << requester.Blad();
    EXPECT_EQ(requester.IloscPobranych(), 0);
    // For a fault on page 2 this gives {1, 2}: the failed page is asked once, without a retry, and
    // no later page follows.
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
  // Builds one written-out point, so that a case can put a good point next to the bad part. Each
  // raw literal ends at the first parenthesis followed by a quote, which is why the name is
  // spliced in between two of them.
  const auto item = [](const std::string& name) {
    return R"({"name":")" + name +
           R"(","type":["parcel_locker"],"status":"Operating","location_description":"x",)"
           R"("location_description_2":null,"opening_hours":"24/7","payment_available":false,)"
           R"("payment_type":null,"address_details":{"city":"Łódź","province":"łódzkie",)"
           R"("post_code":"90-001","street":"Piotrkowska","building_number":"1","flat_number":null}})";
  };
  // The first two cases hold a well-formed point as well, yet the count must stay 0: one bad item,
  // or the wrong container, fails the whole page instead of being skipped.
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

// `pages` with page k announcing totals[k] as its total_pages (the JSON text).
std::vector<std::string> Announcing(std::vector<std::string> pages, const std::vector<std::string>& totals) {
  for (std::size_t k = 0; k < totals.size(); ++k)
    pages[k] = shipx_standin::WithTotalPages(pages[k], totals[k]);
  return pages;
}

// A service that is slow, endless or lies ends the refresh within its bounds, as any failure of a
// page does: one box, the reason in Blad, the previous points kept. The bounds are made small
// here through PACZKI_SHIPX_GRANICE.
TEST_F(RestRequesterTest, AHostileServiceEndsTheRefreshWithinItsBounds) {
  ScopedEnv bounds("PACZKI_SHIPX_GRANICE", "strona_ms=1500,okno_ms=300,predkosc=20000,strona_bajty=4000000");
  const auto pages = shipx_standin::GeneratePages(RealPage(), 1500, 500);
  struct Case {
    const char* name;
    std::vector<std::string> pages;
    std::optional<std::pair<int, Fault>> fault;
    const char* inBox;
    std::vector<int> asked;
  } cases[] = {
      {"one byte every 50 ms",
       pages,
       {{1, Fault::Trickling(std::chrono::milliseconds(50))}},
       "wolniej niż",
       {1}},
      {"a link that stalls before the first byte",
       pages,
       {{2, Fault::Slowly(std::chrono::seconds(20))}},
       "wolniej niż",
       {1, 2}},
      {"steady but too slow for the page's deadline",
       pages,
       {{2, Fault::Trickling(std::chrono::milliseconds(10), 2000)}},
       "w ciągu 1,5 s",
       {1, 2}},
      {"a body without end", pages, {{1, Fault::Endless()}}, "większa niż", {1}},
      {"a compression bomb", pages, {{2, Fault::Bomb(256u << 20)}}, "większa niż", {1, 2}},
      {"total_pages that no real service gives",
       Announcing(pages, {"1000000000"}),
       {},
       "total_pages 1000000000",
       {1}},
      {"total_pages 0 on a page of points",
       Announcing(shipx_standin::GeneratePages(RealPage(), 500, 500), {"0"}),
       {},
       "total_pages 0",
       {1}},
      {"total_pages -1 on a page of points",
       Announcing(shipx_standin::GeneratePages(RealPage(), 500, 500), {"-1"}),
       {},
       "total_pages -1",
       {1}},
      {"503 with a page as its body", pages, {{1, Fault::Status(503, pages[0])}}, "HTTP 503", {1}},
      {"a redirect that never ends",
       pages,
       {{2, Fault::RedirectTo("/v1/points?page=2&per_page=500")}},
       "przekierowała zapytanie więcej niż 5 razy",
       {1, 2, 2, 2, 2, 2, 2}},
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
    EXPECT_EQ(PagesAsked(shipx_), c.asked);
    EXPECT_TRUE(sandbox_.requests().empty());
    EXPECT_TRUE(server_.calls().empty()) << "nothing reaches the database";
    EXPECT_EQ(CountOf("SHIPX"), 2);
  }
}

// The latest total_pages governs a list that grew while it was read: the further pages are read
// and loaded with the rest. A page may also bring more points than it was asked for, and a
// total_pages written as 3.0 counts as 3.
TEST_F(RestRequesterTest, AListThatGrowsWhileItIsReadIsReadWhole) {
  const struct {
    const char* name;
    std::vector<std::string> pages;
    std::vector<int> asked;
    int loaded;
  } cases[] = {
      {"grown past a page during the download",
       Announcing(shipx_standin::GeneratePages(RealPage(), 1500, 500), {"2"}),
       {1, 2, 3},
       1500},
      {"grown twice",
       Announcing(shipx_standin::GeneratePages(RealPage(), 2000, 500), {"2", "3"}),
       {1, 2, 3, 4},
       2000},
      {"total_pages 3.0",
       Announcing(shipx_standin::GeneratePages(RealPage(), 1500, 500), {"3.0", "3.0", "3e0"}),
       {1, 2, 3},
       1500},
      {"pages of 600 for a page size of 500",
       shipx_standin::GeneratePages(RealPage(), 1200, 600),
       {1, 2},
       1200},
  };
  SeedPreviousShipX();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::scripted::Reset();
    shipx_.clear_requests();
    shipx_.set_pages(c.pages);
    RestRequester requester(500, server_.connection_string());
    requester.CallApi();
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_EQ(requester.Blad(), "");
    EXPECT_EQ(PagesAsked(shipx_), c.asked);
    EXPECT_EQ(requester.IloscPobranych(), c.loaded);
    EXPECT_EQ(CountOf("SHIPX"), c.loaded);
  }
}

// A list that shrank while it was read would replace every point with part of it: the download
// fails at the page that says so, and the previous points stay.
TEST_F(RestRequesterTest, AListThatShrinksWhileItIsReadKeepsThePreviousPoints) {
  const auto pages = shipx_standin::GeneratePages(RealPage(), 1500, 500);
  const struct {
    std::vector<std::string> totals;
    std::vector<int> asked;
    const char* inBox;
  } cases[] = {
      {{"3", "2"}, {1, 2}, "zmniejszyła total_pages z 3 na 2"},
      {{"3", "3", "2"}, {1, 2, 3}, "zmniejszyła total_pages z 3 na 2"},
      {{"2", "3", "2"}, {1, 2, 3}, "zmniejszyła total_pages z 3 na 2"},
  };
  SeedPreviousShipX();
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.totals));
    host::scripted::Reset();
    server_.clear_calls();
    shipx_.clear_requests();
    shipx_.set_pages(Announcing(pages, c.totals));
    RestRequester requester(500, server_.connection_string());
    requester.CallApi();
    const auto boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(c.inBox), std::string::npos) << boxes[0].text;
    EXPECT_NE(requester.Blad().find("strona " + std::to_string(c.asked.back())), std::string::npos)
        << requester.Blad();
    EXPECT_EQ(PagesAsked(shipx_), c.asked);
    EXPECT_EQ(requester.IloscPobranych(), 0);
    EXPECT_TRUE(server_.calls().empty()) << "nothing reaches the database";
    EXPECT_EQ(CountOf("SHIPX"), 2);
  }
}

// total_pages is any number of a whole value up to the cap; the cap itself is accepted and one
// more refused.
TEST(CzytajStrone, TotalPagesIsAWholeNumberUpToTheCap) {
  const struct {
    const char* total;
    std::optional<std::int32_t> read;  // nothing: refused
    const char* why;
  } cases[] = {
      {"1000", 1000, "the cap"},
      {"1000.0", 1000, "the cap written as a fraction"},
      {"1e3", 1000, "and in exponent form"},
      {"1001", std::nullopt, "one above the cap"},
      {"1001.0", std::nullopt, "one above, as a fraction"},
      {"1e300", std::nullopt, "far beyond any int"},
      {"18446744073709551615", std::nullopt, "beyond int64"},
      {"0", 0, "no pages"},
      {"-0.0", 0, "no pages, a negative zero"},
      {"2.5", std::nullopt, "no whole number"},
      {"\"3\"", std::nullopt, "a text"},
      {"null", std::nullopt, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.total) + ": " + c.why);
    JsonParser jp("");
    const std::string page = std::string(R"({"total_pages":)") + c.total + R"(,"items":[]})";
    if (c.read) {
      EXPECT_EQ(CzytajStrone(page, 200, "strona 1", jp).total_pages, *c.read);
    } else {
      EXPECT_THROW(CzytajStrone(page, 200, "strona 1", jp), BladDanychPunktow);
    }
  }
}

// A slow link that keeps delivering finishes, however long the pages take together: only each
// page is bounded (here 1.5 s), not the download.
TEST_F(RestRequesterTest, ASlowLinkThatKeepsDeliveringFinishes) {
  ScopedEnv bounds("PACZKI_SHIPX_GRANICE", "strona_ms=1500,okno_ms=300,predkosc=20000");
  // Three plain pages of 40 points (90 KB) over a link of 1 Mbit/s: 0.7 s a page.
  shipx_.set_compression(false);
  shipx_.set_rate(1'000'000 / 8);
  shipx_.set_pages(shipx_standin::GeneratePages(RealPage(), 120, 40));
  const auto start = std::chrono::steady_clock::now();
  requester_.CallApi();
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500))
      << "longer than one page may take";
  EXPECT_TRUE(MessageBoxes().empty()) << (MessageBoxes().empty() ? "" : MessageBoxes()[0].text);
  EXPECT_EQ(requester_.IloscPobranych(), 120);
}

// An escaped NUL refuses nothing: in a text a row stores it is stored as "?", as the code page
// stores the characters it lacks, so that the duplicate rule sees it so too; in a member the rows do
// not store (a point's href, a member's name) it is ignored.
TEST_F(RestRequesterTest, AnEscapedNulIsStoredAsTheCodePageStoresWhatItLacks) {
  auto pages = shipx_standin::GeneratePages(RealPage(), 10, 500);
  const auto replace = [&](const std::string& from, const std::string& to) {
    const std::size_t at = pages[0].find(from);
    ASSERT_NE(at, std::string::npos) << from;
    pages[0].replace(at, from.size(), to);
  };
  replace(R"("href":")", R"("href":"\u0000)");
  replace(R"("location_type":)", R"("loca\u0000tion":1,"location_type":)");
  replace(R"("name":"ADA01M")", R"("name":"ADA\u000001M")");
  replace(R"("location_description":"Przy sklepie Lewiatan")",
          R"("location_description":"Przy\u0000sklepie Lewiatan")");
  shipx_.set_pages(pages);
  requester_.CallApi();
  EXPECT_TRUE(MessageBoxes().empty()) << (MessageBoxes().empty() ? "" : MessageBoxes()[0].text);
  EXPECT_EQ(requester_.IloscPobranych(), 10);
  const auto rows = server_.exec_sql(
      "SELECT KOD_PUNKTU, OPIS_LOKALIZACJI FROM AUK_PACZKOMATY WHERE KOD_OPERATORA = 'SHIPX' ORDER BY "
      "ID_PACZKOMATU LIMIT 1");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "ADA?01M");
  EXPECT_EQ(rows[0][1], "Przy?sklepie Lewiatan");

  // apaczka alike; a point that is the other but for a NUL is its duplicate.
  requester_.PunktyApaczka(
      R"({"response":{"points":{"W1":{"type":"PUDO","name":"Żabka","additional_info":"x\u0000",)"
      R"("address":{"street":"Ży\u0000tnia","house_number":"3","postal_code":"01-014","city":"Warszawa"},)"
      R"("foreign_address_id":"W1"},"W2":{"type":"PUDO","address":{"street":"Ży?tnia","city":"Warszawa"},)"
      R"("foreign_address_id":"W1"}}}})");
  EXPECT_EQ(requester_.Blad(), "");
  EXPECT_EQ(requester_.IloscPobranych(), 1);
  EXPECT_EQ(Points("APACZKA").at(0)[1], "Ży?tnia");
}

// Running out of memory is told in the user's words once, in the box and in Blad: here only the
// table's blocks of text (256 KB each) cannot be had, the page itself and the message can.
TEST_F(RestRequesterTest, RunningOutOfMemoryIsBrakPamieci) {
  shipx_.set_pages(shipx_standin::GeneratePages(RealPage(), 10, 500));
  SeedPreviousShipX();
  const std::string apaczka =
      R"({"response":{"points":{"W1":{"address":{"street":"Żytnia","city":"Warszawa"},"foreign_address_id":"W1"}}}})";
  {
    const testing_support::LimitAllocations limit(200 * 1024);
    requester_.CallApi();
    EXPECT_EQ(requester_.Blad(), "Błąd: Brak pamięci. (CallApi)");
    requester_.PunktyApaczka(apaczka);
    EXPECT_EQ(requester_.Blad(), "Błąd: Brak pamięci. (PunktyApaczka)");
  }
  const auto boxes = MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "CallApi błąd - Brak pamięci.");
  EXPECT_EQ(boxes[1].text, "CallApi błąd - Brak pamięci.");
  EXPECT_EQ(CountOf("SHIPX"), 2);
  EXPECT_EQ(CountOf("APACZKA"), 0);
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
    // Overrides the address that the fixture set, for this iteration.
    ScopedEnv nowhere("PACZKI_SHIPX_URL", c.url);
    RestRequester requester(500, server_.connection_string());
    requester.CallApi();
    const auto boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // Full equality, not a prefix: the box must carry neither the address nor curl's text, which
    // belong in Blad.
    EXPECT_EQ(boxes[0].text, "CallApi błąd - " + c.message);
    // The kind, the message, the page and address, and the client's own words.
    const std::string blad = requester.Blad();
    // Compared as a prefix ending at the curl code, because the wording after it may vary with the
    // library's version.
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
                   "strona_ms=1500,okno_ms=99999999,predkosc=20000,strona_bajty=x,strony=5");
  const GraniceShipX g = GraniceShipX::Biezace();
  EXPECT_EQ(g.strona, std::chrono::milliseconds(1500));
  EXPECT_EQ(g.okno, real.okno) << "a longer window would loosen";
  EXPECT_EQ(g.predkosc, 20000u);
  EXPECT_EQ(g.strona_bajty, real.strona_bajty) << "not a number";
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
  // The trailing slash must go, since the client appends /v1/points and would otherwise ask for a
  // double slash. A path such as /shipx in the sandbox address is kept.
  ScopedEnv production("PACZKI_SHIPX_URL", "http://10.0.0.5:8080/");
  ScopedEnv sandbox("PACZKI_SHIPX_SANDBOX_URL", "https://proxy.example/shipx");
  EXPECT_EQ(AdresShipX(false), "http://10.0.0.5:8080");
  EXPECT_EQ(AdresShipX(true), "https://proxy.example/shipx");
}

}  // namespace
}  // namespace paczki::points::testing
