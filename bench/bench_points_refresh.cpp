// The pickup point refresh as the host runs it, against the floor of the same work in the same
// run. 100,000 ShipX points (200 pages of 500 generated from the real page, about 220 MB of JSON)
// come from the ShipX stand-in, the TDS test server holds the previous 100,000 before every
// refresh, and each side runs as child processes, so wall time, CPU time (user + system) and peak
// resident memory are the children's own; the servers run in this process and count for neither.
//
// - refresh: ordinal 1 through the export (paczki-host), natively or the DLL under Wine, which
//   replaces the previous points (and runs the other carriers' steps, which are small here);
// - no points: the same refresh against a stand-in with no points, whose peak is the baseline the
//   rows' memory is measured above;
// - floor: the same steps one after the other with the best tools at hand, in a program of this
//   benchmark's own (--floor): the pages fetched by libcurl on one connection, each parsed by
//   RapidJSON in place, its points' sixteen texts copied into one buffer with a set for the
//   duplicate rule, then on one connection in one transaction the delete of the previous points
//   and the rows bulk-loaded from memory through FreeTDS's bulk copy. Its steps are timed apart;
// - curl + freebcp: the earlier baseline (curl's command line to /dev/null, freebcp reading a file
//   of the rows), kept for comparison with earlier figures;
// - a real link's shape: the stand-in holds its sending to 50 Mbit/s, without and with a delay
//   before each answer's first byte (50 ms: a round trip and the service's own time), the pages
//   gzipped; the floor there is the time the pages' bytes alone take at that rate, plus the
//   requests' delays (one request a page, one after another).
// Under Wine (--wine WIN32_BIN) the refresh is the DLL's ordinal 1 through paczki-host.exe, with
// the pages compressed and plain, and its CPU includes the Wine server's (whose own process does
// much of Wine's networking); the fetch floor is a bare WinHTTP loop under Wine (bench_winhttp_fetch)
// beside the native floor's other steps. Every figure is the median of the rounds; the goals at the
// end give each ratio round by round, min / median / max.
//
//   bench_points_refresh [--points N] [--rounds R] [--link-rounds L] [--delay-ms MS]
//                        [--plain-link] [--wine WIN32_BIN] [--profile PERF_DATA]
//
// --plain-link adds plain pages over the 50 Mbit/s link (about 36 s a refresh); --profile records
// one native refresh with `perf record -g` into PERF_DATA and ends.
#include <curl/curl.h>
#include <rapidjson/document.h>
#include <sql.h>
#include <sqlext.h>
// FreeTDS's bulk copy through its ODBC driver (after the ODBC headers it builds on).
#define TDSODBC_BCP
#include <odbcss.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/rounds.h"
#include "points/JsonParser.h"
#include "points/TabelaPunktow.h"
#include "shipx_standin/server.h"
#include "tds_standin/server.h"

