// The pickup point refresh through the product DLL's ordinal 1, as the host calls it: WinHTTP
// against the native ShipX stand-ins and Wine's odbc32 against the native TDS test server (both
// started by the wrappers, see CMakeLists.txt). The refresh's message box is the real MessageBoxW,
// owned by the test host's window, read and answered by a hook on this thread.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "db/Odbc.h"
#include "db/Polaczenie.h"
#include "host/SqlConnectionStringBuilder.h"
#include "tests/native/refresh/http_cases.h"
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

  // A failed refresh showed one box more, "CallApi błąd - " and the piece, and the points of the
  // refresh before stay.
  static void ExpectOneMoreFailureBox(const paczki_test::DialogHook& hook, std::size_t& boxes,
                                      const char* piece) {
    ASSERT_EQ(hook.Seen().size(), ++boxes);
    const std::string text = paczki_test::Utf8(hook.Seen().back().text);
    EXPECT_EQ(text.rfind("CallApi błąd - ", 0), 0u) << text;
    EXPECT_NE(text.find(piece), std::string::npos) << text;
    EXPECT_EQ(PointsOf("SHIPX"), 1200) << "the points of the refresh before stay";
  }

  HMODULE dll_ = nullptr;
  Export2 refresh_ = nullptr;
};

// What each test's refreshes run inside: a watchdog, the host's window with its boxes answered,
// and the ShipX bounds as the test sets them, the real ones again when it ends, however it ends.
struct Scene {
  explicit Scene(DWORD milliseconds, const char* bounds = "") : watchdog(milliseconds), hook(host.get()) {
    UseBounds(bounds);
  }
  ~Scene() { UseBounds(""); }
  paczki_test::Watchdog watchdog;
  paczki_test::HostWindow host;
  paczki_test::DialogHook hook;
};

TEST_F(RefreshThroughTheDll, LoadsEveryPageAndAFailedRefreshKeepsThem) {
  Scene scene(90000);
  paczki_test::DialogHook& hook = scene.hook;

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
  Scene scene(90000);
  paczki_test::DialogHook& hook = scene.hook;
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
  Scene scene(120000);
  paczki_test::DialogHook& hook = scene.hook;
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
      {"PACZKI_SHIPX_LOOP", "przekierowała zapytanie więcej niż 5 razy"},
  };
  std::size_t boxes = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.service);
    UseShipX(std::string(c.service) + "_PORT");
    hook.Then(paczki_test::DialogHook::Press(IDOK));
    const DWORD start = GetTickCount();
    EXPECT_EQ(Refresh(), "3") << "the other sources all the same";
    EXPECT_LT(GetTickCount() - start, 15000u);
    ExpectOneMoreFailureBox(hook, boxes, c.box);
  }
  EXPECT_EQ(LogLines("PACZKI_SHIPX_LOOP_LOG").size(), 6u) << "the first request and five redirects";
  EXPECT_EQ(LogLines("PACZKI_SHIPX_PLAIN_LOG").size(), plainAsked);
}

// A service that moved keeps loading: the DLL follows each page's redirects itself, relative and
// absolute, 301, 308 and 307 alike (Wine's own WinHTTP would follow neither a 308 nor any at all
// with its policy set to never).
TEST_F(RefreshThroughTheDll, ARedirectedServiceLoads) {
  Scene scene(90000);
  paczki_test::DialogHook& hook = scene.hook;
  const std::size_t plainAsked = LogLines("PACZKI_SHIPX_PLAIN_LOG").size();
  UseShipX("PACZKI_SHIPX_MOVED_PORT");
  EXPECT_EQ(Refresh(), "1203");
  EXPECT_TRUE(hook.Seen().empty());
  EXPECT_EQ(PointsOf("SHIPX"), 1200);
  const auto moved = LogLines("PACZKI_SHIPX_MOVED_LOG");
  ASSERT_EQ(moved.size(), 4u);
  EXPECT_EQ(moved[2].rfind("GET /v1/points?page=2&per_page=500&moved=1 |", 0), 0u) << moved[2];
  const auto plain = LogLines("PACZKI_SHIPX_PLAIN_LOG");
  ASSERT_EQ(plain.size(), plainAsked + 2);
  EXPECT_EQ(plain[plainAsked].rfind("GET /v1/points?page=1&per_page=500 |", 0), 0u) << plain[plainAsked];
  EXPECT_EQ(plain[plainAsked + 1].rfind("GET /v1/points?page=3&per_page=500 |", 0), 0u)
      << plain[plainAsked + 1];
}

