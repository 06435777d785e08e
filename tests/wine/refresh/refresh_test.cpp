// The pickup point refresh through the product DLL's ordinal 1, as the host calls it: WinHTTP
// against the native ShipX stand-ins and Wine's odbc32 against the native TDS test server (both
// started by the wrappers, see CMakeLists.txt). The refresh's message box is the real MessageBoxW,
// owned by the test host's window, read and answered by a hook on this thread.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "db/Odbc.h"
#include "db/Polaczenie.h"
#include "host/SqlConnectionStringBuilder.h"
#include "tests/wine/frame/dialog_hook.h"

namespace {

using Export2 = char*(__stdcall*)(const char*, const char*);

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string ConnectionString() {
  return "Data Source=127.0.0.1," + Env("PACZKI_TDS_PORT") +
         ";Initial Catalog=Paczki;User ID=paczki;Password=Test-haslo-1;Connect Timeout=10";
}

// The DLL reads the address and the bounds through the C runtime's environment, which both share.
void UseShipX(const std::string& portVariable) {
  _putenv_s("PACZKI_SHIPX_URL", ("http://127.0.0.1:" + Env(portVariable.c_str())).c_str());
}
void UseAddress(const std::string& url) {
  _putenv_s("PACZKI_SHIPX_URL", url.c_str());
}
// Small bounds, so that a slow answer ends quickly; "" for the real ones.
void UseBounds(const char* bounds) {
  _putenv_s("PACZKI_SHIPX_GRANICE", bounds);
}

// The lines of a stand-in's request log (a Unix path, reached through drive Z:).
std::vector<std::string> LogLines(const char* variable) {
  std::string path = "Z:" + Env(variable);
  for (char& c : path)
    if (c == '/') c = '\\';
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Utf8FromAnsi(const char* ansi) {
  const int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi, -1, w.data(), n);
  return paczki_test::Utf8(w);
}

std::int64_t PointsOf(const std::string& kod) {
  paczki::db::PolaczeniaWywolania call(ConnectionString());
  const paczki::db::Polaczenie c = call.Polacz();
  const auto v = paczki::db::odbc::Scalar(
      *c, 60, "select count(*) from auk_paczkomaty with (nolock) where kod_operatora = @kod_operatora",
      {paczki::db::odbc::Param::VarChar("@kod_operatora", 30, kod)});
  return v ? std::stoll(*v) : -1;
}

class RefreshThroughTheDll : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Env("PACZKI_TDS_PORT").empty()) << "run through with-tds-server.sh";
    ASSERT_FALSE(Env("PACZKI_SHIPX_PORT").empty()) << "run through with-shipx-servers.sh";
    dll_ = LoadLibraryW(L"Qarno.Trevik.Paczki.Core.dll");
    ASSERT_NE(dll_, nullptr);
    refresh_ = reinterpret_cast<Export2>(reinterpret_cast<void*>(GetProcAddress(dll_, MAKEINTRESOURCEA(1))));
    ASSERT_NE(refresh_, nullptr);
  }
  void TearDown() override {
    if (dll_) FreeLibrary(dll_);
  }

  std::string Refresh() {
    const std::string connection = ConnectionString();
    char* result = refresh_(connection.c_str(), "7");
    const std::string text = result ? Utf8FromAnsi(result) : "(null)";
    CoTaskMemFree(result);
    return text;
  }

  HMODULE dll_ = nullptr;
  Export2 refresh_ = nullptr;
};