namespace {

namespace fs = std::filesystem;
namespace points = paczki::points;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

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
  const auto start = Clock::now();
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
  u.wall = Seconds(Clock::now() - start);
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

// The CPU seconds the Wine server of `prefix` has used so far; 0 when none runs.
double WineServerCpu(const std::string& prefix) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", ec);
    if (ec || exe.filename().string().find("wineserver") == std::string::npos) continue;
    std::ifstream environ(entry.path() / "environ", std::ios::binary);
    std::string env((std::istreambuf_iterator<char>(environ)), {});
    if (env.find(std::string("WINEPREFIX=") + prefix + '\0') == std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int k = 3; k <= 15 && fields >> field; ++k) {
      if (k == 14) utime = std::stoull(field);
      if (k == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  return 0;
}

std::string g_winePrefix;  // set under --wine: Measure adds the Wine server's CPU

Usage Measure(const std::vector<std::string>& args, const std::vector<std::string>& env,
              const fs::path& out) {
  const fs::path usageFile = out.string() + ".usage";
  std::vector<std::string> launcher = {Self().string(), "--launch", usageFile.string(), out.string(),
                                       std::to_string(env.size())};
  launcher.insert(launcher.end(), env.begin(), env.end());
  launcher.insert(launcher.end(), args.begin(), args.end());
  std::fflush(stdout);
  const double serverBefore = g_winePrefix.empty() ? 0 : WineServerCpu(g_winePrefix);
  Launch(launcher, {}, out.string() + ".launcher");
  Usage u;
  std::ifstream(usageFile) >> u.wall >> u.cpu >> u.peakMb;
  if (!g_winePrefix.empty()) u.cpu += WineServerCpu(g_winePrefix) - serverBefore;
  return u;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

using paczki::bench::Median;

// Figures of the rounds by name, each reported as its median.
struct Rounds {
  std::map<std::string, std::vector<double>> values;
  void Add(const std::string& name, double v) { values[name].push_back(v); }
  void Add(const std::string& name, const Usage& u) {
    Add(name + ".wall", u.wall);
    Add(name + ".cpu", u.cpu);
    Add(name + ".peak", u.peakMb);
  }
  double operator()(const std::string& name) const {
    const auto it = values.find(name);
    return it == values.end() ? 0 : Median(it->second);
  }
  // The figures of each round of `name`, in the order of the rounds.
  const std::vector<double>& Each(const std::string& name) const {
    static const std::vector<double> none;
    const auto it = values.find(name);
    return it == values.end() ? none : it->second;
  }
};

// ---- the floor (--floor): the same work step by step

struct Steps {
  double fetch = 0, parse = 0, rows = 0, remove = 0, load = 0;
  std::size_t count = 0;
};

std::size_t CollectPage(char* data, std::size_t size, std::size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

// One cell of a row: a text, an int32 (the columns of numbers) or none.
struct Cell {
  enum class Kind { None, Text, Int } kind = Kind::None;
  std::string_view text;
  std::int32_t value = 0;
};
// A row's cells in the table's order, each put where its column's name says.
struct Cells {
  std::array<Cell, points::kKolumnyPunktow> cells{};
  void Text(points::Kolumna k, std::string_view s) { cells[points::Numer(k)] = {Cell::Kind::Text, s, 0}; }
  void Int(points::Kolumna k, std::int32_t v) { cells[points::Numer(k)] = {Cell::Kind::Int, {}, v}; }
};

// The columns of one row in one buffer: each text as a 4-byte length (-1: no value) and its bytes,
// the integers as a length 4 and their bytes.
class Rows {
 public:
  void Add(const Cells& row) {
    for (const Cell& c : row.cells) {
      if (c.kind == Cell::Kind::Text)
        Text(c.text);
      else if (c.kind == Cell::Kind::Int)
        Int(c.value);
      else
        Null();
    }
    EndRow();
  }
  void Text(std::string_view s) {
    Length(static_cast<std::int32_t>(s.size()));
    buffer_.append(s.data(), s.size());
  }
  void Null() { Length(-1); }
  void Int(std::int32_t v) {
    Length(4);
    buffer_.append(reinterpret_cast<const char*>(&v), 4);
  }
  void EndRow() { starts_.push_back(buffer_.size()); }
  void Reserve(std::size_t bytes, std::size_t count) {
    buffer_.reserve(bytes);
    starts_.reserve(count + 1);
  }
  std::size_t Bytes() const { return buffer_.size(); }
  std::size_t size() const { return starts_.size() - 1; }
  const char* Row(std::size_t r) const { return buffer_.data() + starts_[r]; }
  std::size_t TextBytes() const { return buffer_.size() - size() * points::kKolumnyPunktow * 4; }

 private:
  void Length(std::int32_t n) { buffer_.append(reinterpret_cast<const char*>(&n), 4); }
  std::string buffer_;
  std::vector<std::size_t> starts_{0};
};

std::string_view Str(const rapidjson::Value& v) {
  return v.IsString() ? std::string_view(v.GetString(), v.GetStringLength()) : std::string_view();
}

// The members of `object` named in `names`, in one pass over its members (a later one of a
// repeated name wins, as in the refresh).
template <std::size_t N>
void Members(const rapidjson::Value& object, const std::string_view (&names)[N],
             const rapidjson::Value* (&out)[N]) {
  static const rapidjson::Value null;
  for (auto& o : out) o = &null;
  if (!object.IsObject()) return;
  for (const auto& m : object.GetObject()) {
    const std::string_view name(m.name.GetString(), m.name.GetStringLength());
    for (std::size_t k = 0; k < N; ++k)
      if (names[k].size() == name.size() && names[k] == name) {
        out[k] = &m.value;
        break;
      }
  }
}

// The (code, street) pairs seen, as 64-bit hashes in an open-addressing table.
class Seen {
 public:
  explicit Seen(std::size_t capacity) : slots_(std::bit_ceil(capacity * 2 + 16), 0) {}
  bool Insert(std::string_view a, std::string_view b) {
    std::uint64_t h = 1469598103934665603ull;
    for (char c : a) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    h = (h ^ 0x1f) * 1099511628211ull;
    for (char c : b) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    h |= 1;  // 0 marks an empty slot
    for (std::size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == h) return false;
      if (slots_[i] == 0) {
        slots_[i] = h;
        return true;
      }
    }
  }

 private:
  std::vector<std::uint64_t> slots_;
};

// One item's row, the texts cut as the refresh cuts them (bytes here, which is the same for these
// pages); false for a duplicate (code, street).
bool AddRow(const rapidjson::Value& item, Rows& rows, Seen& seen, std::string& types, std::string& building) {
  using points::Kolumna;
  // The members the refresh reads, in its order: name, type, address_details, payment_available,
  // status, location_description, location_description_2, opening_hours, payment_type.
  const auto& kItem = points::kCzlonyPunktuShipX;
  static constexpr std::string_view kAddress[] = {"post_code",       "province",    "street",
                                                  "building_number", "flat_number", "city"};
  const rapidjson::Value* m[std::size(kItem)];
  const rapidjson::Value* a[std::size(kAddress)];
  Members(item, kItem, m);
  Members(*m[2], kAddress, a);
  const auto cut = [](std::string_view s, std::size_t n) { return s.substr(0, n); };
  const std::string_view name = Str(*m[0]);
  const std::string_view street = cut(Str(*a[2]), 100);
  if (!seen.Insert(name, street)) return false;
  Cells row;
  row.Int(Kolumna::ID_PACZKOMATU, 1);
  row.Text(Kolumna::KOD_PUNKTU, name);
  types.clear();
  if (m[1]->IsArray())
    for (const auto& t : m[1]->GetArray()) types.append(Str(t)).append(", ");
  if (!types.empty()) {
    types.resize(types.size() - 2);
    row.Text(Kolumna::TYP, cut(types, 50));
  }
  row.Text(Kolumna::KOD_POCZTOWY, Str(*a[0]));
  row.Text(Kolumna::WOJEWODZTWO, Str(*a[1]));
  row.Text(Kolumna::ULICA, street);
  building.assign(Str(*a[3]));
  if (const std::string_view flat = Str(*a[4]); !flat.empty()) building.append("/").append(flat);
  row.Text(Kolumna::NR_BUDYNKU, cut(building, 40));
  row.Text(Kolumna::MIEJSCOWOSC, cut(Str(*a[5]), 50));
  row.Text(Kolumna::DOSTEPNE_POBRANIE, m[3]->IsTrue() ? "True" : "False");
  row.Text(Kolumna::STATUS, cut(Str(*m[4]), 50));
  row.Text(Kolumna::OPIS_LOKALIZACJI, cut(Str(*m[5]), 300));
  row.Text(Kolumna::OPIS_LOKALIZACJI2, cut(Str(*m[6]), 300));
  row.Text(Kolumna::GODZINY_OTWARCIA, cut(Str(*m[7]), 50));
  // payment_type maps codes to descriptions; its last member decides.
  std::int32_t key = 1;
  std::string_view description;
  if (m[8]->IsObject())
    for (const auto& p : m[8]->GetObject()) {
      key = std::atoi(p.name.GetString());
      description = Str(p.value);
    }
  row.Text(Kolumna::PLATNOSC_OPIS, cut(description, 300));
  row.Int(Kolumna::TYPY_PLATNOSCI, key);
  row.Text(Kolumna::KOD_OPERATORA, "SHIPX");
  rows.Add(row);
  return true;
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE h, const char* what) {
  if (SQL_SUCCEEDED(rc)) return;
  SQLCHAR state[6] = {}, text[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  SQLGetDiagRec(type, h, 1, state, &native, text, sizeof text, &len);
  throw std::runtime_error(std::string(what) + ": " + reinterpret_cast<char*>(state) + " " +
                           reinterpret_cast<char*>(text));
}

// --floor URL PAGES PER_PAGE ODBC_CONNECTION: prints the steps' seconds, the rows and their text.
int FloorMain(const std::string& url, int pages, int perPage, const std::string& connection) {
  Steps s;
  Rows rows;
  Seen seen(static_cast<std::size_t>(pages) * static_cast<std::size_t>(perPage));
  std::string types, building, page;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CollectPage);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &page);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024L);
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  for (int p = 1; p <= pages; ++p) {
    auto t = Clock::now();
    page.clear();
    const std::string address =
        url + "/v1/points?page=" + std::to_string(p) + "&per_page=" + std::to_string(perPage);
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    if (curl_easy_perform(curl) != CURLE_OK) throw std::runtime_error("curl: page " + std::to_string(p));
    auto t2 = Clock::now();
    s.fetch += Seconds(t2 - t);
    rapidjson::Document doc;
    doc.ParseInsitu(page.data());
    if (doc.HasParseError() || !doc.IsObject()) throw std::runtime_error("page " + std::to_string(p));
    t = Clock::now();
    s.parse += Seconds(t - t2);
    const auto& items = doc["items"];
    for (const auto& item : items.GetArray()) AddRow(item, rows, seen, types, building);
    // The first page tells how large the rows of all pages grow.
    if (p == 1)
      rows.Reserve(rows.Bytes() * static_cast<std::size_t>(pages) * 11 / 10,
                   std::size_t{items.Size()} * static_cast<std::size_t>(pages));
    s.rows += Seconds(Clock::now() - t);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);

  // The delete and the load, one connection, one transaction.
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  SQLHSTMT st = nullptr;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  Check(SQLSetConnectAttr(dbc, SQL_COPT_SS_BCP, reinterpret_cast<SQLPOINTER>(SQL_BCP_ON), SQL_IS_INTEGER),
        SQL_HANDLE_DBC, dbc, "bcp on");
  Check(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection.c_str())),
                         SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
        SQL_HANDLE_DBC, dbc, "connect");
  Check(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
        SQL_HANDLE_DBC, dbc, "autocommit");
  auto t = Clock::now();
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
  // The refresh's own statement, the operator code as a parameter.
  {
    char sql[] = "delete from auk_paczkomaty where kod_operatora = @kod_operatora";
    char definitions[] = "@kod_operatora varchar(30)";
    char code[] = "SHIPX";
    SQLLEN lengths[3] = {SQL_NTS, SQL_NTS, SQL_NTS};
    Check(SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_WLONGVARCHAR, sizeof sql, 0, sql, 0,
                           &lengths[0]),
          SQL_HANDLE_STMT, st, "bind");
    Check(SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_WLONGVARCHAR, sizeof definitions, 0,
                           definitions, 0, &lengths[1]),
          SQL_HANDLE_STMT, st, "bind");
    Check(SQLBindParameter(st, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 30, 0, code, 0, &lengths[2]),
          SQL_HANDLE_STMT, st, "bind");
    char call[] = "{call sp_executesql(?, ?, ?)}";
    Check(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(call), SQL_NTS), SQL_HANDLE_STMT, st, "delete");
    while (SQLMoreResults(st) == SQL_SUCCESS) {
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  auto t2 = Clock::now();
  s.remove = Seconds(t2 - t);
  if (bcp_initA(dbc, "dbo.AUK_PACZKOMATY", nullptr, nullptr, BCP_DIRECTION_IN) != SUCCEED)
    Check(SQL_ERROR, SQL_HANDLE_DBC, dbc, "bcp_init");
  // One bound buffer per column, as long as its longest value, its length prefix first.
  constexpr std::size_t kColumns = points::kKolumnyPunktow;
  std::vector<std::size_t> longest(kColumns, 4);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const char* p = rows.Row(r);
    for (std::size_t k = 0; k < kColumns; ++k) {
      std::int32_t n;
      std::memcpy(&n, p, 4);
      p += 4 + (n > 0 ? n : 0);
      longest[k] = std::max(longest[k], static_cast<std::size_t>(n > 0 ? n : 0));
    }
  }
  std::vector<std::vector<unsigned char>> buffers(kColumns);
  for (std::size_t k = 0; k < kColumns; ++k) {
    buffers[k].assign(4 + longest[k], 0);
    const bool number = points::Opis(k).liczba;
    if (bcp_bind(dbc, buffers[k].data(), 4, SQL_VARLEN_DATA, nullptr, 0,
                 number ? BCP_TYPE_SQLINT4 : BCP_TYPE_SQLVARCHAR, static_cast<int>(k) + 1) != SUCCEED)
      Check(SQL_ERROR, SQL_HANDLE_DBC, dbc, "bcp_bind");
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const char* p = rows.Row(r);
    for (std::size_t k = 0; k < kColumns; ++k) {
      std::int32_t n;
      std::memcpy(&n, p, 4);
      const std::size_t bytes = 4 + static_cast<std::size_t>(n > 0 ? n : 0);
      std::memcpy(buffers[k].data(), p, bytes);
      p += bytes;
    }
    if (bcp_sendrow(dbc) != SUCCEED) Check(SQL_ERROR, SQL_HANDLE_DBC, dbc, "bcp_sendrow");
  }
  if (bcp_done(dbc) != static_cast<int>(rows.size())) Check(SQL_ERROR, SQL_HANDLE_DBC, dbc, "bcp_done");
  Check(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc, "commit");
  s.load = Seconds(Clock::now() - t2);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  std::printf("%.6f %.6f %.6f %.6f %.6f %zu %zu\n", s.fetch, s.parse, s.rows, s.remove, s.load, rows.size(),
              rows.TextBytes());
  return 0;
}

