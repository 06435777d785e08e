// Bulk loads and transactions through FreeTDS's bulk copy over ODBC, the way the points load runs:
// the delete and the load on one connection, in one transaction.
#include "odbc_client.h"
#define TDSODBC_BCP
#include <odbcss.h>
// odbcss.h and GoogleTest both define SUCCEED; the bulk-copy calls are already compiled here.
constexpr RETCODE kBcpOk = SUCCEED;
#undef SUCCEED
#undef FAIL

#include <gtest/gtest.h>

#include <thread>

#include "tds_standin/server.h"

using namespace odbc_test;
using tds_standin::DropPoint;
using tds_standin::TestServer;

namespace {

const std::string kPointsDelete = "delete from auk_paczkomaty where kod_operatora = @kod_operatora";
constexpr int kColumns = 16;
using PointRow = std::vector<std::optional<std::string>>;  // the sixteen columns; 1 and 15 as digits

PointRow point(const std::string& code, const std::string& street, const std::string& operator_code) {
  PointRow r(kColumns);
  r[0] = "1";
  r[1] = code;
  r[2] = "parcel_locker";
  r[3] = "00-950";
  r[4] = "mazowieckie";
  r[5] = street;
  r[6] = "12/3";
  r[7] = "Warszawa";
  r[8] = "True";
  r[9] = "Operating";
  r[10] = "Przy wejściu";
  r[11] = "";
  r[12] = "24/7";
  r[13] = "Płatność kartą";
  r[14] = "2";
  r[15] = operator_code;
  return r;
}

// Loads rows into dbo.AUK_PACZKOMATY; returns bcp_done's count, or -1 when a step failed.
int load(Connection& c, const std::vector<PointRow>& rows) {
  HDBC h = c.handle();
  if (bcp_initA(h, "dbo.AUK_PACZKOMATY", nullptr, nullptr, BCP_DIRECTION_IN) != kBcpOk) return -1;
  std::vector<SQLINTEGER> ints(kColumns);
  for (const auto& row : rows) {
    for (int k = 0; k < kColumns; ++k) {
      const auto& v = row[static_cast<std::size_t>(k)];
      bool integer = k == 0 || k == 14;
      RETCODE rc;
      if (integer) {
        ints[static_cast<std::size_t>(k)] = v ? std::stoi(*v) : 0;
        rc = bcp_bind(h, reinterpret_cast<const unsigned char*>(&ints[static_cast<std::size_t>(k)]), 0,
                      v ? 4 : -1, nullptr, 0, BCP_TYPE_SQLINT4, k + 1);
      } else {
        rc = bcp_bind(h, reinterpret_cast<const unsigned char*>(v ? v->data() : ""), 0,
                      v ? static_cast<int>(v->size()) : -1, nullptr, 0, BCP_TYPE_SQLCHAR, k + 1);
      }
      if (rc != kBcpOk) return -1;
    }
    if (bcp_sendrow(h) != kBcpOk) return -1;
  }
  return bcp_done(h);
}

std::vector<tds_standin::SqlRow> stored(TestServer& s, const std::string& operator_code) {
  return s.exec_sql(
      "SELECT ID_PACZKOMATU, KOD_PUNKTU, MIEJSCOWOSC, DOSTEPNE_POBRANIE, PLATNOSC_OPIS, TYPY_PLATNOSCI, "
      "OPIS_LOKALIZACJI "
      "FROM AUK_PACZKOMATY WHERE KOD_OPERATORA = ? ORDER BY ID_PACZKOMATU",
      {operator_code});
}

class TdsBulk : public ::testing::Test {
 protected:
  TestServer server;
  Connection connection{server.odbc_connection_string(), true};

