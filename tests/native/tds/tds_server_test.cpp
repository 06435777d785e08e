// The stand-in as its clients see it: every test talks TDS through unixODBC + FreeTDS (or FreeTDS's
// own programs) and looks at what the server received and stored.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "odbc_client.h"
#include "tds_standin/server.h"

using namespace odbc_test;
using namespace std::chrono_literals;
using tds_standin::DropPoint;
using tds_standin::TestServer;

namespace {

// Holds all nine Polish letters with diacritics, so a letter lost in a conversion between UTF-8,
// wide text and varchar shows in a comparison.
const std::string kPolish = "Zażółć gęślą jaźń";

const std::string kCountSelected =
    "select count(*) from AUK_PACZKA p with (nolock) inner join ZAZNACZONE z on z.ID = p.ID_PACZKI and "
    "z.ID_SESJI = "
    "@id_uzytkownika";
// A function call in a select gives one row even for an unknown parameter, and that row holds
// NULL.
const std::string kCompanyParam = "select dbo.KS_PodajWartoscParamPaczek(@id_firmy, @kod_parametru)";
// Needs no parameters, so it can go out as a plain batch. Tests below also use it as a probe that
// a connection still works after an error.
const std::string kTestMode =
    "select ISNULL(tryb_testowy,0) from auk_paczka_operatorzy with (nolock) where kod_operatora = 'SHIPX'";
// The isnull turns a setting that was never stored into an empty text, unlike the company
// parameter, which comes back as NULL.
const std::string kUserSetting =
    "select isnull(dbo.AP_Func_PobierzParamKonf('u',@id_uzytkownika, @kod_parametru ,@id_firmy),'')";
// With no matching line this select gives no row at all, so a caller has to tell "no row" from a
// NULL value.
const std::string kPrinter =
    "select top 1 DRUKARKA from INTER_RAPORT_UZYTKOWNIK with(nolock) where ID_UZYTKOWNIKA = @id_uzytkownika "
    "and "
    "ID_RAPORTU = @id_raportu";
const std::string kPointsCount =
    "select count(*) from auk_paczkomaty with (nolock) where kod_operatora = @kod_operatora";
const std::string kPointsDelete = "delete from auk_paczkomaty where kod_operatora = @kod_operatora";
// Mixes table columns with constants, two of them unnamed. It has no filter; a test below appends
// the where clause to it.
const std::string kPointList =
    "select id_kontrahenta as id_paczkomatu, NIP as kod, 1 as typ,'' status, KOD_POCZTOWY, WOJEWODZTWO, "
    "ULICA_LOKAL "
    "as ulica, 2 as nr_budynku, MIEJSCOWOSC,1,1,UWAGI as OPIS_LOKALIZACJI, '' as opis_lokalizacji2, '' as "
    "godziny_otwarcia, '' as PLATNOSC_OPIS, 2 as typy_platnosci, WYROZNIK as kod_operatora, 1 as "
    "dostepne_pobranie  "
    "from KONTRAHENT with (nolock)";

// The two outputs are declared as variables inside the batch and returned by the final select as
// one row, label first and format second. That is why the definitions below name the three inputs
// alone.
const std::string kLabelBatch =
    "DECLARE @paczka varbinary(max), @formatEtykiety varchar(10); EXEC AUK_PobierzEtykiete @id_paczki = "
    "@id_paczki, "
    "@id_firmy = @id_firmy, @id_uzytkownika = @id_uzytkownika, @paczka = @paczka OUTPUT, @formatEtykiety = "
    "@formatEtykiety OUTPUT; SELECT @paczka, @formatEtykiety";
const std::string kLabelDefs = "@id_paczki int, @id_firmy int, @id_uzytkownika int";

// The values go by position, so they must follow the order of kLabelDefs: parcel, company 1, user
// 7.
std::vector<Param> label_args(int id) {
  return {Param::integer(id), Param::integer(1), Param::integer(7)};
}

// Codes run from P0 to P(n-1). Columns that are not named here get the table's defaults or NULL.
void add_points(TestServer& s, const std::string& operator_code, int n) {
  for (int i = 0; i < n; ++i)
    s.exec_sql("INSERT INTO AUK_PACZKOMATY (KOD_PUNKTU, ULICA, KOD_OPERATORA) VALUES (?, 'Ulica', ?)",
               {"P" + std::to_string(i), operator_code});
}

std::int64_t points_of(TestServer& s, const std::string& operator_code) {
  return std::stoll(
      *s.exec_sql("SELECT count(*) FROM AUK_PACZKOMATY WHERE KOD_OPERATORA = ?", {operator_code})[0][0]);
}

// ---- login ----------------------------------------------------------------------------------

TEST(TdsLogin, AcceptsTheConfiguredLoginAndRefusesOthers) {
  TestServer server;
  EXPECT_NO_THROW(Connection c(server.odbc_connection_string()));

  std::string bad = server.odbc_connection_string();
  // Replaces everything from PWD= to the end of the string, so the wrong password is the last
  // thing the driver reads.
  bad.replace(bad.find("PWD="), std::string::npos, "PWD=zle-haslo;");
  try {
    Connection c(bad);
    FAIL() << "a wrong password logged in";
  } catch (const std::runtime_error& e) {
    // 18456 is SQL Server's number for a failed login; both the number and the server's sentence
    // have to reach the client through the driver.
    EXPECT_NE(std::string(e.what()).find("18456"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("Login failed for user 'paczki'."), std::string::npos) << e.what();
  }

  std::string other_db = server.odbc_connection_string();
  // 15 is the length of "Database=Paczki", so just the database name changes and the login itself
  // stays valid.
  other_db.replace(other_db.find("Database=Paczki"), 15, "Database=Inna");
  EXPECT_THROW(Connection c(other_db), std::runtime_error);
}

TEST(TdsLogin, ServesTheLoopbackNetworkOnly) {
  // Logins travel unencrypted: an address beyond 127.x.x.x is refused before anything is made.
  auto path = std::filesystem::temp_directory_path() / "paczki-tds-public.db";
  // A file left by an earlier run would make the check at the end fail, so it is removed before
  // the server is tried.
  std::filesystem::remove(path);
  EXPECT_THROW(tds_standin::Server({"0.0.0.0", 0, path.string(), "a", "b", "Paczki", ""}),
               std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(TdsLogin, LoginComesFromTheOptions) {
  // Replaces the user, the password and the database at once. The connection below shows that they
  // are accepted, and the string after it that they are also handed to clients.
  TestServer server(tds_standin::TestServerOptions{"operator", "Inne-haslo-2", "Firma"});
  Connection c(server.odbc_connection_string());
  EXPECT_EQ(server.connection_string(), "Server=127.0.0.1," + std::to_string(server.port()) +
                                            ";Database=Firma;User Id=operator;Password=Inne-haslo-2;");
}

// ---- the statement catalogue ----------------------------------------------------------------

class TdsCatalogue : public ::testing::Test {
 protected:
  // Must be declared before the connection, whose initialiser asks it for a connection string.
  // Members are destroyed in reverse order, so the client disconnects before the server goes.
  TestServer server;
  Connection connection{server.odbc_connection_string()};
};

TEST_F(TdsCatalogue, TextCommandsAnswerFromTheirTables) {
  // Sets up the answer 2 for user 7: parcels 10 and 11 exist and are selected, 99 is selected but
  // missing, and the selection of user 8 must not be counted.
  server.add_parcel(10, "SHIPX");
  server.add_parcel(11, "SHIPX");
  server.select_parcel(7, 10);
  server.select_parcel(7, 11);
  server.select_parcel(7, 99);  // a selected parcel that does not exist is not counted
  server.select_parcel(8, 10);
  server.set_company_parameter(1, "SHIPXZbiorczeEtykiety", " Tak ");
  server.set_user_setting(7, "PdfKatalog", "C:\\Etykiety\\" + kPolish, 1);
  server.set_report_printer(7, 150, "Drukarka " + kPolish);
  add_points(server, "RUCH", 3);

  // An expected nullopt means one row holding NULL. A query that finds no row is checked
  // separately after the loop, since the loop demands exactly one row.
  struct Case {
    const char* why;
    std::string statement, defs;
    std::vector<Param> values;
    std::optional<std::string> expected;
  };
  std::vector<Case> cases = {
      {"selection of user 7", kCountSelected, "@id_uzytkownika int", {Param::integer(7)}, "2"},
      {"company parameter kept with its blanks",
       kCompanyParam,
       "@id_firmy int, @kod_parametru varchar(30)",
       {Param::integer(1), Param::varchar("SHIPXZbiorczeEtykiety", 30)},
       " Tak "},
      {"unknown company parameter is NULL",
       kCompanyParam,
       "@id_firmy int, @kod_parametru varchar(30)",
       {Param::integer(2), Param::varchar("SHIPXZbiorczeEtykiety", 30)},
       std::nullopt},
      {"user setting with Polish letters",
       kUserSetting,
       "@id_uzytkownika int, @kod_parametru varchar(20), @id_firmy int",
       {Param::integer(7), Param::varchar("PdfKatalog", 20), Param::integer(1)},
       "C:\\Etykiety\\" + kPolish},
      {"setting never stored reads as empty",
       kUserSetting,
       "@id_uzytkownika int, @kod_parametru varchar(20), @id_firmy int",
       {Param::integer(8), Param::varchar("PdfKatalog", 20), Param::integer(1)},
       ""},
      {"report printer",
       kPrinter,
       "@id_uzytkownika int, @id_raportu int",
       {Param::integer(7), Param::integer(150)},
       "Drukarka " + kPolish},
      {"points of one operator",
       kPointsCount,
       "@kod_operatora varchar(30)",
       {Param::varchar("RUCH", 30)},
       "3"},
  };
  // The elements are not const because their values are moved into the call, so the table can be
  // run through once.
  for (auto& k : cases) {
    auto r = executesql(connection, k.statement, k.defs, std::move(k.values));
    ASSERT_TRUE(r.ok()) << k.why << ": " << r.error();
    ASSERT_EQ(r.rows.size(), 1u) << k.why;
    EXPECT_EQ(r.rows[0][0], k.expected) << k.why;
  }

  // Report 1 has no printer for this user: the call succeeds and the result set is empty, where a
  // function call would have given NULL.
  auto none = executesql(connection, kPrinter, "@id_uzytkownika int, @id_raportu int",
                         {Param::integer(7), Param::integer(1)});
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_TRUE(none.rows.empty());

  auto mode = connection.run(kTestMode);
  ASSERT_TRUE(mode.ok()) << mode.error();
  EXPECT_EQ(mode.rows.at(0)[0], "0");
  // Steps the stored mode from 0 to 1 and then to NULL, which the ISNULL in the statement must
  // turn back into 0.
  server.set_operator("SHIPX", 1);
  EXPECT_EQ(connection.run(kTestMode).rows.at(0)[0], "1");
  server.set_operator("SHIPX", std::nullopt);
  EXPECT_EQ(connection.run(kTestMode).rows.at(0)[0], "0");

  auto del =
      executesql(connection, kPointsDelete, "@kod_operatora varchar(30)", {Param::varchar("RUCH", 30)});
  ASSERT_TRUE(del.ok()) << del.error();
  // The three points added above are the rows the delete reports, so the driver has to pass on the
  // server's row count.
  EXPECT_EQ(del.row_count, 3);
  EXPECT_EQ(points_of(server, "RUCH"), 0);

  auto calls = server.calls();
  ASSERT_FALSE(calls.empty());
  const auto& last = calls.back();
  // Looks at the call as the server recorded it: the text, the parameter's name, its declared type
  // and its value must arrive as the client gave them.
  EXPECT_EQ(last.kind, "rpc");
  EXPECT_EQ(last.rpc, "sp_executesql");
  EXPECT_EQ(last.statement, kPointsDelete);
  ASSERT_EQ(last.params.size(), 1u);
  EXPECT_EQ(last.params[0].name, "@kod_operatora");
  EXPECT_EQ(last.params[0].declared_type, "varchar(30)");
  EXPECT_EQ(last.params[0].value, "RUCH");
}

TEST_F(TdsCatalogue, PointListReturnsTheHostColumnsWithTheirConstants) {
  server.exec_sql(
      "INSERT INTO KONTRAHENT VALUES (5, '123', '00-001', 'mazowieckie', ?, 'Łódź', 'Przy sklepie', 'RUCH')",
      {"ul. " + kPolish});
  // A row made of NULLs apart from its key shows that a missing value reaches the client as NULL
  // and not as an empty text.
  server.exec_sql("INSERT INTO KONTRAHENT VALUES (6, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
  // The text does not use @kod_operatora, yet the parameter is declared and sent; the call must be
  // accepted and return both rows.
  auto r = executesql(connection, kPointList, "@kod_operatora varchar(4)", {Param::varchar("RUCH", 4)});
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r.rows.size(), 2u);
  // The names keep the spelling of the statement, alias or column. The two empty ones are the bare
  // constants 1,1, which have no name.
  std::vector<std::string> names = {"id_paczkomatu",
                                    "kod",
                                    "typ",
                                    "status",
                                    "KOD_POCZTOWY",
                                    "WOJEWODZTWO",
                                    "ulica",
                                    "nr_budynku",
                                    "MIEJSCOWOSC",
                                    "",
                                    "",
                                    "OPIS_LOKALIZACJI",
                                    "opis_lokalizacji2",
                                    "godziny_otwarcia",
                                    "PLATNOSC_OPIS",
                                    "typy_platnosci",
                                    "kod_operatora",
                                    "dostepne_pobranie"};
  EXPECT_EQ(r.columns, names);
  Row first = {"5", "123",          "1", "", "00-001", "mazowieckie", "ul. " + kPolish, "2", "Łódź", "1",
               "1", "Przy sklepie", "",  "", "",       "2",           "RUCH",           "1"};
  EXPECT_EQ(r.rows[0], first);
  EXPECT_EQ(r.rows[1][1], std::nullopt);
}

TEST_F(TdsCatalogue, PointListOfOneOperatorFiltersAsSqlServerCompares) {
  server.add_kontrahent({.id_kontrahenta = 1, .wyroznik = "RUCH"});
  server.add_kontrahent({.id_kontrahenta = 2, .wyroznik = "APACZKA"});
  server.add_kontrahent({.id_kontrahenta = 3, .wyroznik = "ruch  "});  // case and trailing blanks
  server.add_kontrahent({.id_kontrahenta = 4});                        // NULL matches nothing
  server.add_kontrahent({.id_kontrahenta = 5, .wyroznik = " RUCH"});   // leading blanks count
  const std::string text = kPointList + " where WYROZNIK = @kod_operatora";
  // Of the five rows, 1 and 3 are expected: the comparison ignores case and trailing blanks, so
  // "ruch  " equals "RUCH" but " RUCH" does not.
  auto r = executesql(connection, text, "@kod_operatora varchar(4)", {Param::varchar("RUCH", 4)});
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[0][0], "1");
  EXPECT_EQ(r.rows[1][0], "3");
  EXPECT_EQ(r.columns.size(), 18u);
  // The filter needs its parameter: a plain batch of this text is refused.
  auto plain = executesql(connection, text, "", {});
  // 137 is SQL Server's error for a variable that was not declared, as happens when the
  // definitions are empty.
  EXPECT_EQ(plain.native(), 137) << plain.error();
}

// Each case differs from an accepted call in one point, and the error number tells which check
// refused it: 102 syntax, 206 a type clash, 137 an undeclared variable, 8178 a parameter without
// its value, 8144 too many arguments.
TEST_F(TdsCatalogue, RefusesWhatTheCatalogueDoesNotHold) {
  struct Case {
    const char* why;
    std::string statement, defs;
    std::vector<Param> values;
    int native;
  };
  // The statement of some 40000 characters has its value missing, so an error that names the text
  // has to cope with a very long one.
  std::vector<Case> cases = {
      {"a query text of its own", "select * from AUK_PACZKA", "", {}, 102},
      {"a changed word",
       "select count(*) from auk_paczkomaty where kod_operatora = @kod_operatora",
       "@kod_operatora varchar(30)",
       {Param::varchar("RUCH", 30)},
       102},
      {"a declared size that differs",
       kPointsCount,
       "@kod_operatora varchar(20)",
       {Param::varchar("RUCH", 20)},
       206},
      {"a value sent with another size",
       kPointsCount,
       "@kod_operatora varchar(30)",
       {Param::varchar("RUCH", 10)},
       206},
      {"a type that differs", kCountSelected, "@id_uzytkownika varchar(10)", {Param::varchar("7", 10)}, 206},
      {"a definition missing",
       kUserSetting,
       "@id_uzytkownika int, @kod_parametru varchar(20)",
       {Param::integer(7), Param::varchar("PdfKatalog", 20)},
       137},
      {"a value missing",
       kUserSetting,
       "@id_uzytkownika int, @kod_parametru varchar(20), @id_firmy int",
       {Param::integer(7), Param::varchar("PdfKatalog", 20)},
       8178},
      {"a long text whose value is missing, named in the error",
       "select 1 /*" + std::string(40000, 'x') + "*/",
       "@a int",
       {},
       8178},
      {"a surplus value",
       kCountSelected,
       "@id_uzytkownika int",
       {Param::integer(7), Param::integer(8)},
       8144},
  };
  // The cases share one connection, so a refusal that left the stream broken would also show as a
  // wrong number in the next case.
  for (auto& k : cases) {
    auto r = executesql(connection, k.statement, k.defs, std::move(k.values));
    EXPECT_FALSE(r.ok()) << k.why;
    EXPECT_EQ(r.native(), k.native) << k.why << ": " << r.error();
  }
  // A parameterised text sent as a plain batch has its variables undeclared.
  EXPECT_EQ(connection.run(kCountSelected).native(), 137);
  // The connection stays usable after refusals.
  EXPECT_TRUE(connection.run(kTestMode).ok());
}

TEST_F(TdsCatalogue, QuestionMarkFormsGoOutAsProcIdTenAndPreparedCalls) {
  // FreeTDS turns ? markers into @P1 … in the text and the definitions; the catalogue text with its
  // names numbered in order of appearance is the same statement, with the same type checks.
  server.add_parcel(10, "SHIPX");
  server.select_parcel(7, 10);
  // The same count as kCountSelected, but with a marker for the parameter, so the driver chooses
  // the name.
  const std::string marked =
      "select count(*) from AUK_PACZKA p with (nolock) inner join ZAZNACZONE z on z.ID = p.ID_PACZKI and "
      "z.ID_SESJI = ?";
  std::vector<Param> p = {Param::integer(7)};
  auto r = connection.run(marked, p);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.rows.at(0)[0], "1");
  auto calls = server.calls();
  EXPECT_NE(calls.back().statement.find("z.ID_SESJI = @P1"), std::string::npos) << calls.back().statement;

  // The catalogue holds varchar(30) for this parameter; a value bound as varchar(20) is refused
  // just as it is when the definition names the size.
  std::vector<Param> wrong = {Param::varchar("RUCH", 20)};
  EXPECT_EQ(connection.run("select count(*) from auk_paczkomaty with (nolock) where kod_operatora = ?", wrong)
                .native(),
            206);

  // SQLPrepare + SQLExecute: sp_prepexec first, sp_execute after, sp_unprepare when freed.
  SQLHSTMT st = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, connection.handle(), &st);
  std::u16string text = widen(marked);
  // SQL_NTS tells the driver to look for the terminating zero, which a u16string's data has.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepareW(st, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS)));
  SQLINTEGER user = 7, count = -1;
  SQLLEN ind = 0, cind = 0;
  // Binds the address of `user`, not its value. The driver reads the variable at each SQLExecute,
  // so the loop changes the parameter by assigning to it, and the variables must outlive the
  // executions.
  SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &user, 0, &ind);
  for (SQLINTEGER u : {7, 8}) {
    user = u;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(st))) << Connection::diagnostics(SQL_HANDLE_STMT, st).at(0).message;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(st)));
    SQLGetData(st, 1, SQL_C_SLONG, &count, 0, &cind);
    // User 7 has one existing parcel selected and user 8 none, so a second execution that reused
    // the first value would give 1 again.
    EXPECT_EQ(count, u == 7 ? 1 : 0);
    // The cursor has to be closed before the statement can be executed again.
    SQLCloseCursor(st);
  }
  // Freeing the statement is what sends sp_unprepare, so it has to come before the list of calls
  // is read.
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  calls = server.calls();
  ASSERT_GE(calls.size(), 3u);
  // Points at the third call from the end, so last[0] to last[2] are the prepare with its first
  // run, the second run and the release.
  const auto* last = &calls[calls.size() - 3];
  EXPECT_EQ(last[0].rpc, "sp_prepexec");
  EXPECT_EQ(last[0].params.at(0).value, "7");
  EXPECT_EQ(last[1].rpc, "sp_execute");
  EXPECT_EQ(last[1].params.at(0).value, "8");
  EXPECT_EQ(last[2].rpc, "sp_unprepare");
}