Steps ReadSteps(const fs::path& out, std::size_t& textBytes) {
  Steps s;
  std::istringstream in(ReadAll(out));
  in >> s.fetch >> s.parse >> s.rows >> s.remove >> s.load >> s.count >> textBytes;
  return s;
}

// ---- the run

struct Options {
  int points = 100000;
  int rounds = 3;
  int linkRounds = 3;
  int delayMs = 50;
  bool plainLink = false;
  std::string wineBin;
  std::string profile;
};

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool value = i + 1 < argc;
    if (a == "--points" && value)
      o.points = std::stoi(argv[++i]);
    else if (a == "--rounds" && value)
      o.rounds = std::stoi(argv[++i]);
    else if ((a == "--link-rounds" || a == "--slow-rounds") && value)
      o.linkRounds = std::stoi(argv[++i]);
    else if (a == "--delay-ms" && value)
      o.delayMs = std::stoi(argv[++i]);
    else if (a == "--plain-link")
      o.plainLink = true;
    else if (a == "--wine" && value)
      o.wineBin = fs::absolute(argv[++i]).string();
    else if (a == "--profile" && value)
      o.profile = fs::absolute(argv[++i]).string();
    // Other arguments (those scripts/bench.sh passes to every benchmark) are not ours.
  }
  return o;
}

