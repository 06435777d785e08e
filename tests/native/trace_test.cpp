// The trace facility natively: the switch, the line, the channel (standard error) and the log file with
// its rotation, calls of several threads, and the secret-free forms of URLs and headers.
#include "platform/trace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "exports/RamaWywolania.h"
#include "platform/files.h"
#include "platform/trace_backend.h"
#include "tests/native/documents/scratch.h"
#include "tests/support/trace_capture.h"

namespace paczki::platform::trace {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadAll;
using testing_support::ScopedEnv;

// Standard error captured into a file of the test folder.
class CapturedStderr : public testing_support::CapturedStderr {
 public:
  CapturedStderr()
      : testing_support::CapturedStderr(fs::path(::testing::TempDir()) / ("paczki-stderr-" + NewGuid())) {}
};

std::vector<std::string> Lines(const std::string& text) {
  return testing_support::TraceLines(text);
}

using testing_support::kTraceLine;

class TraceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) / ("paczki-trace-" + NewGuid());
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string Log() const { return (root_ / "ślad.log").string(); }
  fs::path root_;
};

TEST(TraceSwitch, ValuesMeanOffTheChannelOrAFile) {
  const struct {
    const char* value;
    Setting::Sink sink;
    const char* path;
    const char* why;
  } cases[] = {
      {"", Setting::Sink::Off, "", "set but empty: off"},
      {"  \t", Setting::Sink::Off, "", "blanks only: off"},
      {"0", Setting::Sink::Off, "", "\"0\" is off, not a file named 0 in the host's folder"},
      {"1", Setting::Sink::Channel, "", "the debug channel"},
      {" 1 ", Setting::Sink::Channel, "", "blanks around do not count"},
      {"C:\\Logi\\paczki.log ", Setting::Sink::File, "C:\\Logi\\paczki.log",
       "a path, its trailing blank dropped"},
      {"10", Setting::Sink::File, "10", "only 1 itself names the channel"},
  };
  for (const auto& c : cases) {
    const Setting s = ParseSwitch(c.value);
    EXPECT_EQ(s.sink, c.sink) << c.why;
    EXPECT_EQ(s.path, c.path) << c.why;
  }
}

TEST(TraceLine, CarriesTimeProcessThreadLevelAndOneLineOfText) {
  const Stamp stamp{2025, 3, 4, 9, 6, 5, 7, 4242, 4243};
  EXPECT_EQ(FormatLine(stamp, Level::Info, "zażółć"), "2025-03-04 09:06:05.007 [4242:4243] INFO  zażółć");
  EXPECT_EQ(FormatLine(stamp, Level::Error, "").substr(36), "ERROR ");
  EXPECT_EQ(FormatLine(stamp, Level::Warning, "").substr(36), "WARN  ");
  EXPECT_EQ(FormatLine(stamp, Level::Debug, "").substr(36), "DEBUG ");

  const struct {
    std::string text;
    std::string shown;
    const char* why;
  } cases[] = {
      {"Wystąpił błąd:\r\nBrak\tpamięci.", "Wystąpił błąd:\\r\\nBrak\\tpamięci.", "a message's line breaks"},
      {std::string("a\0b\x1B", 4), "a\\x00b\\x1B", "other control characters, NUL included"},
      {"\xB3\xF3\xBF", "\\xB3\\xF3\\xBF", "code page 1250 bytes are no UTF-8: shown as bytes"},
      {"\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80", "\\xC0\\xAF \\xED\\xA0\\x80 \\xF4\\x90\\x80\\x80",
       "an overlong form, a surrogate, past U+10FFFF"},
      {"a\xE2\x80\xA8z\xC2\x85", "a\\xE2\\x80\\xA8z\\xC2\\x85", "U+2028 and NEL break lines in some readers"},
      {"x\xE2\x82", "x\\xE2\\x82", "a sequence cut short at the end"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatLine(stamp, Level::Info, c.text).substr(42), c.shown) << c.why;

  // A long text is cut at its bound, never inside a character (one that crosses it is kept whole).
  const std::string longText = std::string(kTextBound - 1, 'a') + "ż" + std::string(100, 'b');
  const std::string cut = FormatLine(stamp, Level::Info, longText).substr(42);
  EXPECT_TRUE(cut == std::string(kTextBound - 1, 'a') + "ż… (+100 bytes)") << cut.substr(kTextBound - 8);
}

TEST(TraceParts, NumbersTextsQuotesAndDurations) {
  EXPECT_EQ(Text("n=", 42, " u=", 7u, " neg=", -3, " big=", std::uint64_t{1} << 40, " x=", 2.5, " ", true,
                 ' ', static_cast<const char*>(nullptr)),
            "n=42 u=7 neg=-3 big=1099511627776 x=2.5 true null");
  EXPECT_EQ(Text(Quoted{"a \"b\" "}), "\"a \\\"b\\\" \"");
  EXPECT_EQ(Text(Stopwatch()), "? ms") << "a watch made while the trace was off";
  const Call call(Setting{Setting::Sink::Channel, {}});
  const std::string timed = Text(Stopwatch());
  EXPECT_TRUE(std::regex_match(timed, std::regex(R"(\d+\.\d ms)"))) << timed;
}

TEST(TraceCall, OffWritesNothingAndEvaluatesNothing) {
  const ScopedEnv unset("PACZKI_TRACE", "0");
  CapturedStderr err;
  int evaluated = 0;
  const auto part = [&] { return ++evaluated; };
  {
    const Call call;
    EXPECT_FALSE(call.On());
    EXPECT_FALSE(On());
    PACZKI_TRACE(Error, "never ", part());
    Write(Level::Error, "never either");
  }
  PACZKI_TRACE(Error, "outside any call ", part());
  EXPECT_EQ(evaluated, 0);
  EXPECT_EQ(err.Text(), "");
}

TEST(TraceCall, TheChannelIsStandardError) {
  const ScopedEnv channel("PACZKI_TRACE", "1");
  CapturedStderr err;
  {
    const Call call;
    ASSERT_TRUE(call.On());
    PACZKI_TRACE(Warning, "drukarka ", Quoted{"ZPL1"}, " odpowiedziała ", 0);
  }
  const auto lines = Lines(err.Text());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], kTraceLine)) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("WARN  drukarka \"ZPL1\" odpowiedziała 0")) << lines[0];
}