// ---- procedures -----------------------------------------------------------------------------

class TdsProcedures : public TdsCatalogue {};

TEST_F(TdsProcedures, LabelBatchReturnsOutputsOfAnySizeCutToTheirDeclaredTypes) {
  // Gives 3,145,745 bytes; the odd 17 keeps the size off a round boundary, so the final packet is
  // a partial one.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  // The pattern repeats after 251 bytes, a prime, so a piece lost or moved at a power-of-two
  // boundary does not line up with its surroundings again.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
  // The format has 23 characters, while the batch declares varchar(10), so the client must see its
  // first ten, "pdf-bardzo".
  server.set_label(10, std::vector<std::uint8_t>(big.begin(), big.end()), "pdf-bardzo-dlugi-format");
  // An empty label and a NULL label are different answers: id 0 must give an empty value and id 11
  // a NULL, each with its format.
  server.set_label(0, std::vector<std::uint8_t>{}, "zpl");
  server.set_label(11, std::nullopt, "pdf");

  auto r = executesql(connection, kLabelBatch, kLabelDefs, label_args(10));
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r.rows.size(), 1u);
  // Compares inside EXPECT_TRUE so that a mismatch prints a size and not megabytes of binary data.
  EXPECT_TRUE(r.rows[0][0] == big) << "label of " << r.rows[0][0]->size() << " bytes";
  EXPECT_EQ(r.rows[0][1], "pdf-bardzo");

  auto collective = executesql(connection, kLabelBatch, kLabelDefs, label_args(0));
  ASSERT_TRUE(collective.ok()) << collective.error();
  EXPECT_EQ(collective.rows.at(0)[0], "");
  EXPECT_EQ(collective.rows.at(0)[1], "zpl");

  auto null_label = executesql(connection, kLabelBatch, kLabelDefs, label_args(11));
  EXPECT_EQ(null_label.rows.at(0)[0], std::nullopt);
  EXPECT_EQ(null_label.rows.at(0)[1], "pdf");

  // No label was set for 12, and that is not an error here: the call returns one row with both
  // outputs NULL.
  auto missing = executesql(connection, kLabelBatch, kLabelDefs, label_args(12));
  EXPECT_EQ(missing.rows.at(0), (Row{std::nullopt, std::nullopt}));

  auto calls = server.calls();
  EXPECT_EQ(calls.back().procedure, "AUK_PobierzEtykiete");
  // The procedure's own five parameters are recorded, not the three sent to sp_executesql, so the
  // outputs declared in the batch are seen with their types.
  ASSERT_EQ(calls.back().params.size(), 5u);
  EXPECT_EQ(calls.back().params[0].value, "12");
  EXPECT_EQ(calls.back().params[4].declared_type, "varchar(10)");
  EXPECT_TRUE(calls.back().params[4].output);
}

