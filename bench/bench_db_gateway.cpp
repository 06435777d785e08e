// What the gateway's large values and the points load cost, as ratios against a one-row call
// measured in the same run over the same server: a small label for the label reads, a one-row load
// for the bulk loads.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "db/ProcedurySkladowane.h"
#include "host/AppContext.h"
#include "points/ZaladunekPunktow.h"
#include "tds_standin/server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Members are built in declaration order: the context takes the server's connection string and the
// gateway takes the context, so the server must stay first. Label 1 holds 16 bytes and label 2
// holds 5 MiB (5,242,880 bytes).
struct World {
  tds_standin::TestServer server;
  paczki::host::AppContext context{server.connection_string(), 0, 0, 7, 42, 3, 5};
  paczki::db::ProcedurySkladowane gateway{context};
  World() {
    server.set_label(1, paczki::Bytes(16, 1), "pdf");
    server.set_label(2, paczki::Bytes(5 * 1024 * 1024, 2), "pdf");
  }
};

// Built on the first call and kept until the program ends, so both benchmarks talk to one server.
World& Shared() {
  static World w;
  return w;
}

// Wall time of the whole loop divided by `times`, which must be above zero.
template <typename F>
double MeanSeconds(F&& f, int times) {
  const auto start = Clock::now();
  for (int i = 0; i < times; ++i) f();
  return std::chrono::duration<double>(Clock::now() - start).count() / times;
}

// The outputs are fresh for each read, and DoNotOptimize keeps the compiler from discarding the
// parcel.
void ReadLabel(int id) {
  std::optional<paczki::Bytes> parcel;
  std::string format;
  Shared().gateway.PobierzEtykiete(id, parcel, format);
  benchmark::DoNotOptimize(parcel);
}

// Rows differ only in KOD_PUNKTU (P0, P1, ...); the Polish letters put non-ASCII text through the
// load.
paczki::points::TabelaPunktow Rows(int n) {
  std::vector<paczki::points::WierszPunktu> rows(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto& r = rows[static_cast<std::size_t>(i)];
    r.ID_PACZKOMATU = 1;
    r.KOD_PUNKTU = "P" + std::to_string(i);
    r.ULICA = "Świętokrzyska";
    r.MIEJSCOWOSC = "Łódź";
    r.OPIS_LOKALIZACJI = "Przy wejściu do sklepu spożywczego";
    r.TYPY_PLATNOSCI = 2;
    r.KOD_OPERATORA = "SHIPX";
  }
  return paczki::points::TabelaPunktow(rows);
}

void BM_LabelRead(benchmark::State& state) {
  const int id = static_cast<int>(state.range(0));
  const double baseline = MeanSeconds([] { ReadLabel(1); }, 20);
  const auto start = Clock::now();
  for (auto _ : state) ReadLabel(id);
  // Timed by hand because the ratio needs the mean inside the function; a 2 ms baseline and a 50
  // ms mean give 25.
  const double mean =
      std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(state.iterations());
  state.counters["x_small_label"] = mean / baseline;
}
// Arg(1) reads the baseline's own label, so its ratio shows the noise around 1.
BENCHMARK(BM_LabelRead)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A load on the connections of a call of its own, as one refresh makes them.
std::int32_t Load(const std::string& cs, const paczki::points::TabelaPunktow& rows) {
  paczki::db::PolaczeniaWywolania call(cs);
  return paczki::points::ZaladujPunktyOperatora(call, "SHIPX", rows).zaladowane;
}

void BM_PointsLoad(benchmark::State& state) {
  const auto one = Rows(1);
  // Both tables are built before any timing, so the figures cover the load alone.
  const auto rows = Rows(static_cast<int>(state.range(0)));
  const std::string cs = Shared().server.connection_string();
  const double baseline = MeanSeconds([&] { Load(cs, one); }, 10);
  const auto start = Clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(Load(cs, rows));
  const double mean =
      std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(state.iterations());
  state.counters["x_one_row_load"] = mean / baseline;
  // Counts rows, not loads: 10 iterations of 1000 rows are 10,000 items.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PointsLoad)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