constexpr int kPerPage = 500;
constexpr std::uint64_t kLinkRate = 50'000'000 / 8;  // 50 Mbit/s in bytes per second

// The servers, the files and the commands of one run.
struct Run {
  explicit Run(const Options& options)
      : o(options),
        pages((o.points + kPerPage - 1) / kPerPage),
        dir(fs::temp_directory_path() / ("bench_points_refresh." + std::to_string(getpid()))),
        server(tds_standin::TestServerOptions{"paczki", password, "Paczki"}) {}
  ~Run() { fs::remove_all(dir); }

  bool wine() const { return !o.wineBin.empty(); }
  // The table holds the run's points under SHIPX.
  void ExpectLoaded() {
    const auto n = server.exec_sql("SELECT count(*) FROM AUK_PACZKOMATY WHERE KOD_OPERATORA = 'SHIPX'");
    if (std::stoll(n.at(0).at(0).value()) != o.points)
      throw std::runtime_error("the table holds " + n.at(0).at(0).value_or("?") + " ShipX points");
  }

  Options o;
  int pages;
  fs::path dir;
  const std::string password = "Bench-haslo-1";
  tds_standin::TestServer server;
  shipx_standin::Server shipx;
  shipx_standin::Server empty;  // no points: total_pages 0
  std::size_t plainBytes = 0, gzipBytes = 0;