TEST_F(TdsProcedures, RpcByNameAnswersOutputsInParameterOrder) {
  server.set_label(10, std::vector<std::uint8_t>{1, 2, 3}, "ZPL200dpi-etykieta");
  // Output parameters start as NULL, and run writes what the server returned back into their
  // value, so the vector is checked after the call.
  std::vector<Param> p = {Param::integer(10), Param::integer(1), Param::integer(7),
                          Param::long_binary(std::nullopt, SQL_PARAM_OUTPUT),
                          Param::varchar(std::nullopt, 10, SQL_PARAM_OUTPUT)};
  auto r = connection.run("{call AUK_PobierzEtykiete(?, ?, ?, ?, ?)}", p);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(p[3].value, std::string("\x01\x02\x03"));
  // The text is cut to the ten characters of the output's declared size, as it is when the batch
  // declares the variable.
  EXPECT_EQ(p[4].value, "ZPL200dpi-");

  // Stored under 7 and 3, which the call passes as its fourth and second arguments.
  server.set_protocol(7, 3, std::vector<std::uint8_t>{'%', 'P', 'D', 'F'});
  std::vector<Param> q = {Param::varchar("", 30), Param::integer(3),
                          Param::integer(1),      Param::integer(7),
                          Param::integer(0),      Param::long_binary(std::nullopt, SQL_PARAM_OUTPUT)};
  auto pr = connection.run("{call AUK_PobierzProtokolOdbioru(?, ?, ?, ?, ?, ?)}", q);
  ASSERT_TRUE(pr.ok()) << pr.error();
  EXPECT_EQ(q[5].value, "%PDF");
  auto call = server.calls().back();
  EXPECT_EQ(call.params[0].value, "") << "the operator code travels as an empty text, not NULL";
}

