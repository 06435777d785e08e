// The export boundary's trace through the native library, called as a host calls it (its C functions,
// ANSI texts): each call's entry and exit with ordinal, name, arguments, result and duration, the
// operator point list's functions through the same frame, silence when the switch is off, and no
// planted password anywhere in a trace.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "PunktyOperatora.h"
#include "platform/codepage.h"
#include "tds_standin/server.h"
#include "tests/support/planted_passwords.h"
#include "tests/support/trace_capture.h"

extern "C" {
char* PaczkiPobierzPunktyOdbioru(const char* connectionString, const char* idFirmy);
char* PaczkiPobierzEtykiete(const char*, const char*, const char*, const char*, const char*, const char*);
char* PaczkiPobierzProtokolOdbioru(const char*, const char*, const char*, const char*, const char*,
                                   const char*);
char* PaczkiPobierzEtykieteIDrukuj(const char*, const char*, const char*, const char*, const char*,
                                   const char*);
}

namespace paczki {
namespace {

namespace fs = std::filesystem;
using testing_support::kTraceLine;
using testing_support::TraceLines;

// The frame's own lines, each call's entry and exit ("INFO  #N …"), without the call sites' lines.
std::vector<std::string> FrameLines(const std::string& trace) {
  std::vector<std::string> lines;
  for (const std::string& line : TraceLines(trace))
    if (line.find(" INFO  #") != std::string::npos) lines.push_back(line);
  return lines;
}

std::string Take(char* p) {
  EXPECT_NE(p, nullptr);
  const std::string s = p ? platform::AnsiToUtf8(p) : "(null)";
  std::free(p);
  return s;
}

class TraceBoundary : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ =
        fs::path(::testing::TempDir()) / ("paczki-trace-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_);
    Switch(Log());
  }
  void TearDown() override {
    unsetenv("PACZKI_TRACE");
    fs::remove_all(root_);
  }
  static void Switch(const std::string& value) { setenv("PACZKI_TRACE", value.c_str(), 1); }
  std::string Log() const { return (root_ / "paczki.log").string(); }
  std::string Trace() const {
    std::ifstream in(Log(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path root_;
};

// Each export with arguments that end the call in the frame (a number that does not convert), so
// that no workflow runs; the result is the frame's message.
TEST_F(TraceBoundary, EachExportTracesItsEntryAndExit) {
  const std::string cs = platform::Utf8ToAnsi("Data Source=127.0.0.1,1;User ID=łukasz;Password=Qz7kWp3");
  const std::string notANumber = "kodUzycia: „x” nie jest liczbą całkowitą.";
  Take(PaczkiPobierzPunktyOdbioru(cs.c_str(), "x"));
  Take(PaczkiPobierzEtykiete(cs.c_str(), "1", "2", "3", "4", "x"));
  Take(PaczkiPobierzProtokolOdbioru(nullptr, "1", "2", "3", "4", "x"));
  Take(PaczkiPobierzEtykieteIDrukuj(cs.c_str(), "1", "2", "3", "4", "x"));
  uint32_t count = 0;
  Take(PaczkiListaPunktowIlosc(nullptr, &count));
  Take(PaczkiListaPunktowWyczysc(nullptr));

  const std::string connection = "connectionString=\"Data Source=127.0.0.1,1;User ID=łukasz;Password=***\"";
  const std::string six =
      ", idFirmy=\"1\", idUzytkownika=\"2\", idObiektu=\"3\", prgKod=\"4\", kodUzycia=\"x\")";
  const std::vector<std::string> entries = {
      "#1 PaczkiPobierzPunktyOdbioru(" + connection + ", idFirmy=\"x\")",
      "#2 PaczkiPobierzEtykiete(" + connection + six,
      "#3 PaczkiPobierzProtokolOdbioru(connectionString=null" + six,
      "#4 PaczkiPobierzEtykieteIDrukuj(" + connection + six,
      "#7 PaczkiListaPunktowIlosc",
      "#17 PaczkiListaPunktowWyczysc",
  };
  const std::vector<std::string> results = {
      "Nieprawidłowa wartość argumentu idFirmy: „x” nie jest liczbą całkowitą.",
      "Nieprawidłowa wartość argumentu " + notANumber,
      "Nieprawidłowa wartość argumentu " + notANumber,
      "Nieprawidłowa wartość argumentu " + notANumber,
      "Nie podano listy punktów.",
      "Nie podano listy punktów.",
  };
  const auto lines = FrameLines(Trace());
  ASSERT_EQ(lines.size(), 2 * entries.size()) << Trace();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& entry = lines[2 * i];
    const std::string& exit = lines[2 * i + 1];
    EXPECT_TRUE(std::regex_match(entry, kTraceLine)) << entry;
    EXPECT_EQ(entry.substr(entry.find(" INFO  ") + 7), entries[i]);
    const std::string name = entries[i].substr(0, entries[i].find('('));
    const std::regex returned(".* INFO  " + name + " returned after \\d+\\.\\d ms: \"(.*)\"");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(exit, m, returned)) << exit;
    EXPECT_EQ(m[1], results[i]);
  }
  testing_support::ExpectNoPassword(Trace(), {"", cs, "Qz7kWp3"});
}

// The operator point list's functions through the frame they share with the exports: every call on
// a real list shows with its ordinal and outcome; the connection string of #5 is not the frame's to
// show.
TEST_F(TraceBoundary, TheOperatorListsFunctionsShowTheirOrdinals) {
  tds_standin::TestServer server;
  server.exec_sql("INSERT INTO KONTRAHENT (ID_KONTRAHENTA, NIP, WYROZNIK) VALUES (1, '123', 'RUCH')");
  const std::string cs = server.connection_string();
  PaczkiListaPunktow* lista = nullptr;
  ASSERT_EQ(Take(PaczkiListaPunktowUtworz(cs.c_str(), PACZKI_OPERATOR_RUCH, &lista)), "");
  uint32_t count = 0;
  EXPECT_EQ(Take(PaczkiListaPunktowIlosc(lista, &count)), "");
  PaczkiPunktOperatora punkt{};
  EXPECT_EQ(Take(PaczkiListaPunktowPunkt(lista, 5, &punkt)),
            "Lista nie ma punktu o indeksie 5 (punktów: 1).");
  PaczkiListaPunktowZwolnij(lista);

  std::string shown;
  for (const std::string& line : FrameLines(Trace())) shown += line.substr(line.find(" INFO  ") + 7) + "\n";
  const std::regex expected(
      "#5 PaczkiListaPunktowUtworz\n#5 PaczkiListaPunktowUtworz returned after \\d+\\.\\d ms: \"\"\n"
      "#7 PaczkiListaPunktowIlosc\n#7 PaczkiListaPunktowIlosc returned after \\d+\\.\\d ms: \"\"\n"
      "#8 PaczkiListaPunktowPunkt\n#8 PaczkiListaPunktowPunkt returned after \\d+\\.\\d ms: "
      "\"Lista nie ma punktu o indeksie 5 \\(punktów: 1\\)\\.\"\n");
  EXPECT_TRUE(std::regex_match(shown, expected)) << shown;
}

TEST_F(TraceBoundary, OffTheExportsAreSilent) {
  testing_support::CapturedStderr err(root_ / "stderr");
  for (const char* off : {"0", ""}) {
    Switch(off);
    Take(PaczkiPobierzEtykiete("Server=127.0.0.1,1;Password=Qz7kWp3", "1", "2", "3", "4", "x"));
  }
  unsetenv("PACZKI_TRACE");
  Take(PaczkiPobierzEtykiete("Server=127.0.0.1,1;Password=Qz7kWp3", "1", "2", "3", "4", "x"));
  uint32_t count = 0;
  Take(PaczkiListaPunktowIlosc(nullptr, &count));
  EXPECT_EQ(err.Text(), "");
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1) << "the capture only";
}

TEST_F(TraceBoundary, TheChannelIsStandardError) {
  testing_support::CapturedStderr err(root_ / "stderr");
  Switch("1");
  Take(PaczkiPobierzEtykiete("Server=127.0.0.1,1;Password=Qz7kWp3", "1", "2", "3", "4", "x"));
  const auto lines = TraceLines(err.Text());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(
                "INFO  #2 PaczkiPobierzEtykiete(connectionString=\"Data Source=127.0.0.1,1;Password=***\""),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("INFO  #2 PaczkiPobierzEtykiete returned after "), std::string::npos) << lines[1];
  EXPECT_FALSE(fs::exists(Log()));
}

