// What the points table costs, as ratios against baselines measured in the same run:
// - the duplicate test through the (KOD_PUNKTU, ULICA) index on 100,000 rows against plain appends
//   of the same rows, and the pairwise scan (each row against every row before it) on smaller
//   tables, whose cost per row grows with the table;
// - the ShipX rows of the real 500-point page against RapidJSON's bare in-place parse of the same
//   bytes, for the items handed over parsed (as the client does) and as texts parsed again.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string_view>

#include "points/json.h"
#include "points/IndeksPunktow.h"
#include "points/JsonParser.h"

namespace {

using Clock = std::chrono::steady_clock;
using paczki::db::WierszPunktu;

template <typename F>
double MeanSeconds(F&& f, int times) {
  const auto start = Clock::now();
  for (int i = 0; i < times; ++i) f();
  return std::chrono::duration<double>(Clock::now() - start).count() / times;
}

// Rows shaped like a refresh: codes of 6-10 characters, a street each, one row in ten repeating
// an earlier (code, street).
std::vector<WierszPunktu> Rows(int n) {
  std::vector<WierszPunktu> rows(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const int k = i % 10 == 9 ? i / 2 : i;
    auto& r = rows[static_cast<std::size_t>(i)];
    r.ID_PACZKOMATU = 1;
    r.KOD_PUNKTU = "WAW" + std::to_string(k) + "M";
    r.ULICA = "Świętokrzyska " + std::to_string(k % 97);
    r.MIEJSCOWOSC = "Łódź";
    r.OPIS_LOKALIZACJI = "Przy wejściu do sklepu spożywczego";
    r.TYPY_PLATNOSCI = 2;
    r.KOD_OPERATORA = "SHIPX";
  }
  return rows;
}

std::string_view Key(const std::optional<std::string>& s) {
  return s ? std::string_view(*s) : std::string_view();
}

// The rule as first written: every new row against all rows kept so far.
std::size_t Pairwise(const std::vector<WierszPunktu>& rows) {
  std::vector<const WierszPunktu*> kept;
  for (const auto& w : rows) {
    bool dup = false;
    for (const WierszPunktu* k : kept)
      if (Key(k->KOD_PUNKTU) == Key(w.KOD_PUNKTU) && Key(k->ULICA) == Key(w.ULICA)) {
        dup = true;
        break;
      }
    if (!dup) kept.push_back(&w);
  }
  return kept.size();
}

std::size_t Indexed(const std::vector<WierszPunktu>& rows) {
  paczki::points::IndeksPunktow index;
  std::size_t kept = 0;
  for (std::uint32_t i = 0; i < rows.size(); ++i)
    if (index.DodajJesliPierwszy(rows, i)) ++kept;
  return kept;
}

std::size_t Appended(const std::vector<WierszPunktu>& rows) {
  std::vector<WierszPunktu> table;
  for (const auto& w : rows) table.push_back(w);
  return table.size();
}

// Per row: the index at 100,000 rows against plain appends (copies) of the same rows, and the
// pairwise scan at state.range(0) rows against the index per row.
void BM_DuplicateTest(benchmark::State& state) {
  const auto big = Rows(100000);
  const auto small = Rows(static_cast<int>(state.range(0)));
  const double append = MeanSeconds([&] { benchmark::DoNotOptimize(Appended(big)); }, 5) / 100000;
  const double pairwise =
      MeanSeconds([&] { benchmark::DoNotOptimize(Pairwise(small)); }, 3) / static_cast<double>(small.size());
  const auto start = Clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(Indexed(big));
  const double index = std::chrono::duration<double>(Clock::now() - start).count() /
                       static_cast<double>(state.iterations()) / 100000;
  state.counters["index_ns_per_row"] = index * 1e9;
  state.counters["x_plain_append"] = index / append;
  state.counters["pairwise_at_n_x_index"] = pairwise / index;
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_DuplicateTest)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

std::string Page() {
  std::ifstream in(PACZKI_BENCH_FIXTURES "/shipx/points-pl-page1-per500.json", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void RawParse(const std::string& page) {
  std::string buffer = page;
  rapidjson::Document d;
  d.ParseInsitu(buffer.data());
  benchmark::DoNotOptimize(d.IsObject());
}

// arg 0: items handed over parsed; arg 1: each item written back to text and parsed again.
void BM_ShipxPageRows(benchmark::State& state) {
  const std::string page = Page();
  const bool asText = state.range(0) == 1;
  const double raw = MeanSeconds([&] { RawParse(page); }, 50);
  const auto start = Clock::now();
  for (auto _ : state) {
    paczki::points::JsonParser jp("");
    const paczki::points::JsonDocument doc{std::string(page)};
    for (const auto& item : paczki::points::Czlon(doc.Root(), "items")->GetArray()) {
      if (asText)
        jp.AddRow(paczki::points::TekstJson(item));
      else
        jp.AddRow(item);
    }
    benchmark::DoNotOptimize(jp.Rows().size());
  }
  const double mean =
      std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(state.iterations());
  state.counters["x_raw_parse"] = mean / raw;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_ShipxPageRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