// Procedure calls are checked against the definition by name, type, size and direction. The first
// part sends batches that name their arguments, the second sends calls that go by position.
TEST_F(TdsProcedures, RefusesCallsThatDifferFromTheDefinition) {
  struct Case {
    const char* why;
    std::string statement, defs;
    std::vector<Param> values;
    int native;
  };
  // Builds a label batch from a declaration and an argument list, so that a case can change one of
  // them and leave the rest as it is accepted.
  auto label = [](const std::string& declare, const std::string& args) {
    return "DECLARE " + declare + "; EXEC AUK_PobierzEtykiete " + args + "; SELECT @paczka, @formatEtykiety";
  };
  const std::string all_args =
      "@id_paczki = @id_paczki, @id_firmy = @id_firmy, @id_uzytkownika = @id_uzytkownika, @paczka = @paczka "
      "OUTPUT, "
      "@formatEtykiety = @formatEtykiety OUTPUT";
  // Here 201 stands for a parameter that was not supplied, 8145 for a name the procedure lacks and
  // 2812 for an unknown procedure. In the last case @wartosc is declared with 250 where the
  // accepted size is 200.
  std::vector<Case> cases = {
      {"an output declared with another size",
       label("@paczka varbinary(max), @formatEtykiety varchar(20)", all_args), kLabelDefs, label_args(1),
       206},
      {"a label buffer that is not max",
       label("@paczka varbinary(8000), @formatEtykiety varchar(10)", all_args), kLabelDefs, label_args(1),
       206},
      {"a missing parameter",
       label("@paczka varbinary(max), @formatEtykiety varchar(10)",
             "@id_paczki = @id_paczki, @id_firmy = @id_firmy, @paczka = @paczka OUTPUT, @formatEtykiety = "
             "@formatEtykiety OUTPUT"),
       "@id_paczki int, @id_firmy int",
       {Param::integer(1), Param::integer(1)},
       201},
      {"an output passed without OUTPUT",
       label("@paczka varbinary(max), @formatEtykiety varchar(10)",
             "@id_paczki = @id_paczki, @id_firmy = @id_firmy, @id_uzytkownika = @id_uzytkownika, @paczka = "
             "@paczka "
             "OUTPUT, @formatEtykiety = @formatEtykiety"),
       kLabelDefs, label_args(1), 8162},
      {"a name the procedure does not have",
       label("@paczka varbinary(max), @formatEtykiety varchar(10)", all_args + ", @id_obiektu = @id_paczki"),
       kLabelDefs, label_args(1), 8145},
      {"an unknown procedure",
       "EXEC AUK_PobierzEtykiety @id_paczki = @id_paczki",
       "@id_paczki int",
       {Param::integer(1)},
       2812},
      {"an input of another size",
       "EXEC RM_ZapiszParamKonf @typ = @typ, @idobiektu = @idobiektu, @kod = @kod, @wartosc = @wartosc, "
       "@id_firmy = "
       "@id_firmy",
       "@typ char(1), @idobiektu int, @kod varchar(20), @wartosc varchar(250), @id_firmy int",
       {Param::character("u", 1), Param::integer(7), Param::varchar("PdfKatalog", 20),
        Param::varchar("x", 250), Param::integer(1)},
       206},
  };
  for (auto& k : cases) {
    auto r = executesql(connection, k.statement, k.defs, std::move(k.values));
    EXPECT_FALSE(r.ok()) << k.why;
    EXPECT_EQ(r.native(), k.native) << k.why << ": " << r.error();
  }

  // Positional RPC: one argument short, one too many, a wrongly sized output.
  std::vector<Param> shorter = {Param::integer(1), Param::integer(1), Param::integer(7),
                                Param::long_binary(std::nullopt, SQL_PARAM_OUTPUT)};
  // Four arguments for a procedure of five: the missing last one is an output, and it is still
  // required.
  EXPECT_EQ(connection.run("{call AUK_PobierzEtykiete(?, ?, ?, ?)}", shorter).native(), 201);
  std::vector<Param> longer = {Param::integer(1), Param::integer(1), Param::integer(1)};
  EXPECT_EQ(connection.run("{call KS_ListaPaczekDoPobraniaEtykiety(?, ?, ?)}", longer).native(), 8144);
  // The format output is given room for 1 character where the definition has 10, which is refused
  // as a type clash and not answered with a cut text.
  std::vector<Param> sized = {Param::integer(1), Param::integer(1), Param::integer(7),
                              Param::long_binary(std::nullopt, SQL_PARAM_OUTPUT),
                              Param::varchar(std::nullopt, 1, SQL_PARAM_OUTPUT)};
  EXPECT_EQ(connection.run("{call AUK_PobierzEtykiete(?, ?, ?, ?, ?)}", sized).native(), 206);

  // A literal beyond any integer type is an error, not the end of the connection.
  EXPECT_EQ(
      connection.run("EXEC RM_ZapiszParamKonf 'u', 99999999999999999999, 'PdfKatalog', 'x', 1").native(),
      8115);
  EXPECT_TRUE(connection.run(kTestMode).ok());
}

