// The server program driven by clients the project did not write: FreeTDS's tsql and freebcp.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tds_standin/server.h"

// POSIX leaves it to the program to declare this; passing it on gives the server the test's own
// environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Both go unquoted into shell command lines below, so they must stay free of blanks and shell
// characters.
const std::string kLogin = "demo";
const std::string kPassword = "Demo-haslo-3";

// The program in a child process, on a port of its own choice, over a database made from a seed.
class ServerProcess {
 public:
  // Writes the seed, starts the server with its standard output on a pipe, and waits for the line
  // that names the port. Once the constructor returns, the port is known and clients can be
  // pointed at it.
  explicit ServerProcess(const fs::path& dir) : db_(dir / "host.db") {
    fs::path seed = dir / "seed.sql";
    // The stream is a temporary, closed at the end of this statement, so the seed is complete on
    // disk before the server starts.
    std::ofstream(seed)
        << "UPDATE auk_paczka_operatorzy SET tryb_testowy = 1 WHERE kod_operatora = 'SHIPX';\n"
           "INSERT INTO KONTRAHENT VALUES (1, '5250001009', '00-001', 'mazowieckie', "
           "'Zażółć gęślą jaźń 1', 'Łódź', 'uwagi', 'RUCH');\n"
           "INSERT INTO AUK_APACZKA_PUNKTY VALUES ('RUCH', '[{\"miasto\":\"Gdańsk\"}]');\n";
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::vector<std::string> args = {
        PACZKI_TDS_SERVER, "--listen", "127.0.0.1",  "--port",  "0",      "--db",       db_.string(),
        "--login",         kLogin,     "--password", kPassword, "--seed", seed.string()};
    // These pointers lead into the strings of args, which therefore must not change before the
    // spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, PACZKI_TDS_SERVER, &fa, nullptr, argv.data(), environ) != 0)
      throw std::runtime_error("cannot start the server");
    posix_spawn_file_actions_destroy(&fa);
    // If the parent kept this end open, a server that died before printing its port would leave
    // the read below waiting without end.
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    // "port 40123" gives 40123: the prefix with its blank is five characters. An early end of
    // output leaves a line without the prefix and lands in the throw.
    if (line.rfind("port ", 0) != 0) throw std::runtime_error("no port line: " + line);
    port_ = std::stoi(line.substr(5));
  }
  // A test may already have stopped the server. Since stop sets pid_ to -1, the check matters:
  // kill with -1 would signal every process the user may signal.
  ~ServerProcess() {
    if (pid_ > 0) stop();
  }
  // Returns the raw wait status, which is 0 only when the server exited by itself with code 0;
  // death by the signal gives another value.
  int stop() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  int port() const { return port_; }
  const fs::path& db() const { return db_; }

