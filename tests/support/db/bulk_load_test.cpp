// Replacing an operator's points: the parameterised delete and FreeTDS's bulk copy in one
// transaction, against the stand-in's dbo.AUK_PACZKOMATY, in both builds (db_fixture.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <optional>

#include "common/text.h"
#include "db/KopiaHurtowaSterownika.h"
#include "db/Odbc.h"
#include "db_fixture.h"
#include "points/ZaladunekPunktow.h"

namespace paczki::db::testing {
namespace {

using points::Kolumna;
using points::KolumnyCale;
using points::PominietyWiersz;
using points::TabelaPunktow;
using points::WierszPunktu;
using points::WynikZaladunku;
using points::ZaladujPunktyOperatora;
using points::ZrodloWiersza;

// The rows a load reports, on the connections of a call of their own.
std::int32_t Zaladuj(const std::string& connectionString, const std::string& kodOperatora,
                     const TabelaPunktow& wiersze) {
  PolaczeniaWywolania polaczenia(connectionString);
  return ZaladujPunktyOperatora(polaczenia, kodOperatora, wiersze).zaladowane;
}
bool Usun(const std::string& connectionString, const std::string& kodOperatora) {
  PolaczeniaWywolania polaczenia(connectionString);
  return UsunPunktyOperatora(polaczenia, kodOperatora);
}

WierszPunktu Punkt(int i, const std::string& operatorCode) {
  WierszPunktu w;
  w.ID_PACZKOMATU = 1;
  w.KOD_PUNKTU = "WAW" + std::to_string(i);
  w.TYP = "parcel_locker, pop";
  w.KOD_POCZTOWY = "00-" + std::to_string(100 + i % 900);
  w.WOJEWODZTWO = "mazowieckie";
  w.ULICA = "Świętokrzyska";
  w.NR_BUDYNKU = std::to_string(i % 200) + "/3";
  w.MIEJSCOWOSC = "Łódź";
  w.DOSTEPNE_POBRANIE = i % 2 ? "True" : "False";
  w.STATUS = "Operating";
  w.OPIS_LOKALIZACJI = "Przy wejściu do sklepu";
  w.GODZINY_OTWARCIA = "24/7";
  w.PLATNOSC_OPIS = "Płatność kartą";
  w.TYPY_PLATNOSCI = 2;
  w.KOD_OPERATORA = operatorCode;
  return w;
}

class BulkLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      previous_.push_back(Punkt(i, "SHIPX"));
      previous_.back().KOD_PUNKTU = "OLD" + std::to_string(i);
    }
    ASSERT_EQ(Zaladuj(server_.connection_string(), "SHIPX", TabelaPunktow(previous_)), 3);
    ASSERT_EQ(Zaladuj(server_.connection_string(), "APACZKA", TabelaPunktow({Punkt(1, "APACZKA")})), 1);
    server_.clear_calls();
  }

  std::int64_t Rows(const std::string& operatorCode) {
    return std::stoll(
        *server_.exec_sql("SELECT count(*) FROM AUK_PACZKOMATY WHERE KOD_OPERATORA = ?", {operatorCode})
             .at(0)
             .at(0));
  }
  void ExpectPreviousShipxRowsInPlace() {
    const auto rows =
        server_.exec_sql("SELECT KOD_PUNKTU FROM AUK_PACZKOMATY WHERE KOD_OPERATORA = 'SHIPX' ORDER BY 1");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "OLD0");
    EXPECT_EQ(rows[2][0], "OLD2");
    EXPECT_EQ(Rows("APACZKA"), 1);
  }

  std::unique_ptr<StandIn> standIn_ = StartStandIn();
  StandIn& server_ = *standIn_;
  std::vector<WierszPunktu> previous_;
};