TEST_F(TdsProcedures, PolishTextSurvivesInputsOutputsAndColumns) {
  const std::string save =
      "EXEC RM_ZapiszParamKonf @typ = @typ, @idobiektu = @idobiektu, @kod = @kod, @wartosc = @wartosc, "
      "@id_firmy = "
      "@id_firmy";
  const std::string defs =
      "@typ char(1), @idobiektu int, @kod varchar(20), @wartosc varchar(200), @id_firmy int";
  // User, key and company stay the same from call to call, so a second save meets the row of the
  // first.
  auto save_value = [&](const std::string& v) {
    return executesql(connection, save, defs,
                      {Param::character("u", 1), Param::integer(7), Param::varchar("DrukTermEtykPaczek", 20),
                       Param::varchar(v, 200), Param::integer(1)});
  };
  auto w = save_value(kPolish);
  ASSERT_TRUE(w.ok()) << w.error();
  // Reads the store directly, which separates a fault on the way in from one on the way back to
  // the client.
  EXPECT_EQ(server.exec_sql("SELECT WARTOSC FROM PARAM_KONF WHERE KOD = 'DrukTermEtykPaczek'").at(0)[0],
            kPolish);
  ASSERT_TRUE(save_value("druga " + kPolish).ok()) << "the procedure replaces the stored value";
  auto r =
      executesql(connection, kUserSetting, "@id_uzytkownika int, @kod_parametru varchar(20), @id_firmy int",
                 {Param::integer(7), Param::varchar("DrukTermEtykPaczek", 20), Param::integer(1)});
  EXPECT_EQ(r.rows.at(0)[0], "druga " + kPolish);
  // The first recorded call is the first save, and index 3 is @wartosc, the fourth parameter.
  EXPECT_EQ(server.calls().at(0).params[3].value, kPolish);

  // A plain batch with literals takes the same path.
  auto batch = connection.run("EXEC RM_ZapiszParamKonf 'u', 8, 'PdfKatalog', '" + kPolish + "', 1");
  ASSERT_TRUE(batch.ok()) << batch.error();
  EXPECT_EQ(server.exec_sql("SELECT WARTOSC FROM PARAM_KONF WHERE ID_OBIEKTU = 8").at(0)[0], kPolish);

  // A varchar(max) output.
  std::string json = "[{\"miasto\":\"" + kPolish + "\"}]";
  server.set_apaczka_points("DPD", json);
  auto p = executesql(
      connection,
      "DECLARE @punkty varchar(max); EXEC AUK_aPaczka_points @id_firmy = @id_firmy, @kod_operatora = "
      "@kod_operatora, @punkty = @punkty OUTPUT; SELECT @punkty",
      "@id_firmy int, @kod_operatora varchar(30)", {Param::integer(1), Param::varchar("DPD", 30)});
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(p.rows.at(0)[0], json);
}

