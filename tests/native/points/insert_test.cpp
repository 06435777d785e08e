// The table's load into dbo.AUK_PACZKOMATY of the TDS stand-in: the operator's rows replaced in
// one transaction, nothing touched for an empty table, the previous points kept by a failed load.
#include <gtest/gtest.h>

#include <algorithm>

#include "db/Odbc.h"
#include "points/Apaczka.h"
#include "points/JsonParser.h"
#include "points/json.h"
#include "points_test_util.h"
#include "tds_standin/server.h"

namespace paczki::points {
namespace {

using namespace testing;

// Each test starts with two SHIPX points and one APACZKA point, stored by the load itself. Two
// operators share the table so that a load or a delete that reaches beyond its own operator shows
// up.
class InsertIntoDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    JsonParser previous(server_.connection_string());
    for (const char* name : {"OLD1", "OLD2"}) previous.AddRow(Item({{"name", Json(name)}}));
    ASSERT_EQ(previous.InsertIntoDB("SHIPX"), 2);
    JsonParser apaczka(server_.connection_string());
    WczytajPunktyApaczka(R"({"response": {"points": {"1": {"foreign_address_id": "AP1",
                         "address": {"street": "Polna", "city": "Kraków"}}}}})",
                         apaczka);
    ASSERT_EQ(apaczka.InsertIntoDB("APACZKA"), 1);
    // The loads above leave their own entries in the call log; without this the test of the empty
    // table could not expect an empty log.
    server_.clear_calls();
  }

  // The server sorts the codes, so the comparisons do not depend on the order in which rows were
  // stored.
  std::vector<std::string> Codes(const std::string& op) {
    std::vector<std::string> out;
    for (const auto& r : server_.exec_sql(
             "SELECT KOD_PUNKTU FROM AUK_PACZKOMATY WHERE KOD_OPERATORA = ? ORDER BY KOD_PUNKTU", {op}))
      out.push_back(r.at(0).value_or("NULL"));
    return out;
  }
  void ExpectPreviousPoints() {
    EXPECT_EQ(Codes("SHIPX"), (std::vector<std::string>{"OLD1", "OLD2"}));
    EXPECT_EQ(Codes("APACZKA"), (std::vector<std::string>{"AP1"}));
  }

  tds_standin::TestServer server_;
};

TEST_F(InsertIntoDbTest, AnEmptyTableLoadsNothingAndDeletesNothing) {
  JsonParser jp(server_.connection_string());
  EXPECT_EQ(jp.InsertIntoDB("SHIPX"), 0);
  // The load of an empty table must end before it sends anything, the delete included.
  EXPECT_TRUE(server_.calls().empty());
  ExpectPreviousPoints();
}

TEST_F(InsertIntoDbTest, TheRealPageReplacesTheOperatorsPointsAndTwoLoadsLeaveOneCopy) {
  JsonParser jp(server_.connection_string());
  DokumentJson page(Fixture("shipx/points-pl-page1-per500.json"));
  for (const auto& item : Czlon(page.Korzen(), "items")->GetArray()) jp.AddRow(item);
  // A 501st point, after the page's 500, brings in a column without a value and letters beyond
  // ASCII.
  jp.AddRow(Item({{"name", Json("NOTYPE")}, {"type", "[]"}, {"address_details.street", Json("Żółta")}}));
  ASSERT_EQ(jp.Rows().size(), 501u);

  EXPECT_EQ(jp.InsertIntoDB("SHIPX"), 501);
  // The second load removes the rows of the first before it adds its own, so the table ends with
  // 501 + 1 = 502 rows and not 1,003.
  EXPECT_EQ(jp.InsertIntoDB("SHIPX"), 501);
  EXPECT_EQ(server_.count("AUK_PACZKOMATY"), 502);
  EXPECT_EQ(Codes("APACZKA"), (std::vector<std::string>{"AP1"}));
  const auto codes = Codes("SHIPX");
  EXPECT_EQ(codes.front(), "ADA01M");
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "OLD1"), 0);

  const auto row = server_.exec_sql(
      "SELECT TYP, ULICA, TYPY_PLATNOSCI, PLATNOSC_OPIS, DOSTEPNE_POBRANIE FROM AUK_PACZKOMATY "
      "WHERE KOD_PUNKTU = 'NOTYPE'");
  ASSERT_EQ(row.size(), 1u);
  EXPECT_FALSE(row[0][0]);  // no types: NULL
  EXPECT_EQ(row[0][1], "Żółta");
  EXPECT_EQ(row[0][2], "0");
  EXPECT_EQ(row[0][3], "Payments are not supported");
  EXPECT_EQ(row[0][4], "True");
}

