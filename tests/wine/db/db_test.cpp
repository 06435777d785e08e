// What only the DLL's build has to show beside the shared suites (tests/support/db/gateway_test.cpp,
// bulk_load_test.cpp and connections_test.cpp, which run here too): the driver that Wine's driver
// manager lists, the kind of the driver it loads for a string that names its own, the real system
// message box of a failed read, the code page fit against Windows' own conversion.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "common/text.h"
#include "db/ProcedurySkladowane.h"
#include "db/Sterownik.h"
#include "host/AppContext.h"
#include "host/SqlConnectionStringBuilder.h"
#include "points/ZaladunekPunktow.h"
#include "tests/support/db/db_fixture.h"
#include "tests/wine/frame/dialog_hook.h"

namespace paczki::db::testing {
namespace {

TEST_F(GatewayTest, LogsInThroughTheDriverThatTheDriverManagerLists) {
  const Sterownik s = SterownikSystemu();
  EXPECT_EQ(s.nazwa, "FreeTDS");
  EXPECT_EQ(s.rodzaj, Sterownik::Rodzaj::FreeTDS);
  server_.set_operator("SHIPX", 1);
  EXPECT_EQ(gateway_->SprawdzTrybTestowy(), 1);
  EXPECT_EQ(CallsOf("auk_paczka_operatorzy").size(), 1u);
}

// A host string that names its driver goes to odbc32 as it stands; its connections, the bulk load's
// among them, take the kind of the driver file that the driver manager reports it loaded.
TEST_F(GatewayTest, AStringThatNamesItsDriverTakesTheKindOfTheLoadedDriver) {
  const host::SqlConnectionStringBuilder sqlClient(server_.connection_string());
  PolaczeniaWywolania call(host::SqlConnectionStringBuilder(
      "Driver=FreeTDS;Server=127.0.0.1;Port=" + std::to_string(server_.port()) +
      ";TDS_Version=7.4;Encryption=off;ClientCharset=UTF-8;Database=Paczki;UID=paczki;PWD=" +
      sqlClient.Password()));
  EXPECT_EQ(call.Polacz(/*bulkCopy=*/true).RodzajSterownika(), Sterownik::Rodzaj::FreeTDS);
  points::WierszPunktu punkt;
  punkt.KOD_PUNKTU = "WAW1";
  punkt.KOD_OPERATORA = "SHIPX";
  EXPECT_EQ(points::ZaladujPunktyOperatora(call, "SHIPX", points::TabelaPunktow({punkt})).zaladowane, 1);
  EXPECT_EQ(server_.logins(), 1);
}

TEST(WineGateway, AFailedReadShowsTheSystemMessageBoxWithOneButton) {
  paczki_test::Watchdog watchdog(30000);
  paczki_test::HostWindow host;
  paczki_test::DialogHook hook(host.get());
  hook.Then(paczki_test::DialogHook::Press(IDOK));
  const host::AppContext context("Data Source=127.0.0.1,1;User ID=u;Password=p", 11, 0, 7, 42, 3, 5);
  EXPECT_EQ(ProcedurySkladowane(context).PobierzDomyslnaDrukarkeDlaRaportu("15O"), std::nullopt);
  ASSERT_EQ(hook.Seen().size(), 1u);
  const paczki_test::SeenDialog& box = hook.Seen()[0];
  EXPECT_EQ(paczki_test::Utf8(box.caption), "Błąd");
  EXPECT_EQ(paczki_test::Utf8(box.text).rfind("Błąd pobrania danych z bazy:\r\n", 0), 0u)
      << paczki_test::Utf8(box.text);
  EXPECT_NE(box.icon, nullptr);
  EXPECT_EQ(box.buttons.size(), 1u);
}

// The bulk load fits texts to code page 1250 as Windows converts them (SQL Server's own conversion):
// for every BMP character the same character as WideCharToMultiByte and MultiByteToWideChar give,
// but for the five C1 controls that Windows keeps as the bytes 1250 leaves undefined.
TEST(WineCodePage1250, TheFitIsWindowsOwnConversion) {
  int bestFit = 0;
  for (unsigned u = 1; u <= 0xFFFF; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    const wchar_t w = static_cast<wchar_t>(u);
    char b = 0;
    BOOL usedDefault = FALSE;
    ASSERT_EQ(WideCharToMultiByte(1250, 0, &w, 1, &b, 1, nullptr, &usedDefault), 1);
    wchar_t back = L'?';
    if (!usedDefault) {
      ASSERT_EQ(MultiByteToWideChar(1250, 0, &b, 1, &back, 1), 1);
    }
    if (u == 0x81 || u == 0x83 || u == 0x88 || u == 0x90 || u == 0x98) back = L'?';
    if (back != w && back != L'?') ++bestFit;
    EXPECT_EQ(static_cast<unsigned>(text::FitToCodePage1250(static_cast<char16_t>(u))),
              static_cast<unsigned>(back))
        << std::hex << u;
  }
  EXPECT_GT(bestFit, 300);
}

}  // namespace
}  // namespace paczki::db::testing