TEST_F(TdsProcedures, SelectedParcelsAndPointSynchronisation) {
  // Parcel 21 is added and selected before 20, yet 20 is expected first: the list comes in order
  // of id, not of insertion.
  server.add_parcel(21, "SHIPX", "Kowalski " + kPolish, "NR21", 5, "2024-05-01");
  server.add_parcel(20, "POCZTAPOL", "Nowak", "NR20", 5, "2024-05-02");
  server.select_parcel(7, 21);
  server.select_parcel(7, 20);
  std::vector<Param> p = {Param::integer(7), Param::integer(3)};
  auto r = connection.run("{call KS_ListaPaczekDoPobraniaEtykiety(?, ?)}", p);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.columns, (std::vector<std::string>{"ID_PACZKI", "KOD_OPERATORA", "KONTRAHENT", "NR_PACZKI",
                                                 "ID_WYSLANE", "DATA_NADANIA"}));
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[0], (Row{"20", "POCZTAPOL", "Nowak", "NR20", "5", "2024-05-02"}));
  EXPECT_EQ(r.rows[1][2], "Kowalski " + kPolish);

  // Two points are stored under RUCH and three wait in the operator's table. Ending with 3 and not
  // 5 shows that the synchronisation replaces the old points, and POCZTAPOL's 0 that it keeps to
  // the operator asked for.
  add_points(server, "RUCH", 2);
  server.exec_sql(
      "INSERT INTO AUK_PUNKTY_OPERATORA (KOD_PUNKTU, ULICA, KOD_OPERATORA) VALUES ('R1', 'A', 'RUCH'), "
      "('R2', 'B', 'RUCH'), ('R3', 'C', 'RUCH'), ('X', 'D', 'POCZTAPOL')");
  auto s = executesql(
      connection,
      "EXEC AUK_SynchronizujListePaczkomatow @id_firmy = @id_firmy, @kod_operatora = @kod_operatora",
      "@id_firmy int, @kod_operatora varchar(30)", {Param::integer(1), Param::varchar("RUCH", 30)});
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(points_of(server, "RUCH"), 3);
  EXPECT_EQ(points_of(server, "POCZTAPOL"), 0);

  // A stored value that does not convert to its column's type is an error, and the stream stays whole.
  server.exec_sql("UPDATE AUK_PACZKA SET ID_WYSLANE = 'abc' WHERE ID_PACZKI = 21");
  // Built anew because run takes its parameters by reference and they carry working storage. 245
  // is SQL Server's number for a failed conversion.
  std::vector<Param> again = {Param::integer(7), Param::integer(3)};
  EXPECT_EQ(connection.run("{call KS_ListaPaczekDoPobraniaEtykiety(?, ?)}", again).native(), 245);
  EXPECT_TRUE(connection.run(kTestMode).ok());
}