TEST_F(BulkLoadTest, AHundredThousandRowsReplaceTheOperatorsPoints) {
  std::vector<WierszPunktu> rows;
  for (int i = 0; i < 100000; ++i) rows.push_back(Punkt(i, "SHIPX"));
  rows[7].OPIS_LOKALIZACJI2 = std::nullopt;
  rows[7].DOSTEPNE_POBRANIE = std::nullopt;
  rows[7].TYPY_PLATNOSCI = std::nullopt;
  rows[8].OPIS_LOKALIZACJI2 = "";

  EXPECT_EQ(Zaladuj(server_.connection_string(), "SHIPX", TabelaPunktow(rows)), 100000);
  EXPECT_EQ(Rows("SHIPX"), 100000);
  EXPECT_EQ(Rows("APACZKA"), 1);
  EXPECT_TRUE(server_.exec_sql("SELECT 1 FROM AUK_PACZKOMATY WHERE KOD_PUNKTU = 'OLD0'").empty());

  const auto seven = server_.exec_sql(
      "SELECT MIEJSCOWOSC, ULICA, NR_BUDYNKU, OPIS_LOKALIZACJI2, DOSTEPNE_POBRANIE, TYPY_PLATNOSCI, "
      "PLATNOSC_OPIS, TYP "
      "FROM AUK_PACZKOMATY WHERE KOD_PUNKTU = 'WAW7'");
  ASSERT_EQ(seven.size(), 1u);
  EXPECT_EQ(seven[0][0], "Łódź");
  EXPECT_EQ(seven[0][1], "Świętokrzyska");
  EXPECT_EQ(seven[0][2], "7/3");
  EXPECT_EQ(seven[0][3], std::nullopt);
  EXPECT_EQ(seven[0][6], "Płatność kartą");
  EXPECT_EQ(seven[0][7], "parcel_locker, pop");
  const auto eight = server_.exec_sql(
      "SELECT OPIS_LOKALIZACJI2, TYPY_PLATNOSCI FROM AUK_PACZKOMATY WHERE KOD_PUNKTU = 'WAW8'");
  EXPECT_EQ(eight.at(0)[0], std::optional<std::string>(""));
  EXPECT_EQ(eight.at(0)[1], "2");

  // The delete is parameterised and, with the load, inside one committed transaction.
  std::vector<std::string> kinds;
  for (const auto& c : server_.calls()) {
    if (c.kind == "transaction") kinds.push_back(c.statement);
    if (c.statement.find("delete from auk_paczkomaty") != std::string::npos) {
      kinds.push_back("delete");
      EXPECT_EQ(c.statement, "delete from auk_paczkomaty where kod_operatora = @kod_operatora");
      ASSERT_EQ(c.params.size(), 1u);
      EXPECT_EQ(c.params[0].name, "@kod_operatora");
      EXPECT_EQ(c.params[0].declared_type, "varchar(30)");
      EXPECT_EQ(c.params[0].value, "SHIPX");
    }
    if (c.kind == "bulk") {
      kinds.push_back("bulk");
      EXPECT_EQ(c.rows, 100000);
    }
  }
  const std::vector<std::string> order = {"begin", "delete", "bulk", "commit"};
  ASSERT_GE(kinds.size(), order.size());
  EXPECT_TRUE(std::search(kinds.begin(), kinds.end(), order.begin(), order.end()) != kinds.end())
      << ::testing::PrintToString(kinds);
}

