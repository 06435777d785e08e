// A refresh of 100,000 ShipX points (200 pages of 500 generated from the real page, about 220 MB
// of JSON) through RestRequester against the ShipX stand-in and the TDS test server, beside the
// transfer alone in the same run: the same pages fetched by curl and the same rows loaded by
// freebcp into the same server. Each side runs as child processes, so wall time, CPU time (user +
// system) and peak resident memory are the children's own; the servers run in this process and
// count for neither. Every figure is the median of the rounds, and the ratios are refresh /
// transfer alone.
//
//   bench_points_refresh [--points N] [--rounds R]              natively
//   bench_points_refresh --wine WIN32_BIN [--points N] ...        the DLL's ordinal 1 under Wine
//                                                                  against a bare WinHTTP loop under
//                                                                  Wine plus the same freebcp load
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "points/RestRequester.h"
#include "shipx_standin/server.h"
#include "tds_standin/server.h"

namespace {

namespace fs = std::filesystem;

// This program's own file, read once at the start (a rebuild during a run replaces it).
const fs::path& Self() {
  static const fs::path self = fs::canonical("/proc/self/exe");
  return self;
}

struct Usage {
  double wall = 0;
  double cpu = 0;
  double peakMb = 0;
  Usage& operator+=(const Usage& o) {
    wall += o.wall;
    cpu += o.cpu;
    peakMb = std::max(peakMb, o.peakMb);
    return *this;
  }
};

// Runs a program with extra environment variables, stdout to `out`, and returns its own usage.
// The program is started by a fresh copy of this binary (--launch), not by this process: a child
// forked from here would count the stand-in's 220 MB of pages in its peak memory.
Usage Launch(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& out) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    for (const auto& e : env) putenv(strdup(e.c_str()));
    std::FILE* f = std::freopen(out.c_str(), "w", stdout);
    if (!f) _exit(126);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) throw std::runtime_error("wait4");
  Usage u;
  u.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  u.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
          static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  u.peakMb = static_cast<double>(ru.ru_maxrss) / 1024.0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    throw std::runtime_error(args[0] + " failed: " + text);
  }
  return u;
}

// --launch USAGE_FILE OUT_FILE N_ENV ENV... PROGRAM ARG...: runs the program and writes its usage.
int LaunchMain(int argc, char** argv) {
  int i = 2;
  const fs::path usageFile = argv[i++];
  const fs::path out = argv[i++];
  const int nEnv = std::stoi(argv[i++]);
  std::vector<std::string> env(argv + i, argv + i + nEnv);
  i += nEnv;
  const std::vector<std::string> args(argv + i, argv + argc);
  const Usage u = Launch(args, env, out);
  std::ofstream(usageFile) << u.wall << ' ' << u.cpu << ' ' << u.peakMb << '\n';
  return 0;
}

Usage Measure(const std::vector<std::string>& args, const std::vector<std::string>& env,
              const fs::path& out) {
  const fs::path usageFile = out.string() + ".usage";
  std::vector<std::string> launcher = {Self().string(), "--launch", usageFile.string(), out.string(),
                                       std::to_string(env.size())};
  launcher.insert(launcher.end(), env.begin(), env.end());
  launcher.insert(launcher.end(), args.begin(), args.end());
  std::fflush(stdout);
  Launch(launcher, {}, out.string() + ".launcher");
  Usage u;
  std::ifstream(usageFile) >> u.wall >> u.cpu >> u.peakMb;
  return u;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Rounds {
  std::vector<double> wall, cpu, peak;
  void Add(const Usage& u) {
    wall.push_back(u.wall);
    cpu.push_back(u.cpu);
    peak.push_back(u.peakMb);
  }
  Usage Median() const { return {::Median(wall), ::Median(cpu), ::Median(peak)}; }
};

// The loaded rows as freebcp reads them (tab-separated, the table's sixteen columns); a tab or a
// line break inside a value becomes a blank, which freebcp could not tell from a separator.
std::size_t WriteRows(tds_standin::TestServer& server, const fs::path& file) {
  const auto rows = server.exec_sql(
      "SELECT 1, KOD_PUNKTU, TYP, KOD_POCZTOWY, WOJEWODZTWO, ULICA, NR_BUDYNKU, MIEJSCOWOSC, "
      "DOSTEPNE_POBRANIE, "
      "STATUS, OPIS_LOKALIZACJI, OPIS_LOKALIZACJI2, GODZINY_OTWARCIA, PLATNOSC_OPIS, TYPY_PLATNOSCI, "
      "KOD_OPERATORA FROM AUK_PACZKOMATY WHERE KOD_OPERATORA = 'SHIPX' ORDER BY ID_PACZKOMATU");
  std::ofstream out(file, std::ios::binary);
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      std::string v = row[i].value_or("");
      std::replace_if(
          v.begin(), v.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
      out << (i ? "\t" : "") << v;
    }
    out << '\n';
  }
  out.flush();
  return rows.size();
}