// ---- transactions and sessions --------------------------------------------------------------

const std::string kSaveSetting =
    "EXEC RM_ZapiszParamKonf @typ = @typ, @idobiektu = @idobiektu, @kod = @kod, @wartosc = @wartosc, "
    "@id_firmy = @id_firmy";
// The sizes have to be these: a test above declares @wartosc as varchar(250) and gets error 206.
const std::string kSaveSettingDefs =
    "@typ char(1), @idobiektu int, @kod varchar(20), @wartosc varchar(200), @id_firmy int";

// The key is fixed to Folder, which is the key the transaction test looks for when it checks that
// nothing was kept.
std::vector<Param> setting_args(const std::string& value) {
  return {Param::character("u", 1), Param::integer(7), Param::varchar("Folder", 20),
          Param::varchar(value, 200), Param::integer(1)};
}

// As SQL Server keeps a connection's transaction: a begin inside an open one nests, whether a
// statement or a transaction-manager request; a commit ends one level and commits only the last;
// a rollback, or "IF @@TRANCOUNT > 0 ROLLBACK", ends every level.
TEST_F(TdsCatalogue, TransactionsNestAndRollBackAsSqlServerKeepsThem) {
  add_points(server, "SHIPX", 2);
  // Asks on the same connection, because @@trancount belongs to the session and another connection
  // would report its own.
  const auto trancount = [&] { return connection.run("select @@trancount").rows.at(0).at(0); };
  ASSERT_TRUE(connection.run("BEGIN TRAN").ok());
  connection.autocommit(false);  // a begin request inside the open transaction
  EXPECT_EQ(trancount(), "2");
  // Counts the nested levels as one: the session is at level 2 but has a single transaction open.
  EXPECT_EQ(server.open_transactions(), 1);
  ASSERT_TRUE(
      executesql(connection, kPointsDelete, "@kod_operatora varchar(30)", {Param::varchar("SHIPX", 30)})
          .ok());
  ASSERT_TRUE(connection.run("COMMIT").ok());
  EXPECT_EQ(trancount(), "1");
  // The delete is done but not committed, so the store still shows both points to a reader outside
  // the transaction.
  EXPECT_EQ(points_of(server, "SHIPX"), 2) << "an inner commit commits nothing";
  ASSERT_TRUE(connection.run("IF @@TRANCOUNT > 0 ROLLBACK").ok());
  EXPECT_EQ(trancount(), "0");
  EXPECT_EQ(server.open_transactions(), 0);
  EXPECT_EQ(points_of(server, "SHIPX"), 2);
  EXPECT_TRUE(connection.run("IF @@TRANCOUNT > 0 ROLLBACK").ok()) << "nothing open: nothing to do";
  // 3903 is SQL Server's error for a rollback with nothing open, which is why the conditional form
  // above is needed where the state is unknown.
  EXPECT_EQ(connection.run("ROLLBACK").native(), 3903);
}

// A procedure that returns with a transaction open is answered with SQL Server's error 266 and the
// transaction stays; a text that ends with "IF @@TRANCOUNT > 0 ROLLBACK" after it ends it in the same
// request. A procedure that fails inside its transaction ends the request there, the transaction
// open.
TEST_F(TdsProcedures, AProcedureThatLeavesATransactionOpen) {
  // Stays in force for the calls below until the faults are cleared, so each of the three saves
  // begins a transaction of its own.
  server.leave_transaction_open("RM_ZapiszParamKonf");
  auto left = executesql(connection, kSaveSetting, kSaveSettingDefs, setting_args("A"));
  EXPECT_EQ(left.native(), 266) << left.error();
  EXPECT_NE(left.error().find("Previous count = 0, current count = 1"), std::string::npos) << left.error();
  EXPECT_EQ(connection.run("select @@trancount").rows.at(0).at(0), "1");
  // Brings the count back to 0, so that the next save starts from the same state as the first.
  ASSERT_TRUE(connection.run("ROLLBACK").ok());

  auto ended = executesql(connection, kSaveSetting + "; IF @@TRANCOUNT > 0 ROLLBACK", kSaveSettingDefs,
                          setting_args("B"));
  // Error 266 is reported but does not end the request: the rollback behind the procedure still
  // runs, as the count of 0 shows.
  EXPECT_EQ(ended.native(), 266);
  EXPECT_EQ(connection.run("select @@trancount").rows.at(0).at(0), "0");
  EXPECT_EQ(server.open_transactions(), 0);
  // Neither "A" nor "B" is stored, since both were written inside a transaction that was rolled
  // back.
  EXPECT_TRUE(server.exec_sql("SELECT WARTOSC FROM PARAM_KONF WHERE KOD = 'Folder'").empty());

  server.fail("RM_ZapiszParamKonf", 50000, "Błąd");
  auto failed = executesql(connection, kSaveSetting + "; IF @@TRANCOUNT > 0 ROLLBACK", kSaveSettingDefs,
                           setting_args("C"));
  // This error does end the request, so the appended rollback is not reached and the transaction
  // is left for the client to end.
  EXPECT_EQ(failed.native(), 50000);
  EXPECT_EQ(server.open_transactions(), 1);
}