// What the host's columns cannot hold goes in as SQL Server's own conversion would store it: cut
// to the column's width between whole characters, a character code page 1250 lacks as its best-fit
// letter or "?", each UTF-16 unit of a character beyond the BMP as one "?", malformed UTF-8 as "?".
// One such row neither fails the load nor changes the rows around it.
TEST_F(BulkLoadTest, TextsThatDoNotFitTheirColumnsAreFittedNotRefused) {
  struct Case {
    const char* why;
    Kolumna column;
    std::string value;
    std::string stored;
  };
  const std::string longProvince = "Województwo " + std::string(48, 'x');  // 60 characters
  const Case cases[] = {
      {"a post code longer than varchar(10)", Kolumna::KOD_POCZTOWY, "00-001-12345", "00-001-123"},
      {"a province over 50 characters", Kolumna::WOJEWODZTWO, longProvince,
       text::CutToUtf16Units(longProvince, 50)},
      {"Polish letters stay, cut by characters", Kolumna::TYP, std::string(48, 'A') + "ŁÓŻ",
       std::string(48, 'A') + "ŁÓ"},
      {"an emoji: one ? per UTF-16 unit", Kolumna::ULICA, "Ul. \xF0\x9F\x98\x80 Długa", "Ul. ?? Długa"},
      {"CJK", Kolumna::MIEJSCOWOSC, "北京 Łódź", "?? Łódź"},
      {"best-fit letters", Kolumna::OPIS_LOKALIZACJI, "Là Ørsted – “Æ” ½", "La Orsted – “A” 1"},
      {"malformed UTF-8", Kolumna::STATUS, "Ok\xFF\xC3(x\xE2\x82",
       "Ok?"
       "?(x?"},
      {"a character beyond the BMP that the width would split goes whole", Kolumna::GODZINY_OTWARCIA,
       std::string(49, 'g') + "\xF0\x9F\x93\xA6", std::string(49, 'g')},
      {"a letter goes with the mark that the width would part from it", Kolumna::ULICA,
       std::string(99, 'u') + "q\xCC\x87", std::string(99, 'u')},
  };
  // The case of row 5k + 2 is cases[k]; row 5k + 3 stays as Punkt made it.
  const auto unchanged = [](int i, Kolumna k) {
    return std::string(std::get<std::string_view>(points::Komorki(Punkt(i, "SHIPX"))[k]));
  };
  TabelaPunktow rows;
  for (int i = 0; i < 50; ++i) {
    const WierszPunktu w = Punkt(i, "SHIPX");
    points::KomorkiPunktu cells = points::Komorki(w);
    const auto k = static_cast<std::size_t>(i / 5);
    if (i % 5 == 2 && k < std::size(cases)) cells[cases[k].column] = std::string_view(cases[k].value);
    rows.Dodaj(cells);
  }

  ASSERT_EQ(Zaladuj(server_.connection_string(), "SHIPX", rows), 50);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].why);
    const auto stored =
        server_.exec_sql("SELECT " + std::string(points::Opis(cases[k].column).nazwa) +
                         " FROM AUK_PACZKOMATY WHERE KOD_OPERATORA = 'SHIPX' ORDER BY ID_PACZKOMATU");
    ASSERT_EQ(stored.size(), 50u);
    EXPECT_EQ(stored[5 * k + 2][0], cases[k].stored);
    EXPECT_EQ(stored[5 * k + 3][0], unchanged(static_cast<int>(5 * k + 3), cases[k].column));
  }
}

// The widths and code pages are the host table's own, read from it on the load's connection: a
// narrower column cuts shorter, an nvarchar column keeps what code page 1250 lacks.
TEST_F(BulkLoadTest, TheHostTablesDefinitionDecidesTheFit) {
  server_.exec_sql("DROP TABLE AUK_PACZKOMATY");
  server_.exec_sql(
      "CREATE TABLE AUK_PACZKOMATY (ID_PACZKOMATU INTEGER PRIMARY KEY, KOD_PUNKTU VARCHAR(20), TYP "
      "VARCHAR(50), KOD_POCZTOWY VARCHAR(6), WOJEWODZTWO VARCHAR(50), ULICA NVARCHAR(8), NR_BUDYNKU "
      "VARCHAR(40), MIEJSCOWOSC VARCHAR(50), DOSTEPNE_POBRANIE VARCHAR(5), STATUS VARCHAR(50), "
      "OPIS_LOKALIZACJI TEXT, OPIS_LOKALIZACJI2 VARCHAR(300), GODZINY_OTWARCIA VARCHAR(50), PLATNOSC_OPIS "
      "VARCHAR(300), TYPY_PLATNOSCI INT, KOD_OPERATORA VARCHAR(30))");
  WierszPunktu w = Punkt(1, "SHIPX");
  w.KOD_POCZTOWY = "00-001";
  w.ULICA = "Ul. \xF0\x9F\x98\x80 北京 Długa";
  // Over 8,000 bytes FreeTDS 1.3's bulk copy into a varchar(max) column overruns its own buffer.
  w.OPIS_LOKALIZACJI = std::string(4000, 'o') + "à";
  WierszPunktu cut = w;
  cut.KOD_PUNKTU = "WAW2";
  cut.KOD_POCZTOWY = "00-0012";
  ASSERT_EQ(Zaladuj(server_.connection_string(), "SHIPX", TabelaPunktow({w, cut})), 2);
  const auto stored = server_.exec_sql(
      "SELECT KOD_POCZTOWY, ULICA, OPIS_LOKALIZACJI FROM AUK_PACZKOMATY ORDER BY ID_PACZKOMATU");
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0][0], "00-001");
  EXPECT_EQ(stored[1][0], "00-001");
  EXPECT_EQ(stored[0][1], "Ul. \xF0\x9F\x98\x80 北");  // eight UTF-16 units
  EXPECT_EQ(stored[0][2], std::string(4000, 'o') + "a") << "varchar(max): no width, the code page still";
}