TEST_F(InsertIntoDbTest, AFailedLoadLeavesThePreviousPoints) {
  JsonParser jp(server_.connection_string());
  for (int i = 0; i < 5000; ++i) jp.AddRow(Item({{"name", Json("N" + std::to_string(i))}}));

  server_.drop_connection("AUK_PACZKOMATY", tds_standin::DropPoint::MidBulk);
  // A failed load returns 0 and does not throw. An empty table returns 0 as well, so the number
  // alone does not tell a caller which of the two happened.
  EXPECT_EQ(jp.InsertIntoDB("SHIPX"), 0);
  ExpectPreviousPoints();

  server_.server().clear_faults();
  server_.fail("insert bulk", 4815, "Received an invalid column length");
  EXPECT_EQ(jp.InsertIntoDB("SHIPX"), 0);
  ExpectPreviousPoints();

  // The delete refused: nothing is loaded.
  server_.server().clear_faults();
  server_.fail("delete from auk_paczkomaty", 1205, "Transaction was deadlocked");
  // Emptied so that the loop below sees the calls of this attempt only, not the bulk loads of the
  // stages before.
  server_.clear_calls();
  EXPECT_EQ(jp.InsertIntoDB("SHIPX"), 0);
  ExpectPreviousPoints();
  for (const auto& c : server_.calls()) EXPECT_NE(c.kind, "bulk") << c.statement;
  // Called on its own under the same fault, the delete reports the refusal as false.
  EXPECT_FALSE(jp.DeleteCurrentPoints("SHIPX"));
  ExpectPreviousPoints();

  server_.server().clear_faults();
  // The same parser loads all of its rows after three failed attempts: a failed load leaves the
  // rows in memory as they were, so it can be tried again.
  EXPECT_EQ(jp.InsertIntoDB("SHIPX"), 5000);
  EXPECT_EQ(Codes("SHIPX").size(), 5000u);

  JsonParser unreachable("Data Source=127.0.0.1,1;User ID=u;Password=p;Connect Timeout=5");
  // One row is needed here, or the 0 below could come from the empty table and not from the failed
  // connection.
  unreachable.AddRow(Item());
  EXPECT_EQ(unreachable.InsertIntoDB("SHIPX"), 0);
  EXPECT_FALSE(unreachable.DeleteCurrentPoints("SHIPX"));
}

TEST_F(InsertIntoDbTest, DeleteCurrentPointsRemovesOnlyThatOperator) {
  JsonParser jp(server_.connection_string());
  EXPECT_TRUE(jp.DeleteCurrentPoints("SHIPX"));
  EXPECT_TRUE(Codes("SHIPX").empty());
  EXPECT_EQ(Codes("APACZKA"), (std::vector<std::string>{"AP1"}));
}

// The stand-in's dbo.AUK_PACZKOMATY, as the load learns it, holds the points table's sixteen columns
// by name and in order, numbers where the table has numbers, and each text column as wide as what
// the ShipX rows cut it to (the code as the longest name that gives a row): its definition is the
// host's, for which the rules were written.
TEST_F(InsertIntoDbTest, TheStandInsTableHasThePointsTablesColumns) {
  db::PolaczeniaWywolania call(server_.connection_string());
  const db::Polaczenie c = call.Polacz();
  db::odbc::Statement st(*c, 30);
  // With FMTONLY on, SQL Server describes the columns of the select and returns no rows.
  st.Execute("SET FMTONLY ON select * from dbo.AUK_PACZKOMATY SET FMTONLY OFF", {});
  ASSERT_TRUE(st.ToResultWithColumns());
  ASSERT_EQ(st.ColumnCount(), static_cast<int>(kKolumnyPunktow));
  for (std::size_t k = 0; k < kKolumnyPunktow; ++k) {
    const OpisKolumny& opis = Opis(k);
    SCOPED_TRACE(std::string(opis.nazwa));
    // ODBC numbers result columns from 1, the points table's own descriptions from 0.
    const auto kolumna = st.DescribeColumn(static_cast<int>(k) + 1);
    EXPECT_EQ(kolumna.name, opis.nazwa);
    EXPECT_EQ(kolumna.kind == db::odbc::Statement::ColumnDescription::Kind::Other, opis.liczba);
    // Only a column that the ShipX rules cut has a width to compare. The code is not cut, as too
    // long a name gives no row, so its width is checked apart below.
    if (opis.shipx.rodzaj == RegulaTekstu::Rodzaj::Przyciecie) {
      EXPECT_EQ(kolumna.size, opis.shipx.jednostek);
    }
  }
  EXPECT_EQ(st.DescribeColumn(static_cast<int>(Numer(Kolumna::KOD_PUNKTU)) + 1).size, kNajdluzszaNazwaShipX);
  st.Drain();
}

}  // namespace
}  // namespace paczki::points
