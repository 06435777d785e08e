// The ShipX client against the ShipX stand-in and the TDS test server: which pages it asks for and
// where, one load after the last page, and a failure that loads nothing and tells the user once.
#include <gtest/gtest.h>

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

TEST_F(RestRequesterTest, ALaterTotalPagesGoverns) {
  auto pages = shipx_standin::GeneratePages(RealPage(), 1500, 500);
  // The first page announces two pages, the second three.
  pages[0].replace(pages[0].find("\"total_pages\":3"), 15, "\"total_pages\":2");
  shipx_.set_pages(pages);
  requester_.CallApi();
  EXPECT_EQ(PagesAsked(shipx_), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(requester_.IloscPobranych(), 1500);
}

struct PageFault {
  const char* name;
  int page;
  Fault fault;
  const char* inBlad;  // a piece of the diagnostic text
};

TEST_F(RestRequesterTest, AFailingPageLoadsNothingAndShowsOneMessage) {
  const PageFault cases[] = {
      {"empty body on page 2",
       2,
       {FaultKind::EmptyBody, 200, {}, {}},
       "Pusta odpowiedź usługi ShipX (HTTP 200)"},
      {"error status, JSON without total_pages, page 2",
       2,
       {FaultKind::ErrorStatus, 500, R"({"status":500,"error":"internal_error","message":"Ups"})", {}},
       "total_pages"},
      {"error status, JSON without total_pages, page 1",
       1,
       {FaultKind::ErrorStatus, 401, R"({"status":401,"error":"token_invalid"})", {}},
       "HTTP 401"},
      {"an error page that is no JSON",
       2,
       {FaultKind::ErrorStatus, 502, "<html>Bad Gateway</html>", {}},
       "strona 2"},
      {"connection broken mid-body on page 2",
       2,
       {FaultKind::BrokenConnection, 200, {}, {}},
       "nie odpowiedziała"},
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

TEST_F(RestRequesterTest, AnUnreachableServiceIsOneMessage) {
  ScopedEnv nowhere("PACZKI_SHIPX_URL", "http://127.0.0.1:1");
  SeedPreviousShipX();
  requester_.CallApi();
  const auto boxes = MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "CallApi błąd - Usługa ShipX nie odpowiedziała.");
  EXPECT_EQ(
      requester_.Blad(),
      "Brak odpowiedzi usługi: Usługa ShipX nie odpowiedziała. (strona 1, http://127.0.0.1:1/v1/points)");
  EXPECT_EQ(requester_.IloscPobranych(), 0);
  EXPECT_EQ(CountOf("SHIPX"), 2);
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
