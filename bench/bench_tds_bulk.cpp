// Bulk load rate of the TDS stand-in: points rows sent by FreeTDS's bulk copy over ODBC into
// dbo.AUK_PACZKOMATY, against plain prepared SQLite inserts of the same rows in the same run. The
// ratio says how much of SQLite's own insert rate survives the protocol, the client and the server.
#include <sql.h>
#include <sqlext.h>
#include <stddef.h>
#define TDSODBC_BCP
#include <odbcss.h>
#undef SUCCEED
#undef FAIL

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "points/TabelaPunktow.h"
#include "tds_standin/server.h"

namespace {

namespace points = paczki::points;

// Every column of the points table but the identity ID_PACZKOMATU, in the table's order.
constexpr int kColumns = static_cast<int>(points::kKolumnyPunktow) - 1;
// Name and Number skip the identity by adding 1 to k, so k = 0 means table column 1. That holds
// only while ID_PACZKOMATU is column 0, hence the compile-time check.
static_assert(points::Numer(points::Kolumna::ID_PACZKOMATU) == 0);
constexpr std::string_view Name(int k) {
  return points::Opis(static_cast<std::size_t>(k) + 1).nazwa;
}
constexpr bool Number(int k) {
  return points::Opis(static_cast<std::size_t>(k) + 1).liczba;
}
// tds_seconds binds every numeric column to the same payment variable, so with a second one the
// later value would overwrite the earlier before the row is sent.
static_assert(
    [] {
      int numbers = 0;
      for (int k = 0; k < kColumns; ++k) numbers += Number(k) ? 1 : 0;
      return numbers == 1;
    }(),
    "one number among them, bound to one variable below");

using Row = std::array<std::string, kColumns>;

// Values are matched to columns by position alone, so their order must follow Name(k), and the "2"
// must stand where Number(k) is true because both loaders pass that cell to std::stoi. Row i =
// 1234 gets postcode 00-434, street number 34, building 34/3 and "False".
std::vector<Row> make_rows(int n) {
  std::vector<Row> rows;
  rows.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    rows.push_back({"WAW" + std::to_string(i), "parcel_locker, pop", "00-" + std::to_string(100 + i % 900),
                    "mazowieckie", "Marszałkowska " + std::to_string(i % 300), std::to_string(i % 200) + "/3",
                    "Warszawa", i % 2 ? "True" : "False", "Operating", "Przy wejściu do sklepu spożywczego",
                    "", "24/7", "Płatność kartą lub gotówką", "2", "SHIPX"});
  }
  return rows;
}

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