// The sessions open now: one per logged-in connection, until the client disconnects.
TEST(TdsConnections, OpenSessionsAreCounted) {
  TestServer server;
  {
    Connection a(server.odbc_connection_string());
    Connection b(server.odbc_connection_string());
    EXPECT_EQ(server.open_sessions(), 2);
  }
  // The server notices a closed socket in its own time, so the test polls for up to 5 seconds and
  // does not demand 0 at once.
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (server.open_sessions() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(server.open_sessions(), 0);
  // Logins are a running total and do not fall when the clients leave, unlike the open sessions.
  EXPECT_EQ(server.logins(), 2);
}

// ---- faults ---------------------------------------------------------------------------------

TEST_F(TdsProcedures, InjectedFaults) {
  // The label exists, so each failure below comes from the fault that was set and not from missing
  // data.
  server.set_label(10, std::vector<std::uint8_t>{1}, "pdf");
  server.fail("AUK_PobierzEtykiete", 50001, "Brak etykiety dla paczki " + kPolish);
  auto r = executesql(connection, kLabelBatch, kLabelDefs, label_args(10));
  EXPECT_EQ(r.native(), 50001);
  EXPECT_NE(r.error().find("Brak etykiety dla paczki " + kPolish), std::string::npos) << r.error();

  // Faults last until they are cleared, so each step removes the previous one before it sets its
  // own.
  server.server().clear_faults();
  server.null_outputs("AUK_PobierzEtykiete");
  auto n = executesql(connection, kLabelBatch, kLabelDefs, label_args(10));
  ASSERT_TRUE(n.ok()) << n.error();
  EXPECT_EQ(n.rows.at(0), (Row{std::nullopt, std::nullopt}));

  server.server().clear_faults();
  // The name is a function used inside a select, so a fault has to work for text commands as well
  // as for procedures.
  server.fail("KS_PodajWartoscParamPaczek", 229, "The EXECUTE permission was denied.");
  EXPECT_EQ(executesql(connection, kCompanyParam, "@id_firmy int, @kod_parametru varchar(30)",
                       {Param::integer(1), Param::varchar("x", 30)})
                .native(),
            229);

  server.server().clear_faults();
  server.drop_connection("AUK_PobierzEtykiete", DropPoint::BeforeAnswer);
  auto d = executesql(connection, kLabelBatch, kLabelDefs, label_args(10));
  EXPECT_FALSE(d.ok());
  // The client gets no server error here, just the driver's own message that the stream ended.
  EXPECT_NE(d.error().find("EOF"), std::string::npos) << d.error();
  // The dropped connection cannot be used again, so the server is probed through a new one.
  Connection fresh(server.odbc_connection_string());
  EXPECT_TRUE(fresh.run(kTestMode).ok()) << "the server goes on serving new connections";
}

TEST_F(TdsProcedures, DelayIsCancelledByTheClientTimeout) {
  // The delay is longer than the 1 second the client waits, so the driver gives up and sends a
  // cancel while the server is still holding its answer.
  server.delay("KS_PodajWartoscParamPaczek", 3s);
  connection.query_timeout(1);
  auto start = std::chrono::steady_clock::now();
  auto r = executesql(connection, kCompanyParam, "@id_firmy int, @kod_parametru varchar(30)",
                      {Param::integer(1), Param::varchar("x", 30)});
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(r.ok());
  ASSERT_FALSE(r.diags.empty());
  // HYT00 is the ODBC state for an expired timeout, which tells this case from a lost connection.
  EXPECT_EQ(r.diags[0].state, "HYT00") << r.error();
  // The limit lies just under the 3 seconds of the delay, so a server that slept to the end could
  // not pass.
  EXPECT_LT(took, 2900ms) << "the server waited out its delay instead of answering the cancel";
  server.server().clear_faults();
  // Zero removes the client's limit, and the delay was cleared above, so the probe tests the
  // connection and not the timing.
  connection.query_timeout(0);
  EXPECT_TRUE(connection.run(kTestMode).ok()) << "the connection survives the cancel";
}

TEST_F(TdsCatalogue, ClosingACursorEarlyCancelsAndTheConnectionGoesOn) {
  // 2000 rows with 200 characters each make at least 400,000 characters, far more than one packet,
  // so much of the result is still to come when the cursor closes.
  for (int i = 0; i < 2000; ++i)
    server.exec_sql("INSERT INTO KONTRAHENT (ID_KONTRAHENTA, NIP, UWAGI) VALUES (?, 'n', ?)",
                    {std::int64_t{i}, std::string(200, 'u')});
  auto first = connection.first_row_then_close(kPointList);
  EXPECT_TRUE(SQL_SUCCEEDED(first.rc)) << first.error();
  // Leftover rows of the abandoned result would show up here as a wrong answer or an error.
  auto again = connection.run(kTestMode);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again.rows.at(0)[0], "0");
}

TEST(TdsConnections, SeveralClientsAtOnce) {
  TestServer server;
  server.set_company_parameter(1, "A", "wartość");
  // Counted by six threads at once, hence atomic. Failed answers are simply not counted and show
  // as a total that is too low.
  std::atomic<int> good{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 6; ++t) {
    clients.emplace_back([&] {
      // Each thread opens its own connection, so what is tested is the server's handling of
      // parallel sessions and not the sharing of one handle.
      Connection c(server.odbc_connection_string());
      for (int i = 0; i < 20; ++i) {
        auto r = executesql(c, kCompanyParam, "@id_firmy int, @kod_parametru varchar(30)",
                            {Param::integer(1), Param::varchar("A", 30)});
        if (r.ok() && r.rows.size() == 1 && r.rows[0][0] == "wartość") ++good;
      }
    });
  }
  // The threads use locals of this test by reference, so they must be finished before the total is
  // read and the server is destroyed.
  for (auto& t : clients) t.join();
  // Six clients with 20 queries each make 120, so one wrong or missing answer is enough to fail.
  EXPECT_EQ(good, 120);
}

}  // namespace
