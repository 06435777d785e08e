// Peak memory of the operator point list: N rows of one operator (about 100 bytes of text each)
// read into a ListaPunktOperatora, beside the same rows only fetched and dropped over the same
// driver in the same run. Each side runs as a program of its own that reports its peak resident
// memory (VmHWM, which exec starts afresh); the TDS test server runs in this process and counts for
// neither. Figures are medians of the rounds; "per row" is the list's peak above the fetch alone.
//
//   bench_operator_list [--points N] [--rounds R]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/rounds.h"
#include "db/Odbc.h"
#include "db/Polaczenie.h"
#include "host/AppContext.h"
#include "points/ListaPunktOperatora.h"
#include "tds_standin/server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using paczki::points::Enumeratory;

// This process's peak resident memory in MB since its exec.
double PeakMb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  throw std::runtime_error("no VmHWM in /proc/self/status");
}

int List(const std::string& connection) {
  paczki::points::ListaPunktOperatora list(paczki::host::AppContext(connection, 0),
                                           Enumeratory::OperatorzyPrzesylek::RUCH);
  std::cout << list.Count() << ' ' << PeakMb() << '\n';
  return 0;
}

// The transfer alone: the list's query, its cells fetched through the same layer and dropped.
int Fetch(const std::string& connection) {
  paczki::db::PolaczeniaWywolania connections(connection);
  const paczki::db::Polaczenie c = connections.Polacz();
  paczki::db::odbc::Statement st(*c, std::nullopt);
  st.Execute(paczki::points::kZapytanieListyPunktow,
             {paczki::db::odbc::Param::VarChar("@kod_operatora", 4, "RUCH")});
  std::size_t rows = 0;
  if (st.ToResultWithColumns()) {
    const int n = st.ColumnCount();
    for (; st.Fetch(); ++rows)
      for (int i = 1; i <= n; ++i) st.Text(i);
  }
  st.Drain();
  std::cout << rows << ' ' << PeakMb() << '\n';
  return 0;
}

// Runs this program with `mode` and returns the peak it reports.
double Run(const char* mode, const std::string& connection, std::size_t rows, const fs::path& out) {
  const std::string self = fs::canonical("/proc/self/exe").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv = {const_cast<char*>(self.c_str()), const_cast<char*>(mode),
                             const_cast<char*>(connection.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("posix_spawn");
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(out);
  std::size_t got = 0;
  double peak = 0;
  if (!(in >> got >> peak) || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || got != rows)
    throw std::runtime_error(std::string(mode) + " failed or read " + std::to_string(got) + " rows");
  return peak;
}

using paczki::bench::Median;

}  // namespace

int main(int argc, char** argv) try {
  if (argc == 3 && std::string(argv[1]) == "--list") return List(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--fetch") return Fetch(argv[2]);
  std::size_t points = 100000;
  int rounds = 3;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--points")
      points = std::stoul(argv[++i]);
    else if (a == "--rounds")
      rounds = std::stoi(argv[++i]);
    // Other arguments (those scripts/bench.sh passes to every benchmark) are not ours.
  }

  tds_standin::TestServer server;
  // About 100 bytes of text a row, as the host's KONTRAHENT rows of a point are.
  server.exec_sql(
      "INSERT INTO KONTRAHENT (ID_KONTRAHENTA, NIP, KOD_POCZTOWY, WOJEWODZTWO, ULICA_LOKAL, MIEJSCOWOSC, "
      "UWAGI, WYROZNIK) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
      "SELECT i, printf('%010d', i), '00-' || printf('%03d', i % 1000), 'mazowieckie', "
      "'Aleja Jana Pawła II ' || i, 'Warszawa', 'Paczkomat przy wejściu do sklepu', 'RUCH' FROM n",
      {static_cast<std::int64_t>(points)});
  const std::string connection = server.connection_string();

  const fs::path out = fs::temp_directory_path() / ("bench_operator_list." + std::to_string(getpid()));
  std::vector<double> list, fetch;
  for (int r = 0; r < rounds; ++r) {
    list.push_back(Run("--list", connection, points, out));
    fetch.push_back(Run("--fetch", connection, points, out));
  }
  fs::remove(out);
  const double l = Median(list), f = Median(fetch);
  std::printf("operator point list, %zu rows, median of %d rounds\n", points, rounds);
  std::printf("  %-22s peak %8.1f MB\n", "list", l);
  std::printf("  %-22s peak %8.1f MB\n", "fetch alone", f);
  std::printf("  ratio list / fetch alone   %6.2f\n", l / f);
  std::printf("  list above the fetch, per row  %6.0f bytes\n", (l - f) * 1024.0 * 1024.0 / double(points));
  return 0;
} catch (const std::exception& e) {
  std::cerr << "bench_operator_list: " << e.what() << '\n';
  return 1;
}
