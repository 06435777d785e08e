// The refresh behind ordinal 1 through its entry point: the sources in their order, the total,
// the last apaczka carrier's error text, and the faults that must neither stop the run nor lose
// the points that the database held.
#include <gtest/gtest.h>

#include "exports/ExportedFunc.h"
#include "refresh_fixture.h"

namespace paczki::points::testing {
namespace {

using exports::ExportedFunc;

std::string ApaczkaPoint(const std::string& id, const std::string& street) {
  return "\"" + id + R"(":{"type":"PUDO","name":"Punkt )" + id + R"(","address":{"line1":"x","street":")" +
         street +
         R"(","house_number":"5","postal_code":"00-950","country_code":"PL","city":"Warszawa"},)"
         R"("option_cod":false,"option_send":true,"option_deliver":true,"distance":0,"foreign_address_id":")" +
         id + "\"}";
}

std::string ApaczkaText(const std::vector<std::string>& points) {
  std::string members;
  for (const auto& p : points) members += (members.empty() ? "" : ",") + p;
  return R"({"status":200,"message":"","response":{"points":{)" + members + "}}}";
}

class RunTest : public RefreshTest {
 protected:
  void SetUp() override {
    RefreshTest::SetUp();
    server_.set_operator("SHIPX", 0);
  }

  // Three RUCH and two POCZTAPOL points in the carriers' own lists.
  void SeedCarriers() {
    server_.exec_sql(
        "INSERT INTO AUK_PUNKTY_OPERATORA (KOD_PUNKTU, ULICA, MIEJSCOWOSC, KOD_OPERATORA) VALUES "
        "('R1', 'a', 'b', 'RUCH'), ('R2', 'a', 'b', 'RUCH'), ('R3', 'a', 'b', 'RUCH'), "
        "('P1', 'a', 'b', 'POCZTAPOL'), ('P2', 'a', 'b', 'POCZTAPOL')");
  }

  std::string Run() {
    server_.clear_calls();
    return ExportedFunc::PaczkiPobierzPunktyOdbioru(server_.connection_string(), std::string("7"));
  }

  // The procedures and loads that reached the database, in order ("bulk SHIPX" style).
  std::vector<std::string> Steps() {
    std::vector<std::string> out;
    for (const auto& c : server_.calls()) {
      if (c.procedure == "AUK_SynchronizujListePaczkomatow" || c.procedure == "AUK_aPaczka_points") {
        for (const auto& p : c.params)
          if (p.name == "@kod_operatora") out.push_back(c.procedure + " " + p.value.value_or(""));
      } else if (c.kind == "bulk") {
        out.push_back("bulk " + std::to_string(c.rows));
      }
    }
    return out;
  }
};

TEST_F(RunTest, EverySourceInOrderAndTheTotalOfWhatTheDatabaseHolds) {
  shipx_.set_pages(shipx_standin::GeneratePages(RealPage(), 600, 500));
  SeedCarriers();
  server_.set_apaczka_points("INPOST",
                             ApaczkaText({ApaczkaPoint("A1", "Prosta"), ApaczkaPoint("A2", "Krzywa")}));
  // UPS brings one new point and one that INPOST brought already.
  server_.set_apaczka_points("UPS", ApaczkaText({ApaczkaPoint("A1", "Prosta"), ApaczkaPoint("U1", "Długa")}));
  server_.set_apaczka_points("DPD", ApaczkaText({}));
  server_.set_apaczka_points("PWR", ApaczkaText({ApaczkaPoint("W1", "Żytnia")}));

  // 600 ShipX, 3 RUCH, 2 POCZTAPOL and the 4 apaczka points stored (not 2 + 3 + 3 + 4).
  EXPECT_EQ(Run(), "609");
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_EQ(CountOf("SHIPX"), 600);
  EXPECT_EQ(CountOf("RUCH"), 3);
  EXPECT_EQ(CountOf("POCZTAPOL"), 2);
  EXPECT_EQ(CountOf("APACZKA"), 4);
  EXPECT_EQ(Steps(), (std::vector<std::string>{
                         "bulk 600",
                         "AUK_SynchronizujListePaczkomatow RUCH",
                         "AUK_SynchronizujListePaczkomatow POCZTAPOL",
                         "AUK_aPaczka_points INPOST",
                         "bulk 2",
                         "AUK_aPaczka_points UPS",
                         "bulk 3",
                         "AUK_aPaczka_points POCZTA",
                         "AUK_aPaczka_points DHL_PARCEL",
                         "AUK_aPaczka_points DPD",
                         "bulk 3",  // an empty collection loads the earlier carriers' rows again
                         "AUK_aPaczka_points PWR",
                         "bulk 4",
                     }));
}

TEST_F(RunTest, NothingAnywhereIsZero) {
  shipx_.set_pages({});
  EXPECT_EQ(Run(), "0");
  EXPECT_TRUE(MessageBoxes().empty());
}

// The flag is a bit column: 1, 0 or NULL is all that the database can hold.
TEST_F(RunTest, TestModeOneAsksTheSandboxAnyOtherValueProduction) {
  shipx_.set_pages(shipx_standin::GeneratePages(RealPage(), 3, 500));
  sandbox_.set_pages(shipx_standin::GeneratePages(RealPage(), 5, 500));
  const struct {
    std::optional<int> flag;
    bool sandbox;
  } cases[] = {{1, true}, {0, false}, {std::nullopt, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag ? std::to_string(*c.flag) : "NULL");
    server_.set_operator("SHIPX", c.flag);
    shipx_.clear_requests();
    sandbox_.clear_requests();
    EXPECT_EQ(Run(), c.sandbox ? "5" : "3");
    EXPECT_EQ(sandbox_.requests().size(), c.sandbox ? 1u : 0u);
    EXPECT_EQ(shipx_.requests().size(), c.sandbox ? 0u : 1u);
  }
}

TEST_F(RunTest, AnUnreachableShipXStopsNothingElse) {
  ScopedEnv nowhere("PACZKI_SHIPX_URL", "http://127.0.0.1:1");
  SeedPreviousShipX();
  SeedCarriers();
  server_.set_apaczka_points("PWR", ApaczkaText({ApaczkaPoint("W1", "Żytnia")}));
  EXPECT_EQ(Run(), "6");
  const auto boxes = MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.rfind("CallApi błąd - ", 0), 0u);
  EXPECT_EQ(CountOf("SHIPX"), 2);
}