 private:
  fs::path db_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// Joins standard error to the output, so error messages can be searched too. The exit status is
// dropped, and a command that cannot be started gives an empty string.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class TdsPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters in place, so tmpl holds the real
    // directory afterwards.
    std::string tmpl = (fs::temp_directory_path() / "paczki-tds-prog-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // Started before the configuration is written, because the file needs the port the server
    // picked.
    server_ = std::make_unique<ServerProcess>(dir_);
    std::ofstream(dir_ / "freetds.conf")
        << "[paczki]\n\thost = 127.0.0.1\n\tport = " << server_->port()
        << "\n\ttds version = 7.4\n\tclient charset = UTF-8\n\tencryption = off\n";
  }
  void TearDown() override {
    // The database lies in dir_, so the server has to be gone before the directory is removed.
    server_.reset();
    fs::remove_all(dir_);
  }
  // Feeds one batch to tsql on standard input. TDSVER in the environment takes precedence over the
  // version in freetds.conf, which lets a test choose the protocol version for each call.
  std::string tsql(const std::string& batch, const std::string& version = "7.4") {
    std::ofstream(dir_ / "batch.sql") << batch << "\ngo\nexit\n";
    return run("TDSVER=" + version + " LC_ALL=C.UTF-8 FREETDSCONF=" + (dir_ / "freetds.conf").string() +
               " tsql -S paczki -U " + kLogin + " -P " + kPassword + " -D Paczki < " +
               (dir_ / "batch.sql").string());
  }
  fs::path dir_;
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(TdsPrograms, TsqlRunsCatalogueQueriesOverTheSeededDatabase) {
  auto mode = tsql(
      "select ISNULL(tryb_testowy,0) from auk_paczka_operatorzy with (nolock) where kod_operatora = 'SHIPX'");
  // The seed set the flag to 1. The line breaks make the match a whole line, so the 1 in "(1 row
  // affected)" cannot satisfy it.
  EXPECT_NE(mode.find("\n1\n"), std::string::npos) << mode;
  EXPECT_NE(mode.find("(1 row affected)"), std::string::npos) << mode;

  auto list = tsql(
      "select id_kontrahenta as id_paczkomatu, NIP as kod, 1 as typ,'' status, KOD_POCZTOWY, WOJEWODZTWO, "
      "ULICA_LOKAL as "
      "ulica, 2 as nr_budynku, MIEJSCOWOSC,1,1,UWAGI as OPIS_LOKALIZACJI, '' as opis_lokalizacji2, '' as "
      "godziny_otwarcia, '' as PLATNOSC_OPIS, 2 as typy_platnosci, WYROZNIK as kod_operatora, 1 as "
      "dostepne_pobranie "
      " from KONTRAHENT with (nolock)");
  EXPECT_NE(list.find("Zażółć gęślą jaźń 1"), std::string::npos) << list;
  EXPECT_NE(list.find("Łódź"), std::string::npos) << list;

  auto wrong = tsql("select * from KONTRAHENT");
  EXPECT_NE(wrong.find("Msg 102"), std::string::npos) << wrong;

  EXPECT_EQ(server_->stop(), 0) << "SIGTERM stops the server cleanly";
}

TEST_F(TdsPrograms, TsqlSpeaksEachAcceptedVersion) {
  // 7.1 has no (max) types and shorter tokens: the varchar(max) output goes out as text there.
  for (const char* version : {"7.1", "7.2", "7.3", "7.4"}) {
    auto out = tsql(
        "DECLARE @punkty varchar(max); EXEC AUK_aPaczka_points @id_firmy = 1, @kod_operatora = 'RUCH', "
        "@punkty = "
        "@punkty OUTPUT; SELECT @punkty",
        version);
    EXPECT_NE(out.find("[{\"miasto\":\"Gdańsk\"}]"), std::string::npos) << version << "\n" << out;
  }
}

TEST_F(TdsPrograms, WrongPasswordIsRefusedByTsql) {
  // Written here and not through tsql(), which passes the right password.
  std::ofstream(dir_ / "batch.sql") << "select 1\ngo\nexit\n";
  auto out = run("FREETDSCONF=" + (dir_ / "freetds.conf").string() + " tsql -S paczki -U " + kLogin +
                 " -P zle -D Paczki < " + (dir_ / "batch.sql").string());
  EXPECT_NE(out.find("Login failed for user 'demo'."), std::string::npos) << out;
}

TEST_F(TdsPrograms, FreebcpLoadsAPointsFile) {
  auto out = run("LC_ALL=C.UTF-8 FREETDSCONF=" + (dir_ / "freetds.conf").string() +
                 " freebcp dbo.AUK_PACZKOMATY in " + std::string(PACZKI_TDS_FIXTURES) +
                 "/points.tsv -S paczki -U " + kLogin + " -P " + kPassword + " -D Paczki -c");
  EXPECT_NE(out.find("3 rows copied."), std::string::npos) << out;
  // Reads the database file directly, so the check does not depend on the server's own answers.
  auto rows = tds_standin::sqlite_exec(
      server_->db().string(),
      "SELECT ID_PACZKOMATU, KOD_PUNKTU, ULICA, NR_BUDYNKU, MIEJSCOWOSC, DOSTEPNE_POBRANIE, TYPY_PLATNOSCI "
      "FROM AUK_PACZKOMATY ORDER BY ID_PACZKOMATU");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (tds_standin::SqlRow{"1", "WAW01M", "Zażółć gęślą jaźń", "12/3", "Łódź", "True", "2"}));
  // Empty fields arrive as NULLs: the table's defaults fill the columns that have one.
  EXPECT_EQ(rows[1],
            (tds_standin::SqlRow{"2", "WAW02M", "Puławska", std::nullopt, "Warszawa", "False", "1"}));
  EXPECT_EQ(rows[2][4], "Kraków");
}

}  // namespace