// Blocks of the host's heap taken and filled after a call has returned, and checked later: a write
// into memory the library had freed lands in one of them (the heap hands freed blocks out again),
// or breaks the heap itself, which HeapValidate then finds.
class HeapWitness {
 public:
  // Blocks of every size up to the largest piece a read fills (1 MB), more of the small ones.
  void Take() {
    for (std::size_t size = 16; size <= (1u << 20); size *= 2)
      for (std::size_t i = 0; i < (size <= (64u << 10) ? 8u : 2u); ++i)
        blocks_.emplace_back(size + i * 40, kFill);
  }
  // The blocks written to since they were filled, and whether every heap of the process is whole.
  std::size_t Overwritten() const {
    std::size_t n = 0;
    for (const auto& b : blocks_)
      n += std::any_of(b.begin(), b.end(), [](unsigned char c) { return c != kFill; });
    return n;
  }
  static bool HeapsWhole() {
    HANDLE heaps[256];
    const DWORD n = GetProcessHeaps(256, heaps);
    for (DWORD i = 0; i < n && i < 256; ++i)
      if (!HeapValidate(heaps[i], 0, nullptr)) return false;
    return true;
  }

 private:
  static constexpr unsigned char kFill = 0xA5;
  std::vector<std::vector<unsigned char>> blocks_;
};

// A body that trickles (1 byte every 20 s or 5 s, with a length, without one, chunked), a request
// left with a read under way when a bound ends it, and a chunk-size line without end at full speed
// each end the refresh within its bounds, with one box, the previous points kept; and WinHTTP
// writes nothing into the host's memory after the call, whenever its late bytes come.
TEST_F(RefreshThroughTheDll, TrickleAndFloodEndWithinTheBoundsAndWriteNothingAfterTheCall) {
  Scene scene(120000);
  paczki_test::DialogHook& hook = scene.hook;
  UseShipX("PACZKI_SHIPX_GOOD_PORT");
  ASSERT_EQ(Refresh(), "1203");
  // WinHTTP's own time-outs are the page's 30 s, longer than any gap of a trickle here: only the
  // least rate in every 0.5 s ends these requests.
  UseBounds("strona_ms=30000,okno_ms=500,predkosc=20000,strona_bajty=4000000");
  const struct {
    const char* fault;  // under the good stand-in's fault path
    const char* box;    // a piece of the box's text
  } cases[] = {
      // The 20 s ones first: their second byte comes while the others run.
      {"body-trickle=20000/1/length", "wolniej niż"},
      {"body-trickle=20000/1/close", "wolniej niż"},
      {"body-trickle=20000/1/chunked", "wolniej niż"},
      {"body-trickle=5000/1/length", "wolniej niż"},
      {"body-trickle=5000/1/close", "wolniej niż"},
      // The first chunk at once: WinHTTP's read of it waits on the next chunk-size line.
      {"body-trickle=5000/1/chunked", "wolniej niż"},
      // The headers at once, the body 5 s later: a read under way when the bound ends the request.
      {"body-pause=5000/1000/length", "wolniej niż"},
      {"body-pause=5000/1000/chunked", "wolniej niż"},
      // Natively curl refuses the line as a broken chunk; Wine's WinHTTP reads it on its worker.
      {"endless-chunk-size", "wolniej niż"},
  };
  HeapWitness witness;
  const DWORD first = GetTickCount();
  std::size_t boxes = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    UseAddress(http_cases::FaultBase("http://127.0.0.1:" + Env("PACZKI_SHIPX_GOOD_PORT"), c.fault));
    hook.Then(paczki_test::DialogHook::Press(IDOK));
    const DWORD start = GetTickCount();
    EXPECT_EQ(Refresh(), "3") << "the other sources all the same";
    // The least rate ends it at the first window (the box says so below), long before the next byte.
    EXPECT_LT(GetTickCount() - start, 4000u);
    witness.Take();
    ExpectOneMoreFailureBox(hook, boxes, c.box);
  }
  // Each trickle's next bytes have come by now, and gone where WinHTTP was reading.
  while (GetTickCount() - first < 23000) Sleep(250);
  EXPECT_EQ(witness.Overwritten(), 0u);
  EXPECT_TRUE(HeapWitness::HeapsWhole());
}

// The latest total_pages governs a list that grew while it was read, a whole value written 2.0
// counts, and pages of more points than asked for are read; a list that shrank fails the refresh
// at that page and the previous points stay.
TEST_F(RefreshThroughTheDll, TheListsOwnChangesWhileItIsRead) {
  Scene scene(90000);
  paczki_test::DialogHook& hook = scene.hook;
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
  Scene scene(90000, "strona_ms=1500,okno_ms=300,predkosc=20000");
  paczki_test::DialogHook& hook = scene.hook;
  UseShipX("PACZKI_SHIPX_SLOWLINK_PORT");
  hook.Then(paczki_test::DialogHook::Press(IDOK));  // none is expected: a failure's box is read below
  const DWORD start = GetTickCount();
  EXPECT_EQ(Refresh(), "123");
  EXPECT_GT(GetTickCount() - start, 1500u);
  EXPECT_TRUE(hook.Seen().empty()) << (hook.Seen().empty() ? "" : paczki_test::Utf8(hook.Seen()[0].text));
}

// The box says what WinHTTP met, in the user's words.
TEST_F(RefreshThroughTheDll, TheClientsFailureInWords) {
  Scene scene(90000, "strona_ms=5000");
  paczki_test::DialogHook& hook = scene.hook;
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
}

}  // namespace