  std::vector<std::string> refresh, refreshEnv, noPointsEnv, floor, curlCli, freebcp, freebcpEnv, fetchWine,
      wineEnv;
};

void ServePages(Run& run) {
  run.server.set_operator("SHIPX", 0);
  auto generated = shipx_standin::GeneratePages(
      shipx_standin::ReadFile(shipx_standin::DataDir() + "/points-pl-page1-per500.json"), run.o.points,
      kPerPage);
  for (const auto& p : generated) {
    run.plainBytes += p.size();
    run.gzipBytes += shipx_standin::Compress(p, "gzip").size();
  }
  std::printf("%d points in %d pages of %d: %.1f MB of JSON, %.2f MB gzipped (%.1fx)\n", run.o.points,
              run.pages, kPerPage, static_cast<double>(run.plainBytes) / 1e6,
              static_cast<double>(run.gzipBytes) / 1e6,
              static_cast<double>(run.plainBytes) / static_cast<double>(run.gzipBytes));
  run.shipx.set_pages(std::move(generated));
  run.empty.set_pages({});
}

void MakeCommands(Run& run) {
  fs::create_directories(run.dir);
  std::ofstream(run.dir / "freetds.conf")
      << "[bench]\n\thost = 127.0.0.1\n\tport = " << run.server.port()
      << "\n\ttds version = 7.4\n\tclient charset = UTF-8\n\tencryption = off\n";
  std::ofstream curlConfig(run.dir / "curl.cfg");
  for (int p = 1; p <= run.pages; ++p)
    curlConfig << "url = \"" << run.shipx.base_url() << "/v1/points?page=" << p << "&per_page=" << kPerPage
               << "\"\noutput = \"/dev/null\"\n";
  curlConfig.close();
  run.freebcp = {"freebcp", "dbo.AUK_PACZKOMATY",
                 "in",      (run.dir / "rows.tsv").string(),
                 "-S",      "bench",
                 "-U",      "paczki",
                 "-P",      run.password,
                 "-D",      "Paczki",
                 "-c"};
  run.freebcpEnv = {"FREETDSCONF=" + (run.dir / "freetds.conf").string(), "LC_ALL=C.UTF-8"};
  run.curlCli = {
      "curl", "-s", "-S", "-H", "Content-Type: application/json", "-K", (run.dir / "curl.cfg").string()};
  run.floor = {Self().string(),          "--floor",
               run.shipx.base_url(),     std::to_string(run.pages),
               std::to_string(kPerPage), run.server.odbc_connection_string()};

  run.refresh = {(Self().parent_path().parent_path() / "bin" / "paczki-host").string(), "#1",
                 run.server.connection_string(), "7"};
  std::vector<std::string> env;
  if (run.wine()) {
    // The DLL's ordinal 1 through paczki-host.exe; odbc32 reaches FreeTDS's i386 driver through an
    // odbcinst.ini of this run.
    std::ofstream(run.dir / "odbcinst.ini")
        << "[FreeTDS]\nDriver=/usr/lib/i386-linux-gnu/odbc/libtdsodbc.so\n";
    g_winePrefix = fs::absolute(fs::path(run.o.wineBin) / ".." / "wine-prefix").lexically_normal().string();
    run.wineEnv = {"WINEPREFIX=" + g_winePrefix, "WINEARCH=win32", "WINEDEBUG=-all", "LANG=pl_PL.UTF-8",
                   "LC_ALL=pl_PL.UTF-8"};
    // The Wine server stays up between the runs (and goes 10 s after the last), so that neither
    // side pays for starting it; one that runs already (it says so and fails) stays as it is.
    static_cast<void>(
        std::system(("WINEPREFIX=" + g_winePrefix + " wineserver -p10 >/dev/null 2>&1").c_str()));
    run.refresh = {"wine", run.o.wineBin + "/paczki-host.exe", "#1", run.server.connection_string(), "7"};
    env = run.wineEnv;
    env.push_back("ODBCSYSINI=" + run.dir.string());
    env.push_back("ODBCINSTINI=odbcinst.ini");
    run.fetchWine = {"wine", run.o.wineBin + "/bench_winhttp_fetch.exe", run.shipx.base_url(),
                     std::to_string(run.pages), std::to_string(kPerPage)};
  }
  run.refreshEnv = env;
  run.refreshEnv.push_back("PACZKI_SHIPX_URL=" + run.shipx.base_url());
  run.noPointsEnv = env;
  run.noPointsEnv.push_back("PACZKI_SHIPX_URL=" + run.empty.base_url());
}

