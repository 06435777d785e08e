// The label download of 200 parcels under Wine: the DLL's code (the core built for Windows with
// the scripted desktop) through odbc32 against the native TDS stand-in that with-tds-server.sh
// starts with bench/label_download_seed.sql, against the same calls on one connection. Prints the
// median of each, their ratio, and the ratio of each round.
//   with-tds-server.sh NATIVE_BIN bench/label_download_seed.sql wine-run.sh bench_label_download_wine.exe
//   [ROUNDS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench/label_download.h"
#include "bench/rounds.h"
#include "db/ProcedurySkladowane.h"
#include "host/AppContext.h"

namespace {

namespace fs = std::filesystem;
using namespace paczki::bench;

using paczki::bench::Median;

}  // namespace

int main(int argc, char** argv) {
  const char* port = std::getenv("PACZKI_TDS_PORT");
  if (!port) return 2;
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  const std::string cs = std::string("Data Source=127.0.0.1,") + port +
                         ";Initial Catalog=Paczki;User ID=paczki;Password=Test-haslo-1";
  const fs::path folder = fs::temp_directory_path() / "paczki-bench-etykiety";
  {
    const paczki::host::AppContext context(cs, 0, 0, kIdFirmy, kIdUzytkownika, kIdObiektu, 5);
    paczki::db::ProcedurySkladowane(context).ZapiszParametrUzytkownikaDovo("PdfKatalog", folder.string());
  }
  const auto empty = [&] {
    fs::remove_all(folder);
    fs::create_directories(folder);
  };
  std::vector<double> download, floor;
  for (int i = 0; i <= rounds; ++i) {  // the first round warms up and is not counted
    empty();
    const double d = Seconds([&] { DownloadThroughExport(cs); });
    empty();
    const double f = Seconds([&] { SameCallsOnOneConnection(cs, folder.string()); });
    if (i == 0) continue;
    download.push_back(d);
    floor.push_back(f);
  }
  fs::remove_all(folder);
  std::vector<double> ratios;
  for (std::size_t i = 0; i < download.size(); ++i) ratios.push_back(download[i] / floor[i]);
  const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
  std::printf(
      "label download of %d parcels: %.3f s; the same calls on one connection: %.3f s; ratio %.2f\n"
      "ratio round by round: min %.2f, median %.2f, max %.2f\n",
      kParcels, Median(download), Median(floor), Median(download) / Median(floor), *lo, Median(ratios), *hi);
  return 0;
}