TEST_F(RunTest, TheLastCarriersFailureFollowsTheCount) {
  shipx_.set_pages(shipx_standin::GeneratePages(RealPage(), 10, 500));
  server_.set_apaczka_points("INPOST", ApaczkaText({ApaczkaPoint("A1", "Prosta")}));
  server_.set_apaczka_points("PWR", R"({"response":{"points":{"W1":null}}})");
  const std::string result = Run();
  const auto boxes = MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The count, then the import's diagnostic text with nothing between them.
  const std::string count = "11";
  ASSERT_EQ(result.rfind(count, 0), 0u) << result;
  const std::string blad = result.substr(count.size());
  EXPECT_FALSE(blad.empty());
  EXPECT_NE(blad.front(), ' ');
  EXPECT_NE(blad.find(boxes[0].text.substr(std::string("CallApi błąd - ").size())), std::string::npos)
      << "the diagnostic text holds the message: " << blad;
  EXPECT_EQ(CountOf("APACZKA"), 1) << "the failed carrier loads nothing";
}

TEST_F(RunTest, AnEarlierCarriersFailureIsNotInTheResult) {
  shipx_.set_pages({});
  server_.set_apaczka_points("INPOST", "to nie jest JSON");
  server_.set_apaczka_points("PWR", ApaczkaText({ApaczkaPoint("W1", "Żytnia")}));
  EXPECT_EQ(Run(), "1");
  EXPECT_EQ(MessageBoxes().size(), 1u);
}

TEST_F(RunTest, ADatabaseFailureReadingACarrierShowsTwoMessages) {
  shipx_.set_pages({});
  server_.fail("AUK_aPaczka_points", 50000, "Serwis apaczka niedostępny");
  const std::string result = Run();
  // For each carrier: the gateway's box with the error, then the import's box for that text.
  const auto boxes = MessageBoxes();
  ASSERT_EQ(boxes.size(), 12u);
  for (std::size_t i = 0; i < boxes.size(); i += 2) {
    EXPECT_NE(boxes[i].text.find("Serwis apaczka niedostępny"), std::string::npos) << boxes[i].text;
    EXPECT_EQ(boxes[i + 1].text.rfind("CallApi błąd - ", 0), 0u) << boxes[i + 1].text;
  }
  EXPECT_EQ(result.rfind("0", 0), 0u);
  EXPECT_GT(result.size(), 1u) << "PWR failed too: its text follows the count";
}

TEST_F(RunTest, ALoadDroppedMidwayKeepsThePreviousPoints) {
  shipx_.set_pages(shipx_standin::GeneratePages(RealPage(), 1500, 500));
  SeedPreviousShipX();
  SeedCarriers();
  server_.drop_connection("AUK_PACZKOMATY", tds_standin::DropPoint::MidBulk);
  EXPECT_EQ(Run(), "5") << "only the carriers that the database synchronises itself";
  const auto boxes = MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u) << "the failed load is told as the download's other failures are";
  EXPECT_EQ(boxes[0].text.rfind("CallApi błąd - ", 0), 0u) << boxes[0].text;
  const auto rows = Points("SHIPX");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "STARY1");
  EXPECT_EQ(rows[1][2], "Gdańsk");
}