// A text that names the point (KOD_PUNKTU; TYP and NR_BUDYNKU where the row says so, as apaczka's
// do) is never cut into another point's: a row whose text there does not fit is left out and told
// with its code. Of the rows that the fit makes one (KOD_PUNKTU, ULICA) only the first is loaded.
TEST_F(BulkLoadTest, ARowWhoseCodeDoesNotFitIsLeftOutAndTheStoredTextsHaveNoDuplicate) {
  const KolumnyCale shipx = points::CaleKolumny(ZrodloWiersza::ShipX);
  const KolumnyCale apaczka = points::CaleKolumny(ZrodloWiersza::Apaczka);
  struct Case {
    const char* why;
    Kolumna column;
    std::string value;
    KolumnyCale whole;
    const char* left;  // the reason when left out; nullptr when loaded
  };
  const std::string polna = "Polna 1 " + std::string(92, 'x');  // 100 characters
  const Case cases[] = {
      {"a code of 21 characters", Kolumna::KOD_PUNKTU, std::string(21, 'K'), shipx,
       "Tekst kolumny KOD_PUNKTU ma 21 znaków, a kolumna mieści 20."},
      {"a code of 20 characters", Kolumna::KOD_PUNKTU, std::string(20, 'K'), shipx, nullptr},
      {"an apaczka type of 51", Kolumna::TYP, std::string(51, 't'), apaczka,
       "Tekst kolumny TYP ma 51 znaków, a kolumna mieści 50."},
      {"an apaczka number of 41", Kolumna::NR_BUDYNKU, std::string(41, '9'), apaczka,
       "Tekst kolumny NR_BUDYNKU ma 41 znaków, a kolumna mieści 40."},
      {"a ShipX type of 51 is cut", Kolumna::TYP, std::string(51, 't'), shipx, nullptr},
      {"the first of a street that the width cuts", Kolumna::ULICA, polna + "A", shipx, nullptr},
      {"the same street once cut", Kolumna::ULICA, polna + "B", shipx, "duplicate"},
      {"a street the code page makes the first's", Kolumna::ULICA, "P\xC3\xB8" + polna.substr(2), shipx,
       "duplicate"},
      {"the same street with another code", Kolumna::ULICA, polna + "C", shipx, nullptr},
  };
  TabelaPunktow rows;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    WierszPunktu w = Punkt(static_cast<int>(k), "SHIPX");
    if (k >= 5 && k <= 7) w.KOD_PUNKTU = "WSP";
    points::KomorkiPunktu cells = points::Komorki(w);
    cells[cases[k].column] = std::string_view(cases[k].value);
    rows.Dodaj(cells, cases[k].whole);
  }
  PolaczeniaWywolania polaczenia(server_.connection_string());
  const WynikZaladunku wynik = ZaladujPunktyOperatora(polaczenia, "SHIPX", rows);
  const auto stored = server_.exec_sql(
      "SELECT KOD_PUNKTU, TYP, ULICA FROM AUK_PACZKOMATY WHERE KOD_OPERATORA = 'SHIPX' ORDER BY "
      "ID_PACZKOMATU");
  std::vector<std::string> codes;
  for (const auto& r : stored) codes.push_back(r[0].value_or("NULL"));
  EXPECT_EQ(codes, (std::vector<std::string>{std::string(20, 'K'), "WAW4", "WSP", "WAW8"}));
  EXPECT_EQ(wynik.zaladowane, 4);
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(stored[1][1], std::string(50, 't'));
  EXPECT_EQ(stored[2][2], polna);
  ASSERT_EQ(wynik.pominiete.size(), 3u);
  std::size_t told = 0;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    if (!cases[k].left || std::string(cases[k].left) == "duplicate") continue;
    SCOPED_TRACE(cases[k].why);
    const PominietyWiersz& p = wynik.pominiete[told++];
    EXPECT_EQ(p.wiersz, k);
    EXPECT_EQ(p.kod, rows.Wiersz(k).KOD_PUNKTU);
    EXPECT_EQ(p.powod, cases[k].left);
  }

  // A table of rows that are all left out loads nothing and deletes nothing.
  WierszPunktu longCode = Punkt(2, "SHIPX");
  longCode.KOD_PUNKTU = std::string(30, 'L');
  TabelaPunktow allLeft;
  allLeft.Dodaj(longCode);
  const WynikZaladunku nothing = ZaladujPunktyOperatora(polaczenia, "SHIPX", allLeft);
  EXPECT_EQ(nothing.zaladowane, 0);
  EXPECT_EQ(nothing.pominiete.size(), 1u);
  EXPECT_EQ(Rows("SHIPX"), 4);
}