TEST_F(RefreshThroughTheDll, LoadsEveryPageAndAFailedRefreshKeepsThem) {
  paczki_test::Watchdog watchdog(90000);
  paczki_test::HostWindow host;
  paczki_test::DialogHook hook(host.get());

  UseShipX("PACZKI_SHIPX_PORT");
  // 1,200 ShipX points, two RUCH points and one apaczka point.
  EXPECT_EQ(Refresh(), "1203");
  EXPECT_TRUE(hook.Seen().empty());
  EXPECT_EQ(PointsOf("SHIPX"), 1200);
  const auto asked = LogLines("PACZKI_SHIPX_LOG");
  ASSERT_EQ(asked.size(), 3u);
  for (int page = 1; page <= 3; ++page) {
    const std::string& line = asked[static_cast<std::size_t>(page - 1)];
    EXPECT_EQ(line.rfind("GET /v1/points?page=" + std::to_string(page) + "&per_page=500 |", 0), 0u) << line;
    EXPECT_NE(line.find("| Content-Type: application/json"), std::string::npos) << line;
  }

  // The second stand-in breaks the connection in the middle of page 2.
  UseShipX("PACZKI_SHIPX_FAULTY_PORT");
  hook.Then(paczki_test::DialogHook::Press(IDOK));
  EXPECT_EQ(Refresh(), "3") << "the other sources all the same, no error text";
  ASSERT_EQ(hook.Seen().size(), 1u);
  const auto& box = hook.Seen()[0];
  EXPECT_EQ(box.caption, L"");
  EXPECT_EQ(paczki_test::Utf8(box.text).rfind("CallApi błąd - Usługa ShipX nie odpowiedziała", 0), 0u)
      << paczki_test::Utf8(box.text);
  EXPECT_EQ(box.icon, nullptr);
  EXPECT_EQ(LogLines("PACZKI_SHIPX_FAULTY_LOG").size(), 2u);
  EXPECT_EQ(PointsOf("SHIPX"), 1200) << "the points of the first refresh stay";
}

// WinHTTP asks for gzip and deflate and the DLL decodes what comes; a service that does not
// compress serves the same points.
TEST_F(RefreshThroughTheDll, CompressedAndPlainPagesLoadAlike) {
  paczki_test::Watchdog watchdog(90000);
  paczki_test::HostWindow host;
  paczki_test::DialogHook hook(host.get());
  UseBounds("");
  for (const char* service : {"PACZKI_SHIPX_GOOD", "PACZKI_SHIPX_PLAIN"}) {
    SCOPED_TRACE(service);
    const std::string name = service;
    const std::size_t before = LogLines((name + "_LOG").c_str()).size();
    UseShipX(name + "_PORT");
    EXPECT_EQ(Refresh(), "1203");
    EXPECT_TRUE(hook.Seen().empty());
    EXPECT_EQ(PointsOf("SHIPX"), 1200);
    const auto asked = LogLines((name + "_LOG").c_str());
    ASSERT_EQ(asked.size(), before + 3);
    EXPECT_NE(asked.back().find("| Accept-Encoding: gzip, deflate"), std::string::npos) << asked.back();
  }
}

// A service that is slow, endless or lies ends the refresh within its bounds with one box, and
// the points of the refresh before stay.
TEST_F(RefreshThroughTheDll, AHostileServiceEndsTheRefreshWithinItsBounds) {
  paczki_test::Watchdog watchdog(120000);
  paczki_test::HostWindow host;
  paczki_test::DialogHook hook(host.get());
  UseBounds("");
  UseShipX("PACZKI_SHIPX_GOOD_PORT");
  ASSERT_EQ(Refresh(), "1203");
  UseBounds("strona_ms=2000,okno_ms=500,predkosc=20000,strona_bajty=4000000");
  const std::size_t plainAsked = LogLines("PACZKI_SHIPX_PLAIN_LOG").size();
  const struct {
    const char* service;
    const char* box;  // a piece of the box's text
  } cases[] = {
      {"PACZKI_SHIPX_TRICKLE", "przysyłała stronę wolniej niż"},
      {"PACZKI_SHIPX_STEADY", "nie przysłała strony w ciągu 2 s"},
      {"PACZKI_SHIPX_ENDLESS", "jest większa niż"},
      {"PACZKI_SHIPX_BOMB", "jest większa niż"},
      {"PACZKI_SHIPX_STATUS", "błędem HTTP 503"},
      {"PACZKI_SHIPX_REDIRECT", "przekierowaniem HTTP 302"},
  };
  std::size_t boxes = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.service);
    UseShipX(std::string(c.service) + "_PORT");
    hook.Then(paczki_test::DialogHook::Press(IDOK));
    const DWORD start = GetTickCount();
    EXPECT_EQ(Refresh(), "3") << "the other sources all the same";
    EXPECT_LT(GetTickCount() - start, 15000u);
    ASSERT_EQ(hook.Seen().size(), ++boxes);
    const std::string text = paczki_test::Utf8(hook.Seen().back().text);
    EXPECT_EQ(text.rfind("CallApi błąd - ", 0), 0u) << text;
    EXPECT_NE(text.find(c.box), std::string::npos) << text;
    EXPECT_EQ(PointsOf("SHIPX"), 1200) << "the points of the refresh before stay";
  }
  EXPECT_EQ(LogLines("PACZKI_SHIPX_PLAIN_LOG").size(), plainAsked) << "no redirect is followed";
  UseBounds("");
}

