// The gateway as the DLL runs it: Windows code over odbc32, which Wine bridges to the i386 unixODBC
// and FreeTDS, against the native TDS stand-in (started by with-tds-server.sh). Message boxes are
// the real MessageBoxW, read and answered by a hook on this thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "db/Odbc.h"
#include "db/Polaczenie.h"
#include "db/ProcedurySkladowane.h"
#include "db/Punkty.h"
#include "db/Sterownik.h"
#include "host/AppContext.h"
#include "tests/wine/frame/dialog_hook.h"

namespace paczki::db {
namespace {

std::string ConnectionString(const std::string& password = "Test-haslo-1") {
  const char* port = std::getenv("PACZKI_TDS_PORT");
  return std::string("Data Source=127.0.0.1,") + (port ? port : "1") +
         ";Initial Catalog=Paczki;User ID=paczki;Password=" + password + ";Connect Timeout=10";
}

class WineGatewayTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(std::getenv("PACZKI_TDS_PORT")) << "run through with-tds-server.sh"; }
  host::AppContext context_{ConnectionString(), 11, 0, 7, 42, 3, 5};
  ProcedurySkladowane gateway_{context_};
};

TEST_F(WineGatewayTest, LogsInThroughTheDriverThatTheDriverManagerLists) {
  const Sterownik s = SterownikSystemu();
  EXPECT_EQ(s.nazwa, "FreeTDS");
  EXPECT_EQ(s.rodzaj, Sterownik::Rodzaj::FreeTDS);
  EXPECT_EQ(gateway_.SprawdzTrybTestowy(), 1);  // the seed switched SHIPX to test mode

  host::AppContext wrong(ConnectionString("Zle-haslo-77"), 7);
  std::string error;
  EXPECT_FALSE(ProcedurySkladowane(wrong).PobierzProtokolOdbioru(error));
  EXPECT_NE(error.find("Login failed"), std::string::npos) << error;
  EXPECT_EQ(error.find("Zle-haslo-77"), std::string::npos);
  EXPECT_EQ(error.find("[FreeTDS]"), std::string::npos);
}

TEST_F(WineGatewayTest, AProcedureWithOutputsGivesBytesNullsAndLargeValuesWhole) {
  std::optional<Bytes> paczka;
  std::string format;
  gateway_.PobierzEtykiete(5, paczka, format);
  ASSERT_TRUE(paczka);
  EXPECT_EQ(*paczka, (Bytes{'%', 'P', 'D', 'F', 0, 1, 0xFF}));
  EXPECT_EQ(format, "pdf");

  gateway_.PobierzEtykiete(6, paczka, format);
  EXPECT_FALSE(paczka);
  EXPECT_EQ(format, "zpl");

  gateway_.PobierzEtykiete(7, paczka, format);
  ASSERT_TRUE(paczka);
  EXPECT_EQ(paczka->size(), 3145728u);
  EXPECT_EQ(std::count(paczka->begin(), paczka->end(), 0), 3145728);
}

TEST_F(WineGatewayTest, PolishTextSurvivesAPerUserSetting) {
  const std::string polish = "Zażółć gęślą jaźń – drukarka";
  gateway_.ZapiszParametrUzytkownikaDovo("DrukTermEtykPaczek", polish);
  EXPECT_EQ(gateway_.PodajParametrUzytkownikaDovo("DrukTermEtykPaczek"), "Zażółć gęślą jaźń – drukarka");
}

TEST_F(WineGatewayTest, AFailedReadShowsTheSystemMessageBox) {
  paczki_test::Watchdog watchdog(30000);
  paczki_test::DialogHook hook;
  hook.Then(paczki_test::DialogHook::Press(IDOK));
  EXPECT_EQ(gateway_.PobierzDomyslnaDrukarkeDlaRaportu("15O"), std::nullopt);
  ASSERT_EQ(hook.Seen().size(), 1u);
  const paczki_test::SeenDialog& box = hook.Seen()[0];
  EXPECT_EQ(paczki_test::Utf8(box.caption), "Błąd");
  EXPECT_EQ(paczki_test::Utf8(box.text).rfind("Błąd pobrania danych z bazy:\r\n", 0), 0u)
      << paczki_test::Utf8(box.text);
  EXPECT_NE(box.icon, nullptr);
  EXPECT_EQ(box.buttons.size(), 1u);
}

TEST_F(WineGatewayTest, BulkLoadReplacesTheOperatorsPoints) {
  std::vector<WierszPunktu> rows(10000);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].ID_PACZKOMATU = 1;
    rows[i].KOD_PUNKTU = "KRK" + std::to_string(i);
    rows[i].ULICA = "Floriańska";
    rows[i].MIEJSCOWOSC = "Kraków";
    rows[i].TYPY_PLATNOSCI = 2;
    rows[i].KOD_OPERATORA = "SHIPX";
  }
  EXPECT_EQ(ZastapPunktyOperatoraLubWyjatek(ConnectionString(), "SHIPX", rows), 10000);
  rows.resize(250);
  EXPECT_EQ(ZastapPunktyOperatoraLubWyjatek(ConnectionString(), "SHIPX", rows), 250);

  auto c = Polacz(context_.ConnectionBuilder());
  EXPECT_EQ(
      odbc::Scalar(*c, 60,
                   "select count(*) from auk_paczkomaty with (nolock) where kod_operatora = @kod_operatora",
                   {odbc::Param::VarChar("@kod_operatora", 30, "SHIPX")}),
      "250");
}

}  // namespace
}  // namespace paczki::db