TEST(TraceCall, TheSettingHoldsForTheCallAndAnInnerCallHasItsOwn) {
  CapturedStderr err;
  const ScopedEnv channel("PACZKI_TRACE", "1");
  const Call outer;
  ASSERT_TRUE(outer.On());
  {
    // Switched off while the call runs: the call goes on tracing.
    const ScopedEnv off("PACZKI_TRACE", "0");
    PACZKI_TRACE(Info, "still on");
    {
      const Call inner;  // a host callback calling back in, with the switch now off
      EXPECT_FALSE(On());
      PACZKI_TRACE(Info, "the inner call is off");
    }
    EXPECT_TRUE(On());
    PACZKI_TRACE(Info, "on again after it");
  }
  const std::string text = err.Text();
  EXPECT_NE(text.find("still on"), std::string::npos) << text;
  EXPECT_EQ(text.find("inner"), std::string::npos) << text;
  EXPECT_NE(text.find("on again after it"), std::string::npos) << text;
}

TEST(TraceCall, TheWorkOfACallTracesIntoItsOwnFile) {
  const std::string trace = testing_support::TraceOf([] {
    PACZKI_TRACE(Error, "serwer odpowiedział ", 18456, ": ", Quoted{"Login failed for user 'paczki'."});
  });
  const auto lines = Lines(trace);
  ASSERT_EQ(lines.size(), 1u) << trace;
  EXPECT_TRUE(lines[0].ends_with("ERROR serwer odpowiedział 18456: \"Login failed for user 'paczki'.\""))
      << lines[0];
  EXPECT_FALSE(On()) << "the call is over";
}

TEST(TraceCall, ALineKeepsTheErrorOfTheSystemCallBeforeIt) {
  const ScopedEnv channel("PACZKI_TRACE", "1");
  CapturedStderr err;
  const Call call;
  errno = ENOENT;
  PACZKI_TRACE(Error, "open failed");
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(TraceFile, LinesAreAppendedToTheFileInUtf8) {
  CapturedStderr err;
  const ScopedEnv file("PACZKI_TRACE", Log());
  for (int i = 0; i < 2; ++i) {
    const Call call;  // a file opened and closed per line: nothing stays open between calls
    PACZKI_TRACE(Info, "wywołanie ", i);
  }
  const auto lines = Lines(ReadAll(Log()));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with("INFO  wywołanie 0")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with("INFO  wywołanie 1")) << lines[1];
  EXPECT_EQ(err.Text(), "");
}