double sqlite_seconds(const std::string& path, const std::vector<Row>& rows) {
  sqlite3* db = nullptr;
  check(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "sqlite open");
  sqlite3_exec(db, "PRAGMA synchronous = OFF; PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  auto start = std::chrono::steady_clock::now();
  // One transaction spans all rows; otherwise each insert would commit on its own and the baseline
  // would mostly measure commits.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  std::string sql = "INSERT INTO AUK_PACZKOMATY (";
  for (int k = 0; k < kColumns; ++k) sql += std::string(k ? ", " : "") + std::string(Name(k));
  sql += ") VALUES (?";
  for (int k = 1; k < kColumns; ++k) sql += ", ?";
  sql += ")";
  sqlite3_stmt* st = nullptr;
  check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK, "sqlite prepare");
  for (const auto& r : rows) {
    for (int k = 0; k < kColumns; ++k) {
      const auto& v = r[static_cast<std::size_t>(k)];
      if (Number(k)) {
        sqlite3_bind_int(st, k + 1, std::stoi(v));
      } else {
        // SQLITE_STATIC makes SQLite keep the pointer without copying, which works because rows
        // stays alive and unchanged until the statement is finalized. Parameters count from 1,
        // hence k + 1.
        sqlite3_bind_text(st, k + 1, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
      }
    }
    check(sqlite3_step(st) == SQLITE_DONE, "sqlite step");
    // A stepped statement must be reset before its parameters can be bound again for the next row.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  auto took = std::chrono::steady_clock::now() - start;
  sqlite3_close(db);
  return std::chrono::duration<double>(took).count();
}

double tds_seconds(const std::string& connection_string, const std::vector<Row>& rows) {
  SQLHENV env;
  SQLHDBC dbc;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  // Bulk copy has to be enabled on the handle before connecting, or the later bcp calls are
  // refused.
  SQLSetConnectAttr(dbc, SQL_COPT_SS_BCP, reinterpret_cast<SQLPOINTER>(SQL_BCP_ON), SQL_IS_INTEGER);
  std::string cs = connection_string;
  check(SQL_SUCCEEDED(SQLDriverConnectA(dbc, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()),
                                        static_cast<SQLSMALLINT>(cs.size()), nullptr, 0, nullptr,
                                        SQL_DRIVER_NOPROMPT)),
        "connect");
  auto start = std::chrono::steady_clock::now();
  check(bcp_initA(dbc, "dbo.AUK_PACZKOMATY", nullptr, nullptr, BCP_DIRECTION_IN) == 1, "bcp_init");
  // Fixed buffers bound once; each row is copied into them, as a loader over a table does.
  std::array<std::array<char, 512>, kColumns> buf{};
  SQLINTEGER payment = 0;
  // Server columns count from 1 and the identity is the first, so k = 0 binds to column 2. Text
  // columns have no fixed length: each value ends at a one-byte terminator.
  for (int k = 0; k < kColumns; ++k) {
    RETCODE rc =
        Number(k)
            ? bcp_bind(dbc, reinterpret_cast<const unsigned char*>(&payment), 0, 4, nullptr, 0,
                       BCP_TYPE_SQLINT4, k + 2)
            : bcp_bind(dbc, reinterpret_cast<const unsigned char*>(buf[static_cast<std::size_t>(k)].data()),
                       0, SQL_VARLEN_DATA, reinterpret_cast<const unsigned char*>(""), 1, BCP_TYPE_SQLCHAR,
                       k + 2);
    check(rc == 1, "bcp_bind");
  }
  for (const auto& r : rows) {
    for (int k = 0; k < kColumns; ++k) {
      const auto& v = r[static_cast<std::size_t>(k)];
      if (Number(k)) {
        payment = std::stoi(v);
      } else {
        auto& b = buf[static_cast<std::size_t>(k)];
        // The extra byte copies the closing NUL, which marks where the value ends. Without it
        // "9/3" written over "199/3" would still carry the old tail. A value may have at most 511
        // bytes to fit with its NUL.
        std::memcpy(b.data(), v.c_str(), v.size() + 1);
      }
    }
    check(bcp_sendrow(dbc) == 1, "bcp_sendrow");
  }
  // bcp_done flushes the remaining rows and returns how many were saved since the last batch. No
  // batch is closed earlier, so it must equal the full row count, and it belongs inside the timed
  // span.
  check(bcp_done(dbc) == static_cast<int>(rows.size()), "bcp_done");
  auto took = std::chrono::steady_clock::now() - start;
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return std::chrono::duration<double>(took).count();
}

void BM_TdsBulkLoadPoints(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto rows = make_rows(n);
  tds_standin::TestServer server;
  // The baseline writes into a second database made by the same server code, so both tables have
  // the same schema, indexes and pragmas.
  std::string base_dir = (std::filesystem::path(server.db_path()).parent_path() / "baseline.db").string();
  { tds_standin::Server made({"127.0.0.1", 0, base_dir, "x", "y", "Paczki", ""}); }
  double tds = 0, sqlite = 0;
  for (auto _ : state) {
    // Both tables are emptied before each iteration, outside the timed spans, so neither load
    // slows down on rows left by the previous one.
    server.exec_sql("DELETE FROM AUK_PACZKOMATY");
    tds_standin::sqlite_exec(base_dir, "DELETE FROM AUK_PACZKOMATY");
    double s = sqlite_seconds(base_dir, rows);
    double t = tds_seconds(server.odbc_connection_string(), rows);
    sqlite += s;
    tds += t;
    // Only the TDS time is reported as the benchmark's own; the baseline shows up just in the
    // counters.
    state.SetIterationTime(t);
  }
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()) / tds);
  state.counters["sqlite_rows_per_s"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()) / sqlite);
  // Both sums cover the same iterations and rows, so the ratio of times is the ratio of rates: 1 s
  // for SQLite against 4 s for TDS gives 0.25.
  state.counters["ratio_to_sqlite_inserts"] = benchmark::Counter(sqlite / tds);
}
BENCHMARK(BM_TdsBulkLoadPoints)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