// A load the database refuses is a failure of its step: the box and Blad of the download or of the
// carrier's import, the database's text in both, never a count of 0 that reads as "no points".
TEST_F(RunTest, AFailedLoadIsToldAsTheStepsOtherFailuresAre) {
  shipx_.set_pages(shipx_standin::GeneratePages(RealPage(), 10, 500));
  SeedPreviousShipX();
  SeedCarriers();
  server_.set_apaczka_points("INPOST", ApaczkaText({ApaczkaPoint("A1", "Prosta")}));
  server_.set_apaczka_points("PWR", ApaczkaText({ApaczkaPoint("W1", "Żytnia")}));
  const std::string refused = "Received an invalid column length from the bcp client for colid 4.";
  server_.fail("insert bulk", 4815, refused);

  const std::string result = Run();
  const auto boxes = MessageBoxes();
  ASSERT_EQ(boxes.size(), 3u) << "ShipX, INPOST and PWR";
  for (const auto& box : boxes) EXPECT_EQ(box.text.rfind("CallApi błąd - " + refused, 0), 0u) << box.text;
  // RUCH and POCZTAPOL, then the last carrier's diagnostic text.
  ASSERT_EQ(result.rfind("5", 0), 0u) << result;
  EXPECT_NE(result.find(refused), std::string::npos) << result;
  EXPECT_EQ(Points("SHIPX").size(), 2u);
  EXPECT_EQ(CountOf("APACZKA"), 0);
}

// One point whose descriptive texts its columns cannot hold (too long, characters that code page
// 1250 lacks) goes in fitted; it neither fails its load nor, in the shared apaczka table, the later
// carriers'. (The apaczka texts come through a varchar output, in code page 1250 already, so only
// their lengths can be too much.)
TEST_F(RunTest, APointTheColumnsCannotHoldIsLoadedFitted) {
  auto pages = shipx_standin::GeneratePages(RealPage(), 10, 500);
  const auto replace = [&](const std::string& from, const std::string& to) {
    ASSERT_NE(pages[0].find(from), std::string::npos) << from;
    pages[0].replace(pages[0].find(from), from.size(), to);
  };
  replace("\"post_code\":\"21-412\"", "\"post_code\":\"21-412-00001\"");
  replace("\"province\":\"lubelskie\"",
          "\"province\":\"" + std::string(44, 'w') + " \\ud83d\\ude00 北京xyz\"");
  shipx_.set_pages(pages);
  SeedCarriers();
  std::string point = ApaczkaPoint("A1", "Prosta");
  point.replace(point.find("00-950"), 6, "00-950-0000000");
  server_.set_apaczka_points("INPOST", ApaczkaText({point, ApaczkaPoint("A2", "Krzywa")}));
  server_.set_apaczka_points("PWR", ApaczkaText({ApaczkaPoint("W1", "Żytnia")}));

  EXPECT_EQ(Run(), "18");
  EXPECT_TRUE(MessageBoxes().empty());
  const auto shipx = server_.exec_sql(
      "SELECT KOD_POCZTOWY, WOJEWODZTWO FROM AUK_PACZKOMATY WHERE KOD_OPERATORA = 'SHIPX' ORDER BY "
      "ID_PACZKOMATU LIMIT 1");
  ASSERT_EQ(shipx.size(), 1u);
  EXPECT_EQ(shipx[0][0], "21-412-000");
  EXPECT_EQ(shipx[0][1], std::string(44, 'w') + " ?? ??");
  const auto apaczka = server_.exec_sql(
      "SELECT KOD_PUNKTU, KOD_POCZTOWY FROM AUK_PACZKOMATY WHERE KOD_OPERATORA = 'APACZKA' ORDER BY "
      "ID_PACZKOMATU");
  ASSERT_EQ(apaczka.size(), 3u);
  EXPECT_EQ(apaczka[0][0], "A1");
  EXPECT_EQ(apaczka[0][1], "00-950-000");
}

// A code is never cut into another point's code: a point whose code (for apaczka also its type or
// building number) its column cannot hold whole is left out of the load, the others go in, and the
// database never holds two rows of one code and street. The count is of the rows loaded.
TEST_F(RunTest, APointWhoseCodeTheColumnCannotHoldIsLeftOutNeverCut) {
  shipx_.set_pages(shipx_standin::GeneratePages(RealPage(), 10, 500));
  const std::string shared = "APKLONGCODE123456789";  // the column's 20 characters
  std::string longType = ApaczkaPoint("T1", "Polna 1");
  longType.replace(longType.find("\"PUDO\""), 6, "\"" + std::string(51, 't') + "\"");
  server_.set_apaczka_points(
      "INPOST",
      ApaczkaText({ApaczkaPoint(shared + "A", "Polna 1"), ApaczkaPoint(shared + "B", "Polna 1"),
                   ApaczkaPoint(shared + "C", "Polna 1"), longType, ApaczkaPoint(shared, "Polna 1")}));

  EXPECT_EQ(Run(), "11");
  EXPECT_TRUE(MessageBoxes().empty());
  const auto apaczka = Points("APACZKA");
  ASSERT_EQ(apaczka.size(), 1u);
  EXPECT_EQ(apaczka[0][0], shared) << "the point whose code fits whole";
  EXPECT_EQ(apaczka[0][1], "Polna 1");
}

}  // namespace
}  // namespace paczki::points::testing