  void seed_old_points() {
    server.exec_sql(
        "INSERT INTO AUK_PACZKOMATY (KOD_PUNKTU, ULICA, KOD_OPERATORA) VALUES ('OLD1', 'A', 'SHIPX'), "
        "('OLD2', 'B', 'SHIPX'), ('R1', 'C', 'RUCH')");
  }
  Result delete_points(const std::string& operator_code) {
    return executesql(connection, kPointsDelete, "@kod_operatora varchar(30)",
                      {Param::varchar(operator_code, 30)});
  }
};

TEST_F(TdsBulk, LoadNumbersRowsItselfAndFillsDefaultsForNulls) {
  seed_old_points();
  auto a = point("WAW01", "Marszałkowska", "SHIPX");
  a[7] = "Łódź";
  auto b = point("WAW02", "Puławska", "SHIPX");
  b[8] = std::nullopt;   // DOSTEPNE_POBRANIE takes its default
  b[13] = std::nullopt;  // PLATNOSC_OPIS too
  b[14] = std::nullopt;  // and TYPY_PLATNOSCI
  b[10] = std::nullopt;  // OPIS_LOKALIZACJI has no default and stays NULL
  ASSERT_EQ(load(connection, {a, b}), 2);

  auto rows = stored(server, "SHIPX");
  ASSERT_EQ(rows.size(), 4u);
  // The 1 sent for ID_PACZKOMATU is not kept: the table numbers the new rows after the old ones.
  EXPECT_EQ(rows[2],
            (tds_standin::SqlRow{"4", "WAW01", "Łódź", "True", "Płatność kartą", "2", "Przy wejściu"}));
  EXPECT_EQ(rows[3], (tds_standin::SqlRow{"5", "WAW02", "Warszawa", "False", "", "1", std::nullopt}));

  auto calls = server.calls();
  ASSERT_GE(calls.size(), 3u);
  const auto& bulk = calls.back();
  EXPECT_EQ(bulk.kind, "bulk");
  EXPECT_EQ(bulk.statement, "AUK_PACZKOMATY");
  EXPECT_EQ(bulk.rows, 2);
  EXPECT_EQ(calls[calls.size() - 2].statement.substr(0, 12), "insert bulk ");
}

TEST_F(TdsBulk, ManyRowsKeepTheirOrderAcrossPacketsAndBatches) {
  // 1003 rows of about 150 bytes span many packets and end with a part batch; values cut by a
  // packet boundary must come out whole.
  std::vector<PointRow> rows;
  for (int i = 0; i < 1003; ++i) {
    auto r = point("P" + std::to_string(i), "Żeromskiego " + std::to_string(i), "SHIPX");
    if (i % 7 == 0) r[14] = std::nullopt;
    rows.push_back(r);
  }
  ASSERT_EQ(load(connection, rows), 1003);
  auto got = stored(server, "SHIPX");
  ASSERT_EQ(got.size(), 1003u);
  for (int i = 0; i < 1003; ++i) {
    const auto& g = got[static_cast<std::size_t>(i)];
    ASSERT_EQ(g[0], std::to_string(i + 1));
    ASSERT_EQ(g[1], "P" + std::to_string(i));
    ASSERT_EQ(g[5], i % 7 == 0 ? "1" : "2") << i;
  }
  EXPECT_EQ(server.exec_sql("SELECT ULICA FROM AUK_PACZKOMATY WHERE KOD_PUNKTU = 'P777'").at(0)[0],
            "Żeromskiego 777");
}

TEST_F(TdsBulk, DeleteAndLoadShareTheConnectionsTransaction) {
  seed_old_points();
  connection.autocommit(false);
  ASSERT_TRUE(delete_points("SHIPX").ok());
  ASSERT_EQ(load(connection, {point("NEW1", "X", "SHIPX"), point("NEW2", "Y", "SHIPX")}), 2);
  connection.end_transaction(false);
  auto kept = stored(server, "SHIPX");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0][1], "OLD1");

  ASSERT_TRUE(delete_points("SHIPX").ok());
  ASSERT_EQ(load(connection, {point("NEW1", "X", "SHIPX")}), 1);
  connection.end_transaction(true);
  connection.autocommit(true);
  auto now = stored(server, "SHIPX");
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0][1], "NEW1");
  EXPECT_EQ(server.count("AUK_PACZKOMATY"), 2) << "RUCH keeps its point";
  std::vector<std::string> tm;
  for (const auto& call : server.calls()) {
    if (call.kind == "transaction") tm.push_back(call.statement);
  }
  // Each end of a transaction in manual-commit mode begins the next one in the same request.
  EXPECT_EQ(tm, (std::vector<std::string>{"begin", "rollback", "begin", "commit", "begin", "rollback"}))
      << "autocommit off goes through transaction-manager requests";
}