// A refresh that is not measured fills the table with the previous points (and starts caches and
// the Wine server's helpers); the file of its rows is freebcp's input. Gives the rows' own text in
// MB (2^20 bytes).
double WarmUp(Run& run) {
  run.shipx.set_compression(false);
  Measure(run.refresh, run.refreshEnv, run.dir / "warm.out");
  run.ExpectLoaded();
  std::string select = "SELECT ";
  for (std::size_t k = 0; k < points::kKolumnyPunktow; ++k) {
    if (k) select += ", ";
    // The identity numbers the rows itself; the refresh sends 1 for it.
    select +=
        points::Opis(k).nazwa == "ID_PACZKOMATU" ? std::string("1") : std::string(points::Opis(k).nazwa);
  }
  select += " FROM AUK_PACZKOMATY WHERE KOD_OPERATORA = 'SHIPX' ORDER BY ID_PACZKOMATU";
  std::size_t rowsBytes = 0;
  std::ofstream out(run.dir / "rows.tsv", std::ios::binary);
  for (const auto& row : run.server.exec_sql(select)) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      std::string v = row[i].value_or("");
      rowsBytes += v.size();
      // A tab or a line break inside a value becomes a blank, which freebcp could not tell from a
      // separator.
      std::replace_if(
          v.begin(), v.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
      out << (i ? "\t" : "") << v;
    }
    out << '\n';
  }
  const double rowsMb = static_cast<double>(rowsBytes) / (1024.0 * 1024.0);
  std::printf("the rows' own text: %.1f MB; the table holds the previous %d points before each refresh\n\n",
              rowsMb, run.o.points);
  return rowsMb;
}

// Over loopback, round by round: the refresh (plain pages, and under Wine gzipped too), the refresh
// without points, the floor (and the WinHTTP loop under Wine), the earlier baseline.
Rounds LoopbackRounds(Run& run) {
  Rounds r;
  std::size_t floorText = 0;
  for (int round = 0; round < run.o.rounds; ++round) {
    r.Add("nopoints", Measure(run.refresh, run.noPointsEnv, run.dir / "nopoints.out"));
    for (const bool compress : {false, true}) {
      if (!run.wine() && compress) continue;  // natively over loopback: the pages as they are
      run.shipx.set_compression(compress);
      const std::string mode = compress ? "gz" : "plain";
      r.Add("refresh." + mode, Measure(run.refresh, run.refreshEnv, run.dir / "refresh.out"));
      run.ExpectLoaded();
      const Usage f = Measure(run.floor, {}, run.dir / "floor.out");
      const Steps s = ReadSteps(run.dir / "floor.out", floorText);
      if (s.count != static_cast<std::size_t>(run.o.points))
        throw std::runtime_error("the floor loaded other rows");
      r.Add("floor." + mode, f);
      r.Add("floor." + mode + ".fetch", s.fetch);
      r.Add("floor." + mode + ".parse", s.parse);
      r.Add("floor." + mode + ".rows", s.rows);
      r.Add("floor." + mode + ".delete", s.remove);
      r.Add("floor." + mode + ".load", s.load);
      // The floor's wall: its steps natively; under Wine the WinHTTP loop in place of libcurl.
      double wall = s.parse + s.rows + s.remove + s.load, cpu = f.cpu, peak = f.peakMb;
      if (run.wine()) {
        std::vector<std::string> fetch = run.fetchWine;
        if (compress) fetch.push_back("--gzip");
        const Usage w = Measure(fetch, run.wineEnv, run.dir / "fetch.out");
        r.Add("winhttp." + mode, w);
        wall += w.wall;
        cpu += w.cpu - s.fetch;
        peak = std::max(peak, w.peakMb);
      } else {
        wall += s.fetch;
      }
      r.Add("floorsum." + mode + ".wall", wall);
      r.Add("floorsum." + mode + ".cpu", cpu);
      r.Add("floorsum." + mode + ".peak", peak);
    }
    // The earlier baseline: the pages to /dev/null by curl's command line (or the WinHTTP loop),
    // then freebcp's file into the emptied table.
    run.shipx.set_compression(false);
    run.server.exec_sql("DELETE FROM AUK_PACZKOMATY WHERE KOD_OPERATORA = 'SHIPX'");
    Usage old = run.wine() ? Measure(run.fetchWine, run.wineEnv, run.dir / "fetch.out")
                           : Measure(run.curlCli, {}, run.dir / "curl.out");
    old += Measure(run.freebcp, run.freebcpEnv, run.dir / "freebcp.out");
    r.Add("old", old);
    run.ExpectLoaded();
  }
  return r;
}