// Every connection string with a planted password through every export that takes one, as far as the
// connection string goes: into the entry line at once, and through each workflow, which tries the
// database (each login's line, each failed operation's, the exit line's result).
TEST_F(TraceBoundary, NoPlantedPasswordReachesTheTrace) {
  setenv("PACZKI_SHIPX_URL", "http://127.0.0.1:1", 1);  // the refresh asks nothing outside this machine
  for (const testing_support::PlantedPassword& p : testing_support::PlantedPasswords()) {
    SCOPED_TRACE(p.why);
    fs::remove(Log());
    const std::string cs = platform::Utf8ToAnsi(p.connectionString);
    std::vector<std::string> results;
    results.push_back(Take(PaczkiPobierzPunktyOdbioru(cs.c_str(), "7")));
    results.push_back(Take(PaczkiPobierzEtykiete(cs.c_str(), "1", "2", "3", "4", "5")));
    results.push_back(Take(PaczkiPobierzProtokolOdbioru(cs.c_str(), "1", "2", "3", "4", "5")));
    results.push_back(Take(PaczkiPobierzEtykieteIDrukuj(cs.c_str(), "1", "2", "3", "4", "5")));
    PaczkiListaPunktow* lista = nullptr;
    results.push_back(Take(PaczkiListaPunktowUtworz(cs.c_str(), PACZKI_OPERATOR_RUCH, &lista)));
    PaczkiListaPunktowZwolnij(lista);
    const std::string trace = Trace();
    EXPECT_EQ(FrameLines(trace).size(), 10u) << trace;
    testing_support::ExpectNoPassword(trace, p);
    // The trace shows what the host was given; that holds no password either.
    for (const std::string& r : results) testing_support::ExpectNoPassword(r, p);
  }
  unsetenv("PACZKI_SHIPX_URL");
}

}  // namespace
}  // namespace paczki
