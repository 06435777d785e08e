// The label download of 200 parcels through the export against the floor of the same database calls
// and file writes on one connection, in the same run over the same server, with the driver manager's
// configuration as it comes (no pool). `logins` counts the connections a download opened.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/label_download.h"
#include "tds_standin/server.h"

namespace {

namespace fs = std::filesystem;
using namespace paczki::bench;

struct World {
  tds_standin::TestServer server;
  fs::path folder = fs::temp_directory_path() / ("paczki-bench-labels-" + std::to_string(::getpid()));
  World() {
    std::ifstream seed(PACZKI_LABEL_DOWNLOAD_SEED);
    std::stringstream all;
    all << seed.rdbuf();
    const std::string text = all.str();
    for (std::size_t at = 0, end; (end = text.find(";\n", at)) != std::string::npos; at = end + 2)
      tds_standin::sqlite_exec(server.db_path(), text.substr(at, end - at));
    server.set_user_setting(kIdUzytkownika, "PdfKatalog", folder.string(), kIdFirmy);
  }
  ~World() { fs::remove_all(folder); }
  void EmptyFolder() {
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
};

void BM_LabelDownload(benchmark::State& state) {
  World w;
  const std::string cs = w.server.connection_string();
  double download = 0, floor = 0;
  std::int64_t logins = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.EmptyFolder();
    state.ResumeTiming();
    const std::int64_t before = w.server.logins();
    download += Seconds([&] { benchmark::DoNotOptimize(DownloadThroughExport(cs)); });
    logins += w.server.logins() - before;
    state.PauseTiming();
    w.EmptyFolder();
    floor += Seconds([&] { SameCallsOnOneConnection(cs, w.folder.string()); });
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["download_s"] = download / n;
  state.counters["one_connection_s"] = floor / n;
  state.counters["x_one_connection"] = download / floor;
  state.counters["logins"] = static_cast<double>(logins) / n;
}
BENCHMARK(BM_LabelDownload)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