TEST_F(TraceFile, OffMakesNoFile) {
  for (const char* value : {"0", ""}) {
    const ScopedEnv off("PACZKI_TRACE", value);
    const Call call;
    PACZKI_TRACE(Error, "nothing");
  }
  unsetenv("PACZKI_TRACE");
  {
    const Call call;
    PACZKI_TRACE(Error, "nothing");
  }
  EXPECT_TRUE(fs::is_empty(root_));
  EXPECT_FALSE(fs::exists("0"));
}

TEST_F(TraceFile, RotatesOnceWhenALineWouldPassTheBound) {
  const auto append = [&](char c) { AppendToFile(Log(), std::string(99, c) + "\n", 250); };
  append('a');
  append('b');
  EXPECT_EQ(fs::file_size(Log()), 200u);
  EXPECT_FALSE(fs::exists(Log() + ".1"));
  append('c');  // 300 > 250: the two lines move to .1, this one starts the file
  EXPECT_EQ(ReadAll(Log() + ".1"), std::string(99, 'a') + "\n" + std::string(99, 'b') + "\n");
  EXPECT_EQ(ReadAll(Log()), std::string(99, 'c') + "\n");
  append('d');
  append('e');  // and again: the older .1 is replaced, never a .2
  EXPECT_EQ(ReadAll(Log() + ".1"), std::string(99, 'c') + "\n" + std::string(99, 'd') + "\n");
  EXPECT_EQ(ReadAll(Log()), std::string(99, 'e') + "\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2);
  // A line longer than the bound still goes whole into an empty file.
  fs::remove(Log());
  AppendToFile(Log(), std::string(300, 'f'), 250);
  EXPECT_EQ(fs::file_size(Log()), 300u);
}

TEST_F(TraceFile, AFileThatCannotBeWrittenSendsTheCallsLinesToTheChannel) {
  CapturedStderr err;
  const ScopedEnv file("PACZKI_TRACE", (root_ / "brak" / "ślad.log").string());
  {
    const Call call;
    PACZKI_TRACE(Info, "pierwsza");
    PACZKI_TRACE(Info, "druga");
  }
  const auto lines = Lines(err.Text());
  ASSERT_EQ(lines.size(), 3u) << err.Text();
  EXPECT_NE(lines[0].find("ERROR the trace's log file cannot be written"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("brak/ślad.log"), std::string::npos) << lines[0];
  EXPECT_TRUE(lines[1].ends_with("pierwsza"));
  EXPECT_TRUE(lines[2].ends_with("druga"));
}

TEST_F(TraceFile, LinesOfManyThreadsNeverInterleave) {
  constexpr int kThreads = 8, kLines = 200;
  const ScopedEnv file("PACZKI_TRACE", Log());
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      const Call call;
      for (int i = 0; i < kLines; ++i)
        PACZKI_TRACE(Debug, "wątek ", t, " wiersz ", i, " ", std::string(300, 'x'));
    });
  for (auto& t : threads) t.join();
  const auto lines = Lines(ReadAll(Log()));
  ASSERT_EQ(lines.size(), std::size_t{kThreads * kLines});
  std::vector<int> next(kThreads, 0);
  const std::regex whole(R"(.* DEBUG wątek (\d) wiersz (\d+) x{300})");
  for (const std::string& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
    // Each thread's lines in its own order.
    EXPECT_EQ(std::stoi(m[2]), next[std::stoul(m[1])]++);
  }
  EXPECT_EQ(detail::tracingCalls.load(), 0);
}

