// The trace of the DLLs under Wine, switched as a support engineer switches it: the log file (UTF-8,
// CRLF, rotated once at its bound), the user's registry value, the OutputDebugString channel read as a
// debugger reads it, silence when off, and no planted password in any trace.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system_error.h"
#include "platform/trace_backend.h"
#include "tests/support/planted_passwords.h"
#include "tests/wine/documents/export_call.h"

namespace {

using paczki_test::Narrow;
using paczki_test::ReadFile;
using paczki_test::Widen;

using Export2 = char*(__stdcall*)(const char*, const char*);
using Export6 = paczki_test::Export6;
using Ilosc = char*(__stdcall*)(void*, std::uint32_t*);
using Utworz = char*(__stdcall*)(const char*, std::int32_t, void**);
using Zwolnij = void(__stdcall*)(void*);

std::wstring BinDir() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s(path, n);
  return s.substr(0, s.find_last_of(L"\\/") + 1);
}

class Library {
 public:
  explicit Library(const wchar_t* name) : module_(LoadLibraryW((BinDir() + name).c_str())) {}
  ~Library() {
    if (module_) FreeLibrary(module_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  bool loaded() const { return module_ != nullptr; }
  template <typename F>
  F Find(const char* name) const {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

 private:
  HMODULE module_;
};

constexpr const wchar_t* kProduct = L"Qarno.Trevik.Paczki.Core.dll";
constexpr const wchar_t* kTestDll = L"Qarno.Trevik.Paczki.Core.Test.dll";

std::string Take(char* p) {
  EXPECT_NE(p, nullptr);
  if (!p) return "(null)";
  const std::string s = Narrow(Widen(p, CP_ACP));
  CoTaskMemFree(p);
  return s;
}

std::string Ansi(const std::string& utf8) {
  return Narrow(Widen(utf8), CP_ACP);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    EXPECT_TRUE(line.ends_with('\r')) << "a log file line ends with CRLF: " << line;
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// "[pid:", how this process's lines begin their process and thread.
std::string ProcessTag() {
  std::string tag = "[";
  tag += std::to_string(GetCurrentProcessId());
  tag += ':';
  return tag;
}

// The text after the level of each line.
std::vector<std::string> Texts(const std::vector<std::string>& lines) {
  std::vector<std::string> texts;
  for (const std::string& line : lines) texts.push_back(line.substr(line.find(" INFO  ") + 7));
  return texts;
}

void SetVariable(const wchar_t* name, const std::wstring* value) {
  SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
}

class WineTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"paczki-ślad-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(folder_.c_str(), nullptr);
    log_ = folder_ + L"ślad.log";
    Switch(log_);
  }
  void TearDown() override {
    SetVariable(L"PACZKI_TRACE", nullptr);
    for (const wchar_t* name : {L"ślad.log", L"ślad.log.1", L"rejestr.log"})
      DeleteFileW((folder_ + name).c_str());
    RemoveDirectoryW(folder_.c_str());
  }
  static void Switch(const std::wstring& value) { SetVariable(L"PACZKI_TRACE", &value); }

  std::wstring folder_, log_;
};

TEST_F(WineTrace, TheLogFileGetsEachCallsEntryAndExitInUtf8) {
  Library dll(kProduct);
  ASSERT_TRUE(dll.loaded());
  const std::string cs = Ansi("Data Source=127.0.0.1,1;User ID=żółw;Password=Qz7kWp3");
  Take(dll.Find<Export2>("PaczkiPobierzPunktyOdbioru")(cs.c_str(), "x"));
  Take(dll.Find<Export6>("PaczkiPobierzEtykieteIDrukuj")(cs.c_str(), "1", nullptr, "3", "4", "x"));
  std::uint32_t count = 0;
  Take(dll.Find<Ilosc>("PaczkiListaPunktowIlosc")(nullptr, &count));

  const std::vector<std::string> lines = Lines(ReadFile(log_));
  ASSERT_EQ(lines.size(), 6u) << ReadFile(log_);
  const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d+:\d+\] INFO  .*)");
  for (const std::string& l : lines) EXPECT_TRUE(std::regex_match(l, line)) << l;
  const std::string pid = ProcessTag();
  EXPECT_NE(lines[0].find(pid), std::string::npos) << lines[0];
  const std::vector<std::string> texts = Texts(lines);
  const std::string connection = "connectionString=\"Data Source=127.0.0.1,1;User ID=żółw;Password=***\"";
  EXPECT_EQ(texts[0], "#1 PaczkiPobierzPunktyOdbioru(" + connection + ", idFirmy=\"x\")");
  EXPECT_TRUE(
      std::regex_match(texts[1], std::regex("#1 PaczkiPobierzPunktyOdbioru returned after \\d+\\.\\d ms: "
                                            "\"Nieprawidłowa wartość argumentu idFirmy: „x” nie jest "
                                            "liczbą całkowitą.\"")))
      << texts[1];
  EXPECT_EQ(texts[2],
            "#4 PaczkiPobierzEtykieteIDrukuj(" + connection +
                ", idFirmy=\"1\", idUzytkownika=null, idObiektu=\"3\", prgKod=\"4\", kodUzycia=\"x\")");
  EXPECT_EQ(texts[4], "#7 PaczkiListaPunktowIlosc");
  EXPECT_TRUE(std::regex_match(
      texts[5],
      std::regex("#7 PaczkiListaPunktowIlosc returned after \\d+\\.\\d ms: \"Nie podano listy punktów.\"")))
      << texts[5];
}