TEST_F(BulkLoadTest, ALoadThatFailsHalfWayLeavesThePreviousRows) {
  std::vector<WierszPunktu> rows;
  for (int i = 0; i < 20000; ++i) rows.push_back(Punkt(i, "SHIPX"));

  struct Case {
    const char* why;
    std::function<void()> fault;
  };
  const Case cases[] = {
      {"the delete fails", [&] { server_.fail("delete from auk_paczkomaty", 1205, "Deadlock victim"); }},
      {"the columns' code pages cannot be read",
       [&] { server_.fail("sys.columns", 229, "The SELECT permission was denied on the object"); }},
      {"the server refuses the bulk insert",
       [&] { server_.fail("insert bulk", 4815, "Received an invalid column length"); }},
      {"the connection drops inside the bulk message",
       [&] { server_.drop_connection("AUK_PACZKOMATY", tds_standin::DropPoint::MidBulk); }},
      // The server answers the rows with an error only once they have all arrived: the failure
      // shows at the load's end step, on a connection that goes on.
      {"the server answers the rows with an error",
       [&] {
         server_.fail_bulk_rows("AUK_PACZKOMATY", 547, "The INSERT statement conflicted with a constraint.");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    server_.clear_faults();
    c.fault();
    EXPECT_THROW(Zaladuj(server_.connection_string(), "SHIPX", TabelaPunktow(rows)), std::exception);
    ExpectPreviousShipxRowsInPlace();
  }
}

TEST_F(BulkLoadTest, ALoadIsDoneOnceItsCommitSucceeded) {
  // Turning autocommit back on after the commit sends a rollback request; its failure concerns a
  // connection that is dropped right after, not the rows, which are in.
  std::vector<WierszPunktu> rows;
  for (int i = 0; i < 5; ++i) rows.push_back(Punkt(100 + i, "SHIPX"));
  server_.fail("rollback", 3903, "The ROLLBACK TRANSACTION request failed.");
  EXPECT_EQ(Zaladuj(server_.connection_string(), "SHIPX", TabelaPunktow(rows)), 5);
  server_.clear_faults();
  EXPECT_EQ(Rows("SHIPX"), 5);
}

TEST_F(BulkLoadTest, EmptyTableUnreachableServerAndRepeatedLoads) {
  EXPECT_EQ(Zaladuj(server_.connection_string(), "SHIPX", TabelaPunktow()), 0);
  EXPECT_TRUE(server_.calls().empty());  // nothing deleted, nothing sent
  ExpectPreviousShipxRowsInPlace();

  EXPECT_THROW(Zaladuj("Data Source=127.0.0.1,1;User ID=u;Password=p;Connect Timeout=5", "SHIPX",
                       TabelaPunktow(previous_)),
               std::exception);
  EXPECT_THROW(Zaladuj("Data Source=127.0.0.1;Hasło=x", "SHIPX", TabelaPunktow(previous_)), std::exception);

  EXPECT_EQ(Zaladuj(server_.connection_string(), "SHIPX", TabelaPunktow(previous_)), 3);
  EXPECT_EQ(Zaladuj(server_.connection_string(), "SHIPX", TabelaPunktow(previous_)), 3);
  ExpectPreviousShipxRowsInPlace();
}

TEST_F(BulkLoadTest, TheOperatorCodeIsAValueNeverPartOfTheStatement) {
  const std::string hostile = "SHIPX' OR '1'='1";
  EXPECT_TRUE(Usun(server_.connection_string(), hostile));
  ExpectPreviousShipxRowsInPlace();
  EXPECT_TRUE(Usun(server_.connection_string(), "SHIPX"));
  EXPECT_EQ(Rows("SHIPX"), 0);
  EXPECT_EQ(Rows("APACZKA"), 1);
  EXPECT_FALSE(Usun("Data Source=127.0.0.1,1;Connect Timeout=5", "SHIPX"));
}

// The bytes a text is bound with, written straight into the bound buffer: the fitted text as
// UTF-16LE for Microsoft's drivers, as UTF-8 for FreeTDS; the buffer is sized by the same count and
// never beyond the column's bound. The duplicate rule compares the same fitted texts, and takes a
// text as it stands only where the fit keeps it so.
TEST(BulkLoadText, BoundBytesAreTheFittedTextAndItsSize) {
  const bcp::Dopasowanie any;
  const bcp::Dopasowanie varchar3{3, true};
  const bcp::Dopasowanie nvarchar3{3, false};
  struct Case {
    std::string in;
    bcp::Dopasowanie dopasowanie;
    std::string fitted;  // UTF-8
  };
  const Case cases[] = {
      {"", any, ""},
      {"24/7", any, "24/7"},
      {"Świętokrzyska Łódź", any, "Świętokrzyska Łódź"},
      {"\xF0\x9F\x93\xA6 paczka", any, "\xF0\x9F\x93\xA6 paczka"},
      {"z\xC5", any, "z\uFFFD"},
      {"\xFF\x80"
       "a\xE2\x82",
       any, "\uFFFD\uFFFDa\uFFFD"},
      {"\xED\xA0\x80", any, "\uFFFD"},
      {"a\uFFFD", any, "a\uFFFD"},  // the character itself, not malformed
      {"Łódź", varchar3, "Łód"},
      {"à\xF0\x9F\x93\xA6", varchar3, "a??"},
      {"ab\xF0\x9F\x93\xA6", varchar3, "ab"},  // whole characters, in any code page
      {"abq\xCC\x87", varchar3, "ab"},         // a letter with its mark
      {"abq\xCC\x87", nvarchar3, "ab"},
      {"q\xCC\x87\xCC\x87", nvarchar3, "q\xCC\x87\xCC\x87"},
      {"ab\xF0\x9F\x93\xA6", nvarchar3, "ab"},  // the pair is not split
      {"a\xF0\x9F\x93\xA6", nvarchar3, "a\xF0\x9F\x93\xA6"},
      {"北京x", nvarchar3, "北京x"},
      {"北京xy", varchar3, "??x"},
  };
  for (const Case& c : cases) {
    const std::u16string u = text::Utf8ToUtf16(c.fitted);
    std::string utf16le;
    for (const char16_t unit : u) {
      utf16le += static_cast<char>(unit & 0xFF);
      utf16le += static_cast<char>(unit >> 8);
    }
    EXPECT_EQ(bcp::Dopasowany(c.in, c.dopasowanie), c.fitted) << c.in;
    EXPECT_EQ(bcp::BezZmian(c.in, c.dopasowanie), c.fitted == c.in) << c.in;
    for (const bool utf16 : {true, false}) {
      SCOPED_TRACE(c.in + (utf16 ? " as UTF-16" : " as UTF-8"));
      const std::string& expected = utf16 ? utf16le : c.fitted;
      std::string out(expected.size() + 8, '#');
      EXPECT_EQ(bcp::BajtyTekstu(c.in, c.dopasowanie, utf16), expected.size());
      EXPECT_LE(expected.size(), bcp::NajwiecejBajtow(c.dopasowanie, utf16));
      ASSERT_EQ(bcp::ZapiszTekst(c.in, c.dopasowanie, utf16, reinterpret_cast<unsigned char*>(out.data())),
                expected.size());
      EXPECT_EQ(out, expected + std::string(8, '#'));
    }
  }
}

}  // namespace
}  // namespace paczki::db::testing

namespace paczki::db::testing {
namespace {

// The load holds the transaction's locks while it waits for the server: it waits as long as the
// other client-default commands, the connection string's Command Timeout.
TEST_F(BulkLoadTest, ALoadWaitsNoLongerThanTheCommandTimeOut) {
  server_.delay("insert bulk", std::chrono::milliseconds(3000));
  try {
    Zaladuj(server_.connection_string() + "Command Timeout=1", "SHIPX", TabelaPunktow({Punkt(9, "SHIPX")}));
    ADD_FAILURE() << "no time-out";
  } catch (const odbc::Error& e) {
    EXPECT_EQ(e.SqlState(), "HYT00") << e.what();
  }
  ExpectPreviousShipxRowsInPlace();
}

}  // namespace
}  // namespace paczki::db::testing