TEST(TraceSecrets, UrlsLoseTheirCredentialsAndSecretParameters) {
  const struct {
    const char* url;
    const char* shown;
    const char* why;
  } cases[] = {
      {"https://api-shipx-pl.easypack24.net/v1/points?page=2&per_page=500",
       "https://api-shipx-pl.easypack24.net/v1/points?page=2&per_page=500", "nothing secret: unchanged"},
      {"https://jan:Qz7k@proxy.example:8080/v1/points", "https://***@proxy.example:8080/v1/points",
       "user and password before the host"},
      {"http://Qz7kToken@host/x", "http://***@host/x", "a token alone as the user"},
      {"https://h/v1/points?token=Qz7k&page=1", "https://h/v1/points?token=***&page=1", "a token parameter"},
      {"https://h/p?Access_Token=Qz7k;API_KEY=Wp3&key=Rt5&sig=Ab9",
       "https://h/p?Access_Token=***;API_KEY=***&key=***&sig=***", "any case, either separator"},
      {"https://h/cb#access_token=Qz7k&state=ok", "https://h/cb#access_token=***&state=ok",
       "a token in the fragment"},
      {"https://h/a@b/c?x=1", "https://h/a@b/c?x=1", "an @ in the path is no user"},
      {"/v1/points?password=Qz7k", "/v1/points?password=***", "a relative URL"},
      {"https://h/p?token", "https://h/p?token", "a parameter without a value"},
      {"a?b=1&c=x://h&token=Qz7k", "a?b=1&c=x://h&token=***", "a \"://\" in the query begins no authority"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlWithoutSecrets(c.url), c.shown) << c.why;
}

TEST(TraceSecrets, HeadersLoseTheirCredentials) {
  const struct {
    const char* name;
    const char* value;
    const char* shown;
  } cases[] = {
      {"Authorization", "Bearer eyJhbGciOiJIUzI1NiJ9.Qz7k", "Authorization: Bearer ***"},
      {"proxy-authorization", "Basic amFuOlF6N2s=", "proxy-authorization: Basic ***"},
      {"Authorization", "Qz7kRawToken", "Authorization: ***"},
      {"Cookie", "session=Qz7k", "Cookie: ***"},
      {"X-Api-Key", "Qz7k", "X-Api-Key: ***"},
      {"X-Auth-Token", "Qz7k", "X-Auth-Token: ***"},
      {"Accept-Encoding", "gzip, deflate", "Accept-Encoding: gzip, deflate"},
      {"Content-Length", "1520000", "Content-Length: 1520000"},
  };
  for (const auto& c : cases) EXPECT_EQ(HeaderWithoutSecrets(c.name, c.value), c.shown);
}

// The trace names a call by the export table's ordinal and name: the table of the .def, found in the
// export's own name (__func__) and in the names the compiler gives the functions of the operator
// list's C interface that call the frame.
TEST(TraceBoundaryNames, TheFrameNamesEachExportByItsOrdinal) {
  std::ifstream def(PACZKI_EXPORT_TABLE);
  const std::regex row(R"(\s*(\w+) = \w+@\d+ @(\d+)\s*)");
  std::size_t rows = 0;
  for (std::string line; std::getline(def, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    ++rows;
    const exports::rama::Eksport e = exports::rama::NazwanyEksport(m[1].str());
    EXPECT_EQ(e.numer, std::stoi(m[2])) << line;
    EXPECT_EQ(e.nazwa, m[1].str());
  }
  EXPECT_EQ(rows, exports::rama::Eksporty().size()) << "an export the frame does not know, or one gone";

  const struct {
    const char* function;
    int numer;
    const char* why;
  } cases[] = {
      {"void {anonymous}::Wywolaj(W&) [with W = PaczkiListaPunktowUtworz(const char*, int32_t, "
       "PaczkiListaPunktow**)::<lambda()>]",
       5, "the lambda of the export, as g++ names the template that runs it"},
      {"char* {anonymous}::Wywolaj(Work&) [with Work = {anonymous}::NaLiscie<PaczkiListaPunktowPobierz("
       "PaczkiListaPunktow*, int32_t)::<lambda(PaczkiListaPunktow&)> >(PaczkiListaPunktow*, "
       "PaczkiListaPunktowPobierz(PaczkiListaPunktow*, "
       "int32_t)::<lambda(PaczkiListaPunktow&)>&&)::<lambda()>]",
       6, "nested in a second template"},
      {"PaczkiPobierzEtykieteIDrukuj", 4, "a name that begins with another export's is that one only"},
      {"PaczkiPobierzEtykiete", 2, "and the shorter is itself"},
      {"ScriptFrameEcho", 0, "none of the table's"},
      {"XPaczkiPobierzEtykiete", 0, "inside a longer name: none"},
  };
  for (const auto& c : cases) EXPECT_EQ(exports::rama::NazwanyEksport(c.function).numer, c.numer) << c.why;
  EXPECT_EQ(exports::rama::NazwanyEksport("ScriptFrameEcho").nazwa, "ScriptFrameEcho");
}

}  // namespace
}  // namespace paczki::platform::trace