// Each setting with the DLL loaded afresh: one reading of the switch serves a second.
TEST_F(WineTrace, OffMakesNoFile) {
  for (const wchar_t* off : {L"0", L" ", static_cast<const wchar_t*>(nullptr)}) {
    if (off)
      Switch(off);
    else
      SetVariable(L"PACZKI_TRACE", nullptr);
    Library dll(kProduct);
    ASSERT_TRUE(dll.loaded());
    Take(dll.Find<Export2>("PaczkiPobierzPunktyOdbioru")("Server=127.0.0.1,1", "x"));
  }
  EXPECT_EQ(GetFileAttributesW(log_.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(L"0"), INVALID_FILE_ATTRIBUTES);
}

// A switch turned while the host runs takes effect within the second that one reading serves.
TEST_F(WineTrace, ASwitchTurnedOnTakesEffectWithinASecond) {
  SetVariable(L"PACZKI_TRACE", nullptr);
  Library dll(kProduct);
  ASSERT_TRUE(dll.loaded());
  const auto refresh = dll.Find<Export2>("PaczkiPobierzPunktyOdbioru");
  Take(refresh("Server=127.0.0.1,1", "x"));
  Switch(log_);
  Sleep(1100);
  Take(refresh("Server=127.0.0.1,2", "x"));
  const std::vector<std::string> lines = Lines(ReadFile(log_));
  ASSERT_EQ(lines.size(), 2u) << ReadFile(log_);
  EXPECT_NE(lines[0].find("connectionString=\"Data Source=127.0.0.1,2\""), std::string::npos) << lines[0];
}

// The value of the user's own key, an expandable text as a support engineer may write it; removed
// again whatever the test's outcome, since every test of the prefix would trace otherwise.
class UserValue {
 public:
  UserValue(const std::wstring& value) {
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key_, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(
        RegSetValueExW(key_, L"PACZKI_TRACE", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
        ERROR_SUCCESS);
  }
  ~UserValue() {
    RegDeleteValueW(key_, L"PACZKI_TRACE");
    RegCloseKey(key_);
    RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
  }
  UserValue(const UserValue&) = delete;
  UserValue& operator=(const UserValue&) = delete;

 private:
  static constexpr const wchar_t* kKey = L"Software\\Qarno\\Trevik.Paczki.Core";
  HKEY key_ = nullptr;
};

TEST_F(WineTrace, TheUsersRegistryValueSwitchesItOnWhereTheEnvironmentDoesNot) {
  SetVariable(L"PACZKI_TRACE_FOLDER", &folder_);
  const std::wstring registryLog = folder_ + L"rejestr.log";
  const auto callOnce = [](const char* connectionString) {
    Library dll(kProduct);  // loaded afresh, so that its first call reads the switch
    ASSERT_TRUE(dll.loaded());
    Take(dll.Find<Export2>("PaczkiPobierzPunktyOdbioru")(connectionString, "x"));
  };
  {
    const UserValue value(L"%PACZKI_TRACE_FOLDER%rejestr.log");
    SetVariable(L"PACZKI_TRACE", nullptr);
    callOnce("Server=127.0.0.1,1");
    // The environment, where set, decides.
    Switch(L"0");
    callOnce("Server=127.0.0.1,2");
    SetVariable(L"PACZKI_TRACE", nullptr);
  }
  callOnce("Server=127.0.0.1,3");  // the value gone
  SetVariable(L"PACZKI_TRACE_FOLDER", nullptr);
  // Other tests of the prefix may have run a call while the value stood: only this process's lines.
  std::vector<std::string> own;
  const std::string pid = ProcessTag();
  for (const std::string& line : Lines(ReadFile(registryLog)))
    if (line.find(pid) != std::string::npos) own.push_back(line);
  ASSERT_EQ(own.size(), 2u) << ReadFile(registryLog);
  EXPECT_NE(own[0].find("#1 PaczkiPobierzPunktyOdbioru(connectionString=\"Data Source=127.0.0.1,1\""),
            std::string::npos)
      << own[0];
}

TEST_F(WineTrace, TheLogFileRotatesOnceAtItsBoundWhileAReaderHasItOpen) {
  using paczki::platform::trace::AppendToFile;
  const std::string path = Narrow(log_);
  const auto append = [&](char c) { AppendToFile(path, std::string(98, c) + "\r\n", 250); };
  append('a');
  append('b');
  // A viewer that follows the file, sharing it as such tools do: the rotation takes the file from
  // under it (it goes on reading what is now .1).
  const HANDLE reader =
      CreateFileW(log_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  append('c');
  EXPECT_EQ(ReadFile(log_ + L".1"), std::string(98, 'a') + "\r\n" + std::string(98, 'b') + "\r\n");
  EXPECT_EQ(ReadFile(log_), std::string(98, 'c') + "\r\n");
  // While it holds .1, Windows keeps that name: the next rotation fails rather than let the file grow.
  append('d');
  EXPECT_THROW(append('e'), paczki::platform::SystemError);
  CloseHandle(reader);
  append('e');
  EXPECT_EQ(ReadFile(log_ + L".1"), std::string(98, 'c') + "\r\n" + std::string(98, 'd') + "\r\n");
  EXPECT_EQ(ReadFile(log_), std::string(98, 'e') + "\r\n");
}

// The strings the program sends to OutputDebugString, read as a debugger (and DebugView) reads them.
std::vector<std::string> DebugStringsOf(std::wstring commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                      nullptr, &startup, &process)) {
    ADD_FAILURE() << "CreateProcessW: " << GetLastError();
    return {};
  }
  std::vector<std::string> strings;
  for (bool done = false; !done;) {
    DEBUG_EVENT e{};
    if (!WaitForDebugEvent(&e, 60000)) {
      ADD_FAILURE() << "no debug event for a minute";
      TerminateProcess(process.hProcess, 1);
      break;
    }
    DWORD answer = DBG_CONTINUE;
    switch (e.dwDebugEventCode) {
      case OUTPUT_DEBUG_STRING_EVENT: {
        const OUTPUT_DEBUG_STRING_INFO& info = e.u.DebugString;
        const std::size_t unit = info.fUnicode ? sizeof(wchar_t) : 1;
        std::string bytes(info.nDebugStringLength * unit, '\0');
        SIZE_T read = 0;
        ReadProcessMemory(process.hProcess, info.lpDebugStringData, bytes.data(), bytes.size(), &read);
        bytes.resize(read);
        std::string text =
            info.fUnicode ? Narrow(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), read / unit))
                          : Narrow(Widen(bytes, CP_ACP));
        while (!text.empty() && (text.back() == '\0' || text.back() == '\n')) text.pop_back();
        strings.push_back(text);
        break;
      }
      case EXCEPTION_DEBUG_EVENT:
        if (e.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
          answer = DBG_EXCEPTION_NOT_HANDLED;
        break;
      case CREATE_PROCESS_DEBUG_EVENT:
        if (e.u.CreateProcessInfo.hFile) CloseHandle(e.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        if (e.u.LoadDll.hFile) CloseHandle(e.u.LoadDll.hFile);
        break;
      case EXIT_PROCESS_DEBUG_EVENT:
        done = true;
        break;
      default:
        break;
    }
    ContinueDebugEvent(e.dwProcessId, e.dwThreadId, answer);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return strings;
}

TEST_F(WineTrace, TheChannelIsOutputDebugStringAndSilentWhenOff) {
  const std::wstring call =
      L"\"" + BinDir() + L"paczki-host.exe\" #2 \"Server=127.0.0.1,1;Password=Qz7kWp3\" 1 2 3 4 x";
  Switch(L"1");
  const std::vector<std::string> on = DebugStringsOf(call);
  ASSERT_EQ(on.size(), 2u);
  EXPECT_NE(
      on[0].find("INFO  #2 PaczkiPobierzEtykiete(connectionString=\"Data Source=127.0.0.1,1;Password=***\", "
                 "idFirmy=\"1\""),
      std::string::npos)
      << on[0];
  EXPECT_NE(on[1].find("INFO  #2 PaczkiPobierzEtykiete returned after "), std::string::npos) << on[1];
  EXPECT_EQ(GetFileAttributesW(L"1"), INVALID_FILE_ATTRIBUTES);
  Switch(L"0");
  EXPECT_TRUE(DebugStringsOf(call).empty());
}

// Every planted password through every export that takes a connection string, as far as the string
// goes: the entry line at once, and through each workflow, which tries the database (each login's
// line, each failed operation's, the result). The test DLL, whose dialogs the scripted desktop answers.
TEST_F(WineTrace, NoPlantedPasswordReachesTheTrace) {
  Library dll(kTestDll);
  ASSERT_TRUE(dll.loaded());
  const auto refresh = dll.Find<Export2>("PaczkiPobierzPunktyOdbioru");
  const auto labels = dll.Find<Export6>("PaczkiPobierzEtykiete");
  const auto protocol = dll.Find<Export6>("PaczkiPobierzProtokolOdbioru");
  const auto print = dll.Find<Export6>("PaczkiPobierzEtykieteIDrukuj");
  const auto create = dll.Find<Utworz>("PaczkiListaPunktowUtworz");
  const auto release = dll.Find<Zwolnij>("PaczkiListaPunktowZwolnij");
  _putenv_s("PACZKI_SHIPX_URL", "http://127.0.0.1:1");  // the refresh asks nothing outside this machine
  for (const paczki::testing_support::PlantedPassword& p : paczki::testing_support::PlantedPasswords()) {
    SCOPED_TRACE(p.why);
    DeleteFileW(log_.c_str());
    const std::string cs = Ansi(p.connectionString);
    std::vector<std::string> results;
    results.push_back(Take(refresh(cs.c_str(), "7")));
    results.push_back(Take(labels(cs.c_str(), "1", "2", "3", "4", "5")));
    results.push_back(Take(protocol(cs.c_str(), "1", "2", "3", "4", "5")));
    results.push_back(Take(print(cs.c_str(), "1", "2", "3", "4", "5")));
    void* lista = nullptr;
    results.push_back(Take(create(cs.c_str(), 2, &lista)));
    release(lista);
    const std::string trace = ReadFile(log_);
    std::size_t frameLines = 0;  // each call's entry and exit, without the call sites' lines
    for (const std::string& line : Lines(trace)) frameLines += line.find(" INFO  #") != std::string::npos;
    EXPECT_EQ(frameLines, 10u) << trace;
    paczki::testing_support::ExpectNoPassword(trace, p);
    for (const std::string& r : results) paczki::testing_support::ExpectNoPassword(r, p);
  }
  _putenv_s("PACZKI_SHIPX_URL", "");
}

}  // namespace