// Over the 50 Mbit/s link, gzipped pages without and with the delay before each answer (and plain
// pages when asked), round by round; each beside the time its bytes and delays alone take.
Rounds LinkRounds(Run& run) {
  Rounds r;
  run.shipx.set_rate(kLinkRate);
  for (int round = 0; round < run.o.linkRounds; ++round)
    for (const int delay : {0, run.o.delayMs}) {
      run.shipx.set_delay(std::chrono::milliseconds(delay));
      run.shipx.set_compression(true);
      const std::string name = "gz." + std::to_string(delay);
      r.Add(name, Measure(run.refresh, run.refreshEnv, run.dir / "link.out"));
      run.ExpectLoaded();
      r.Add(name + ".floor",
            static_cast<double>(run.gzipBytes) / static_cast<double>(kLinkRate) + run.pages * delay / 1000.0);
      if (run.o.plainLink && delay == 0) {
        run.shipx.set_compression(false);
        r.Add("plain", Measure(run.refresh, run.refreshEnv, run.dir / "link.out"));
        run.ExpectLoaded();
      }
    }
  run.shipx.set_rate(0);
  run.shipx.set_delay(std::chrono::milliseconds(0));
  return r;
}

// ---- the report

void Line(const char* what, double wall, double cpu, double peak) {
  std::printf("  %-62s %8.3f s %8.3f s %8.1f MB\n", what, wall, cpu, peak);
}
void Step(const char* what, double wall) {
  std::printf("    %-60s %8.3f s\n", what, wall);
}
void Ratio(const char* what, double wall, double cpu, double peak) {
  std::printf("  %-62s %8.2f   %8.2f   %8.2f\n", what, wall, cpu, peak);
}

const char* Who(const Run& run) {
  return run.wine() ? "the DLL under Wine (the Wine server's CPU counted)" : "native";
}

void ReportLoopback(const Run& run, const Rounds& r, double rowsMb) {
  for (const bool compress : {false, true}) {
    if (!run.wine() && compress) continue;
    const std::string m = compress ? "gz" : "plain";
    std::printf("%s, loopback, pages %s, median of %d rounds\n%-66s wall        cpu        peak\n", Who(run),
                compress ? "gzipped" : "plain", run.o.rounds, "");
    Line("refresh: ordinal 1, replacing the previous points", r("refresh." + m + ".wall"),
         r("refresh." + m + ".cpu"), r("refresh." + m + ".peak"));
    if (!compress)
      Line("refresh with no points (the baseline of the peak)", r("nopoints.wall"), r("nopoints.cpu"),
           r("nopoints.peak"));
    Line(run.wine() ? "floor, step by step (WinHTTP loop under Wine + native steps)" : "floor, step by step",
         r("floorsum." + m + ".wall"), r("floorsum." + m + ".cpu"), r("floorsum." + m + ".peak"));
    if (run.wine())
      Step("fetch: a bare WinHTTP loop under Wine, one connection", r("winhttp." + m + ".wall"));
    else
      Step("fetch: libcurl, one connection", r("floor." + m + ".fetch"));
    Step("parse: RapidJSON in place", r("floor." + m + ".parse"));
    Step("rows: sixteen texts into one buffer, the duplicate set", r("floor." + m + ".rows"));
    Step("delete: the previous points", r("floor." + m + ".delete"));
    Step("load: FreeTDS bulk copy from memory", r("floor." + m + ".load"));
    if (!compress)
      Line(run.wine() ? "WinHTTP loop + freebcp (its file reader), the earlier baseline"
                      : "curl CLI + freebcp (its file reader), the earlier baseline",
           r("old.wall"), r("old.cpu"), r("old.peak"));
    std::printf("  %-62s %8s   %8s   %8s\n", "", "wall", "cpu", "peak");
    Ratio("refresh / floor", r("refresh." + m + ".wall") / r("floorsum." + m + ".wall"),
          r("refresh." + m + ".cpu") / r("floorsum." + m + ".cpu"),
          r("refresh." + m + ".peak") / r("floorsum." + m + ".peak"));
    if (!compress)
      Ratio("refresh / the earlier baseline", r("refresh." + m + ".wall") / r("old.wall"),
            r("refresh." + m + ".cpu") / r("old.cpu"), r("refresh." + m + ".peak") / r("old.peak"));
    std::printf(
        "  the rows' own text %.1f MB; the refresh's peak above its baseline %.1f MB, the floor's peak %.1f "
        "MB\n\n",
        rowsMb, r("refresh." + m + ".peak") - r("nopoints.peak"), r("floorsum." + m + ".peak"));
  }
}