TEST_F(TdsBulk, ConnectionDroppedInTheMiddleLeavesNothingOfItsTransaction) {
  seed_old_points();
  server.drop_connection("AUK_PACZKOMATY", DropPoint::MidBulk);
  std::vector<PointRow> many(3000, point("P", "S", "SHIPX"));
  {
    // A load in a transaction of its own: the rows of its first packet are undone.
    Connection alone(server.odbc_connection_string(), true);
    EXPECT_EQ(load(alone, many), -1);
    EXPECT_EQ(server.count("AUK_PACZKOMATY"), 3);
  }
  connection.autocommit(false);
  ASSERT_TRUE(delete_points("SHIPX").ok());
  EXPECT_EQ(load(connection, many), -1);
  EXPECT_EQ(stored(server, "SHIPX").size(), 2u) << "the delete was rolled back with the connection";
  EXPECT_EQ(server.count("AUK_PACZKOMATY"), 3);
}

TEST_F(TdsBulk, ConnectionDroppedBeforeAnAnswerRollsBack) {
  seed_old_points();
  connection.autocommit(false);
  ASSERT_TRUE(delete_points("RUCH").ok());
  ASSERT_TRUE(delete_points("SHIPX").ok());
  server.drop_connection("select count(*) from auk_paczkomaty", DropPoint::BeforeAnswer);
  auto r = executesql(
      connection, "select count(*) from auk_paczkomaty with (nolock) where kod_operatora = @kod_operatora",
      "@kod_operatora varchar(30)", {Param::varchar("SHIPX", 30)});
  EXPECT_FALSE(r.ok());
  // The session's rollback runs when the server sees the socket close; give it a moment.
  for (int i = 0; i < 100 && server.count("AUK_PACZKOMATY") != 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(server.count("AUK_PACZKOMATY"), 3);
}

TEST_F(TdsBulk, RowsAnsweredWithAnErrorFailTheEndStepOnALiveConnection) {
  seed_old_points();
  server.fail_bulk_rows("AUK_PACZKOMATY", 547, "The INSERT statement conflicted with a constraint.");
  connection.autocommit(false);
  ASSERT_TRUE(delete_points("SHIPX").ok());
  for (const std::size_t n : {std::size_t{2}, std::size_t{3000}}) {  // one packet, and many
    EXPECT_EQ(load(connection, std::vector<PointRow>(n, point("NEW", "X", "SHIPX"))), -1) << n;
    const auto diags = Connection::diagnostics(SQL_HANDLE_DBC, connection.handle());
    ASSERT_FALSE(diags.empty());
    EXPECT_EQ(diags[0].native, 547);
    EXPECT_NE(diags[0].message.find("conflicted with a constraint"), std::string::npos) << diags[0].message;
  }
  const auto calls = server.calls();
  EXPECT_EQ(calls.back().kind, "bulk");
  EXPECT_EQ(calls.back().rows, 0);

  // The connection and its transaction go on: the delete still stands in it, and a load without
  // the fault commits with it.
  server.server().clear_faults();
  ASSERT_EQ(load(connection, {point("NEW1", "X", "SHIPX")}), 1);
  connection.end_transaction(true);
  connection.autocommit(true);
  const auto now = stored(server, "SHIPX");
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0][1], "NEW1");
  EXPECT_EQ(server.count("AUK_PACZKOMATY"), 2) << "RUCH keeps its point";
}

TEST_F(TdsBulk, TextLongerThanItsColumnLoadsNothing) {
  auto row = point("WAW01", std::string(101, 'u'), "SHIPX");
  EXPECT_EQ(load(connection, {point("OK", "S", "SHIPX"), row}), -1);
  EXPECT_EQ(server.count("AUK_PACZKOMATY"), 0);
  auto calls = server.calls();
  EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const auto& x) { return x.kind == "bulk"; }))
      << "the column lengths of the metadata let the client refuse the row before sending";
}

}  // namespace
