// The pickup protocol export through the test DLL, as the host calls it, against the native TDS
// test server (port in PACZKI_TDS_PORT, data from protocol_seed.sql); the question and the folder
// chooser are answered through the DLL's script exports.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/midnight.h"
#include "tests/wine/documents/export_call.h"

namespace {

using paczki_test::Narrow;
using paczki_test::ReadFile;
using paczki_test::Widen;

using paczki_test::Export6;
using QueueAnswer = void(__stdcall*)(const char*, const char*);
using Events = char*(__stdcall*)();
using Pending = int(__stdcall*)();
using Reset = void(__stdcall*)();

const wchar_t kRoot[] = L"C:\\paczki-protokol";

class ProtocolExport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dll_ = LoadLibraryW(L"Qarno.Trevik.Paczki.Core.Test.dll");
    ASSERT_NE(dll_, nullptr);
    CreateDirectoryW(kRoot, nullptr);
    CreateDirectoryW((std::wstring(kRoot) + L"\\etykiety").c_str(), nullptr);
    CreateDirectoryW((std::wstring(kRoot) + L"\\wybrany").c_str(), nullptr);
    CreateDirectoryW((std::wstring(kRoot) + L"\\zablokowany").c_str(), nullptr);
  }

  static void TearDownTestSuite() {
    for (const wchar_t* sub : {L"\\etykiety", L"\\wybrany", L"\\zablokowany"}) {
      const std::wstring dir = std::wstring(kRoot) + sub;
      // RemoveDirectoryW removes only an empty folder, so the protocol goes first, then its
      // folder, and the root last.
      DeleteFileW(ProtocolIn(dir).c_str());
      RemoveDirectoryW(dir.c_str());
    }
    RemoveDirectoryW(kRoot);
  }

  void SetUp() override {
    ASSERT_NE(dll_, nullptr);
    // The protocol is named by the day of the call, which the test reads again around it.
    paczki::testing_support::WaitOutMidnight();
    connection_ = paczki_test::TdsConnectionString();
    ASSERT_NE(connection_, "") << "run through with-tds-server.sh";
    Fn<Reset>("ScriptReset")();
  }

  void TearDown() override {
    // A queued answer that is left over means that a dialog the test expected never came.
    EXPECT_EQ(Fn<Pending>("ScriptPendingAnswers")(), 0) << "an answer was not taken";
  }

  template <typename F>
  F Fn(const char* name) {
    auto p = GetProcAddress(dll_, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F>(reinterpret_cast<void*>(p));
  }

  // The export by name, as the host calls it; the result back in UTF-8.
  std::string Call(int user, const std::string& connection) {
    return paczki_test::CallExport(Fn<Export6>("PaczkiPobierzProtokolOdbioru"), connection, "2",
                                   std::to_string(user), "9", "5", "0");
  }
  std::string Call(int user) { return Call(user, connection_); }

  void Answer(const char* kind, const std::string& value = "") {
    // The answer goes to the DLL in the ANSI code page. The temporary string lives until the end
    // of the full expression, so its pointer stays valid throughout the call.
    Fn<QueueAnswer>("ScriptQueueAnswer")(kind, Narrow(Widen(value), CP_ACP).c_str());
  }

  // The events recorded by the DLL, one "Kind|text|caption|number|answer" line each.
  std::vector<std::string> EventLines() {
    // The caller owns the returned buffer. The stream copies the text before it is freed, and a
    // null pointer gives no lines.
    char* p = Fn<Events>("ScriptEvents")();
    std::istringstream in(p ? p : "");
    CoTaskMemFree(p);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Today's protocol in `folder`: "Protokół - " and today in the user's short date form as the
  // system writes it (Polish: 30.06.2023 on Windows, 3.01.2027 under Wine), which holds no
  // character a file name may not, then ".pdf".
  static std::wstring ProtocolIn(const std::wstring& folder) {
    wchar_t date[64];
    // The returned length counts the terminating null: 30.06.2023 gives 11, and n - 1 keeps its 10
    // characters.
    const int n = GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, 64);
    return folder + L"\\Protokół - " + std::wstring(date, static_cast<std::size_t>(n - 1)) + L".pdf";
  }

  static inline HMODULE dll_ = nullptr;
  std::string connection_;
};

TEST_F(ProtocolExport, NoProtocolNoDialog) {
  EXPECT_EQ(Call(3), "");
  EXPECT_TRUE(EventLines().empty());
}

TEST_F(ProtocolExport, UnreachableDatabase) {
  // A failed connection must come back as a non-empty result, with no dialog shown.
  const std::string result = Call(1, "Server=127.0.0.1,1;Database=Paczki;User Id=paczki;Password=x;");
  EXPECT_NE(result, "");
  EXPECT_TRUE(EventLines().empty());
}

TEST_F(ProtocolExport, SavedAndOfferedOnce) {
  const std::wstring file = ProtocolIn(std::wstring(kRoot) + L"\\etykiety");
  Answer("yes");
  EXPECT_EQ(Call(1), "");
  EXPECT_EQ(ReadFile(file), "%PDF-1.4 prwszy");
  EXPECT_EQ(EventLines(), (std::vector<std::string>{"Pytanie|Czy otworzyć protokół?||0|Tak",
                                                    "ShellOpen|" + Narrow(file) + "||0|"}));
}

TEST_F(ProtocolExport, ADeletedFolderIsChosenStoredAndUsed) {
  const std::string chosen = Narrow(std::wstring(kRoot) + L"\\wybrany");
  // Answers are queued in the order the dialogs come: the folder chooser first, then the question
  // about opening.
  Answer("folder", chosen);
  Answer("no");
  EXPECT_EQ(Call(2), "");
  EXPECT_EQ(EventLines(), (std::vector<std::string>{"WybierzFolder|||0|" + chosen,
                                                    "Pytanie|Czy otworzyć protokół?||0|Nie"}));
  EXPECT_EQ(ReadFile(ProtocolIn(Widen(chosen))), "%PDF drugi");

  // Without this reset the second list would still hold the first call's events. Only the question
  // gets an answer now, as the chooser must not come again.
  Fn<Reset>("ScriptReset")();
  Answer("no");
  EXPECT_EQ(Call(2), "");
  EXPECT_EQ(EventLines(), std::vector<std::string>{"Pytanie|Czy otworzyć protokół?||0|Nie"})
      << "the stored choice is the next call's folder";
}

TEST_F(ProtocolExport, ALockedFileIsNotWrittenAndNothingIsAsked) {
  const std::wstring file = ProtocolIn(std::wstring(kRoot) + L"\\zablokowany");
  // Share mode 0 makes every other open of the file fail while the handle is held, and
  // CREATE_ALWAYS leaves it empty, so any content found later would have come from the export.
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const std::string result = Call(4);
  // The handle must be closed before ReadFile below, which the lock would shut out too.
  CloseHandle(h);
  // A locked file is not reported as an error: the result is empty, as after a successful save.
  EXPECT_EQ(result, "");
  EXPECT_TRUE(EventLines().empty());
  EXPECT_EQ(ReadFile(file), "");
}

}  // namespace