void ReportLink(const Run& run, const Rounds& r) {
  std::printf(
      "%s over a 50 Mbit/s link (the stand-in's own rate), gzipped pages, median of %d rounds\n%-66s wall    "
      "    cpu        peak\n",
      Who(run), run.o.linkRounds, "");
  for (const int delay : {0, run.o.delayMs}) {
    const std::string n = "gz." + std::to_string(delay);
    const std::string what =
        delay ? "refresh, " + std::to_string(delay) + " ms before each answer" : "refresh";
    Line(what.c_str(), r(n + ".wall"), r(n + ".cpu"), r(n + ".peak"));
    Step(delay ? "its bytes alone at 50 Mbit/s, and the requests' delays" : "its bytes alone at 50 Mbit/s",
         r(n + ".floor"));
  }
  if (run.o.plainLink)
    Line("refresh, pages plain (a service that does not compress)", r("plain.wall"), r("plain.cpu"),
         r("plain.peak"));
  std::printf("\n");
}

// Round by round a / b as "min / median / max".
std::string MinMedianMax(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> q;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) q.push_back(a[i] / b[i]);
  return paczki::bench::Spread(q, 2);
}

void ReportGoals(const Run& run, const Rounds& loop, const Rounds& link, double rowsMb) {
  std::printf("%s, the goals' ratios, round by round: min / median / max\n", Who(run));
  const auto goal = [](const char* what, const std::string& ratios, const char* bound) {
    std::printf("  %-66s %-20s %s\n", what, ratios.c_str(), bound);
  };
  for (const bool compress : {false, true}) {
    if (!run.wine() && compress) continue;
    const std::string m = compress ? "gz" : "plain";
    goal(compress ? "refresh / step-by-step floor, loopback, pages gzipped"
                  : "refresh / step-by-step floor, loopback",
         MinMedianMax(loop.Each("refresh." + m + ".wall"), loop.Each("floorsum." + m + ".wall")),
         compress || run.wine() ? "" : "(goal: at most 1.00)");
  }
  const std::string delayed = "gz." + std::to_string(run.o.delayMs);
  goal("50 Mbit/s, gzipped: refresh / its bytes alone",
       MinMedianMax(link.Each("gz.0.wall"), link.Each("gz.0.floor")),
       run.wine() ? "(goal: at most 1.25)" : "");
  const std::string what = "50 Mbit/s, gzipped, " + std::to_string(run.o.delayMs) +
                           " ms a request: refresh / its bytes and delays";
  goal(what.c_str(), MinMedianMax(link.Each(delayed + ".wall"), link.Each(delayed + ".floor")),
       run.wine() ? "(goal: at most 1.10)" : "");
  // The peak above the refresh of no points of the same round, against the rows' own text.
  std::vector<double> above;
  const auto& peaks = loop.Each("refresh.plain.peak");
  const auto& baselines = loop.Each("nopoints.peak");
  for (std::size_t i = 0; i < std::min(peaks.size(), baselines.size()); ++i)
    above.push_back(peaks[i] - baselines[i]);
  goal("peak above the no-points refresh / the rows' own text",
       MinMedianMax(above, std::vector<double>(above.size(), rowsMb)), "(goal: at most 1.50)");
  std::printf("\n");
}

// One native refresh under `perf record -g`, for where its time goes.
void Profile(Run& run) {
  std::vector<std::string> recorded = {"perf", "record", "-g", "-o", run.o.profile, "--"};
  recorded.insert(recorded.end(), run.refresh.begin(), run.refresh.end());
  Measure(recorded, run.refreshEnv, run.dir / "profile.out");
  std::printf("one refresh recorded in %s (perf report -i %s)\n", run.o.profile.c_str(),
              run.o.profile.c_str());
}

}  // namespace

int main(int argc, char** argv) try {
  Self();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--launch" && argc > 5) return LaunchMain(argc, argv);
    if (a == "--floor" && i + 4 < argc)
      return FloorMain(argv[i + 1], std::stoi(argv[i + 2]), std::stoi(argv[i + 3]), argv[i + 4]);
  }
  Run run(ParseOptions(argc, argv));
  ServePages(run);
  MakeCommands(run);
  const double rowsMb = WarmUp(run);
  if (!run.o.profile.empty()) {
    Profile(run);
    return 0;
  }
  const Rounds loop = LoopbackRounds(run);
  ReportLoopback(run, loop, rowsMb);
  const Rounds link = run.o.linkRounds > 0 ? LinkRounds(run) : Rounds{};
  if (run.o.linkRounds > 0) ReportLink(run, link);
  ReportGoals(run, loop, link, rowsMb);
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "bench_points_refresh: %s\n", e.what());
  return 1;
}