// The latest total_pages governs a list that grew while it was read, a whole value written 2.0
// counts, and pages of more points than asked for are read; a list that shrank fails the refresh
// at that page and the previous points stay.
TEST_F(RefreshThroughTheDll, TheListsOwnChangesWhileItIsRead) {
  paczki_test::Watchdog watchdog(90000);
  paczki_test::HostWindow host;
  paczki_test::DialogHook hook(host.get());
  UseBounds("");
  UseShipX("PACZKI_SHIPX_GROW_PORT");
  EXPECT_EQ(Refresh(), "1503") << "three pages where the first said two";
  UseShipX("PACZKI_SHIPX_WIDE_PORT");
  EXPECT_EQ(Refresh(), "1203") << "two pages of 600";
  EXPECT_TRUE(hook.Seen().empty());
  EXPECT_EQ(PointsOf("SHIPX"), 1200);

  UseShipX("PACZKI_SHIPX_SHRINK_PORT");
  hook.Then(paczki_test::DialogHook::Press(IDOK));
  EXPECT_EQ(Refresh(), "3");
  ASSERT_EQ(hook.Seen().size(), 1u);
  EXPECT_EQ(paczki_test::Utf8(hook.Seen()[0].text),
            "CallApi błąd - Usługa ShipX zmniejszyła total_pages z 3 na 2 w trakcie pobierania.");
  EXPECT_EQ(PointsOf("SHIPX"), 1200) << "the points of the refresh before stay";
}

// Only each page is bounded, not the download: pages that come slowly but within their bound add
// up to more than one page may take, and the refresh finishes.
TEST_F(RefreshThroughTheDll, ASlowLinkThatKeepsDeliveringFinishes) {
  paczki_test::Watchdog watchdog(90000);
  paczki_test::HostWindow host;
  paczki_test::DialogHook hook(host.get());
  UseBounds("strona_ms=1500,okno_ms=300,predkosc=20000");
  UseShipX("PACZKI_SHIPX_SLOWLINK_PORT");
  hook.Then(paczki_test::DialogHook::Press(IDOK));  // none is expected: a failure's box is read below
  const DWORD start = GetTickCount();
  EXPECT_EQ(Refresh(), "123");
  EXPECT_GT(GetTickCount() - start, 1500u);
  EXPECT_TRUE(hook.Seen().empty()) << (hook.Seen().empty() ? "" : paczki_test::Utf8(hook.Seen()[0].text));
  UseBounds("");
}

// The box says what WinHTTP met, in the user's words.
TEST_F(RefreshThroughTheDll, TheClientsFailureInWords) {
  paczki_test::Watchdog watchdog(90000);
  paczki_test::HostWindow host;
  paczki_test::DialogHook hook(host.get());
  UseBounds("strona_ms=5000");
  const struct {
    std::string url;
    const char* box;
  } cases[] = {
      {"http://127.0.0.1:1", "CallApi błąd - Serwer usługi ShipX nie przyjął połączenia."},
      {"http://nazwa-ktorej-nie-ma.invalid",
       "CallApi błąd - Nie można rozpoznać nazwy serwera usługi ShipX."},
      {"https://127.0.0.1:" + Env("PACZKI_SHIPX_GOOD_PORT"),
       "CallApi błąd - Nie udało się nawiązać bezpiecznego połączenia (TLS) z usługą ShipX."},
  };
  std::size_t boxes = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    UseAddress(c.url);
    hook.Then(paczki_test::DialogHook::Press(IDOK));
    EXPECT_EQ(Refresh(), "3");
    ASSERT_EQ(hook.Seen().size(), ++boxes);
    EXPECT_EQ(paczki_test::Utf8(hook.Seen().back().text), c.box);
  }
  UseBounds("");
}

}  // namespace