int Refresh(const std::string& connection) {
  paczki::points::RestRequester requester(500, connection);
  requester.CallApi();
  std::cout << requester.IloscPobranych() << (requester.Blad().empty() ? "" : " " + requester.Blad()) << '\n';
  return requester.IloscPobranych() > 0 ? 0 : 1;
}

void Report(const char* what, const Usage& refresh, const Usage& base, const char* baseName, double rowsMb) {
  std::printf("%s\n", what);
  std::printf("  %-34s wall %7.3f s  cpu %7.3f s  peak %7.1f MB\n", "refresh", refresh.wall, refresh.cpu,
              refresh.peakMb);
  std::printf("  %-34s wall %7.3f s  cpu %7.3f s  peak %7.1f MB\n", baseName, base.wall, base.cpu,
              base.peakMb);
  std::printf("  ratio refresh / transfer alone      wall %7.3f    cpu %7.3f    peak %7.3f\n",
              refresh.wall / base.wall, refresh.cpu / base.cpu, refresh.peakMb / base.peakMb);
  std::printf("  refresh peak / loaded rows (%.1f MB as text): %.2f\n", rowsMb, refresh.peakMb / rowsMb);
}

}  // namespace

int main(int argc, char** argv) try {
  Self();
  int points = 100000, rounds = 3;
  std::string wineBin;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--refresh" && i + 1 < argc) return Refresh(argv[i + 1]);
    if (a == "--launch" && argc > 5) return LaunchMain(argc, argv);
    if (a == "--points" && i + 1 < argc)
      points = std::stoi(argv[++i]);
    else if (a == "--rounds" && i + 1 < argc)
      rounds = std::stoi(argv[++i]);
    else if (a == "--wine" && i + 1 < argc)
      wineBin = fs::absolute(argv[++i]).string();
    // Other arguments (those scripts/bench.sh passes to every benchmark) are not ours.
  }
  const int perPage = 500;
  const int pages = (points + perPage - 1) / perPage;

  const fs::path dir = fs::temp_directory_path() / ("bench_points_refresh." + std::to_string(getpid()));
  fs::create_directories(dir);
  struct Cleanup {
    fs::path d;
    ~Cleanup() { fs::remove_all(d); }
  } cleanup{dir};

  const std::string password = "Bench-haslo-1";
  tds_standin::TestServer server(tds_standin::TestServerOptions{"paczki", password, "Paczki"});
  shipx_standin::Server shipx;
  {
    auto generated = shipx_standin::GeneratePages(
        shipx_standin::ReadFile(shipx_standin::DataDir() + "/points-pl-page1-per500.json"), points, perPage);
    std::size_t bytes = 0;
    for (const auto& p : generated) bytes += p.size();
    std::printf("%d points in %d pages of %d, %.1f MB of JSON\n", points, pages, perPage,
                static_cast<double>(bytes) / 1e6);
    shipx.set_pages(std::move(generated));
  }

  std::ofstream(dir / "freetds.conf")
      << "[bench]\n\thost = 127.0.0.1\n\tport = " << server.port()
      << "\n\ttds version = 7.4\n\tclient charset = UTF-8\n\tencryption = off\n";
  std::ofstream curlConfig(dir / "curl.cfg");
  for (int p = 1; p <= pages; ++p)
    curlConfig << "url = \"" << shipx.base_url() << "/v1/points?page=" << p << "&per_page=" << perPage
               << "\"\noutput = \"/dev/null\"\n";
  curlConfig.close();
  const std::vector<std::string> freebcp = {"freebcp", "dbo.AUK_PACZKOMATY",
                                            "in",      (dir / "rows.tsv").string(),
                                            "-S",      "bench",
                                            "-U",      "paczki",
                                            "-P",      password,
                                            "-D",      "Paczki",
                                            "-c"};
  const std::vector<std::string> freebcpEnv = {"FREETDSCONF=" + (dir / "freetds.conf").string(),
                                               "LC_ALL=C.UTF-8"};

  const std::string self = Self().string();
  std::vector<std::string> refreshArgs = {self, "--refresh", server.connection_string()};
  std::vector<std::string> refreshEnv = {"PACZKI_SHIPX_URL=" + shipx.base_url()};
  std::vector<std::string> fetchArgs = {
      "curl", "-s", "-S", "-H", "Content-Type: application/json", "-K", (dir / "curl.cfg").string()};
  std::vector<std::string> fetchEnv;
  const char* baseName = "curl + freebcp";
  if (!wineBin.empty()) {
    // The same under Wine: the product DLL's ordinal 1 through paczki-host.exe, and a bare
    // WinHTTP loop; odbc32 reaches FreeTDS's i386 driver through an odbcinst.ini of this run.
    std::ofstream(dir / "odbcinst.ini") << "[FreeTDS]\nDriver=/usr/lib/i386-linux-gnu/odbc/libtdsodbc.so\n";
    const std::string prefix =
        fs::absolute(fs::path(wineBin) / ".." / "wine-prefix").lexically_normal().string();
    const std::vector<std::string> wineEnv = {"WINEPREFIX=" + prefix, "WINEARCH=win32", "WINEDEBUG=-all",
                                              "LANG=pl_PL.UTF-8", "LC_ALL=pl_PL.UTF-8"};
    // The Wine server stays up between the runs (and goes 10 s after the last), so that neither
    // side pays for starting it.
    if (std::system(("WINEPREFIX=" + prefix + " wineserver -p10 >/dev/null 2>&1").c_str()) != 0)
      throw std::runtime_error("wineserver -p failed");
    refreshArgs = {"wine", wineBin + "/paczki-host.exe", "#1", server.connection_string(), "7"};
    refreshEnv = wineEnv;
    refreshEnv.push_back("PACZKI_SHIPX_URL=" + shipx.base_url());
    refreshEnv.push_back("ODBCSYSINI=" + dir.string());
    refreshEnv.push_back("ODBCINSTINI=odbcinst.ini");
    fetchArgs = {"wine", wineBin + "/bench_winhttp_fetch.exe", shipx.base_url(), std::to_string(pages),
                 std::to_string(perPage)};
    fetchEnv = wineEnv;
    baseName = "WinHTTP loop (Wine) + freebcp";
  }

  Rounds refresh, transfer;
  double rowsMb = 0;
  for (int r = 0; r < rounds; ++r) {
    server.exec_sql("DELETE FROM AUK_PACZKOMATY");
    refresh.Add(Measure(refreshArgs, refreshEnv, dir / "refresh.out"));
    const std::size_t rows = WriteRows(server, dir / "rows.tsv");
    if (rows != static_cast<std::size_t>(points))
      throw std::runtime_error("the refresh loaded " + std::to_string(rows) + " rows");
    rowsMb = static_cast<double>(fs::file_size(dir / "rows.tsv")) / (1024.0 * 1024.0);
    server.exec_sql("DELETE FROM AUK_PACZKOMATY");
    Usage t = Measure(fetchArgs, fetchEnv, dir / "fetch.out");
    t += Measure(freebcp, freebcpEnv, dir / "freebcp.out");
    transfer.Add(t);
  }
  Report(wineBin.empty() ? "native (median of rounds)" : "the DLL under Wine (median of rounds)",
         refresh.Median(), transfer.Median(), baseName, rowsMb);
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "bench_points_refresh: %s\n", e.what());
  return 1;
}
