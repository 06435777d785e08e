// What the points table costs, as ratios against baselines measured in the same run:
// - a refresh's rows: 100,000 ShipX points (200 pages of 500 made from the real page) read page by
//   page into one table as the client reads them, against RapidJSON's bare in-place parse of the
//   same pages; the heap the table holds per row and the refresh's peak heap, both against the
//   rows' own text (every allocation of this program is counted);
// - the duplicate test through IndeksPunktow against std::unordered_set of the same row numbers
//   with the same hash and key, and against plain appends of the same rows, and the pairwise scan
//   (each row against every row before it) on smaller tables, whose cost per row grows with the
//   table;
// - the ShipX rows of the real 500-point page against RapidJSON's bare in-place parse of the same
//   bytes, for the items handed over parsed (as the client does) and as texts parsed again.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <rapidjson/document.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <string_view>
#include <unordered_set>

#include "points/IndeksPunktow.h"
#include "points/JsonParser.h"
#include "points/RestRequester.h"
#include "points/json.h"
#include "shipx_standin/server.h"

// Every allocation of the program is counted, so that a phase's peak heap is known.
namespace {
std::atomic<std::size_t> gInUse{0};
std::atomic<std::size_t> gPeak{0};

void* Counted(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const std::size_t size = malloc_usable_size(p);
  const std::size_t now = gInUse.fetch_add(size) + size;
  std::size_t peak = gPeak.load();
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}
void Uncounted(void* p) noexcept {
  if (!p) return;
  gInUse.fetch_sub(malloc_usable_size(p));
  std::free(p);
}
// From here on the peak is the phase's own, counted above what is in use now.
std::size_t StartPhase() {
  gPeak = gInUse.load();
  return gInUse.load();
}
}  // namespace

void* operator new(std::size_t n) {
  return Counted(n);
}
void* operator new[](std::size_t n) {
  return Counted(n);
}
void operator delete(void* p) noexcept {
  Uncounted(p);
}
void operator delete[](void* p) noexcept {
  Uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Uncounted(p);
}

namespace {

using Clock = std::chrono::steady_clock;
using paczki::points::WierszPunktu;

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

std::size_t Indexed(const paczki::points::TabelaPunktow& rows) {
  paczki::points::IndeksPunktow index;
  std::size_t kept = 0;
  for (std::uint32_t i = 0; i < rows.size(); ++i)
    if (index.DodajJesliPierwszy(rows, i)) ++kept;
  return kept;
}

// The same rule through the standard container: the row numbers in a std::unordered_set whose
// hash and equality read the same (KOD_PUNKTU, ULICA) of the rows.
std::size_t StandardSet(const paczki::points::TabelaPunktow& rows) {
  const auto hash = [&](std::uint32_t i) {
    const auto [code, street] = rows.Klucz(i);
    const std::uint64_t a = std::hash<std::string_view>{}(code);
    const std::uint64_t b = std::hash<std::string_view>{}(street);
    return static_cast<std::size_t>(a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2)));
  };
  const auto equal = [&](std::uint32_t x, std::uint32_t y) { return rows.Klucz(x) == rows.Klucz(y); };
  std::unordered_set<std::uint32_t, decltype(hash), decltype(equal)> set(0, hash, equal);
  std::size_t kept = 0;
  for (std::uint32_t i = 0; i < rows.size(); ++i)
    if (set.insert(i).second) ++kept;
  return kept;
}

// The rows appended to a table, no duplicate test.
std::size_t Appended(const std::vector<WierszPunktu>& rows) {
  paczki::points::TabelaPunktow table;
  for (const auto& w : rows) table.Dodaj(w);
  return table.size();
}

// Peak heap of one call of f above what was in use before it.
template <typename F>
std::size_t PeakHeap(F&& f) {
  const std::size_t before = StartPhase();
  f();
  return gPeak.load() - before;
}

// Per row: the index at 100,000 rows against std::unordered_set of the same rows and against plain
// appends (copies) of them, the peak heap of the index and of the set, and the pairwise scan at
// state.range(0) rows against the index per row.
void BM_DuplicateTest(benchmark::State& state) {
  const auto bigRows = Rows(100000);
  const paczki::points::TabelaPunktow big(bigRows);
  const auto small = Rows(static_cast<int>(state.range(0)));
  const double append = MeanSeconds([&] { benchmark::DoNotOptimize(Appended(bigRows)); }, 5) / 100000;
  const double standard = MeanSeconds([&] { benchmark::DoNotOptimize(StandardSet(big)); }, 10) / 100000;
  const double pairwise =
      MeanSeconds([&] { benchmark::DoNotOptimize(Pairwise(small)); }, 3) / static_cast<double>(small.size());
  const auto start = Clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(Indexed(big));
  const double index = std::chrono::duration<double>(Clock::now() - start).count() /
                       static_cast<double>(state.iterations()) / 100000;
  state.counters["index_ns_per_row"] = index * 1e9;
  state.counters["unordered_set_ns_per_row"] = standard * 1e9;
  state.counters["index_x_unordered_set"] = index / standard;
  state.counters["index_heap_x_unordered_set"] =
      static_cast<double>(PeakHeap([&] { benchmark::DoNotOptimize(Indexed(big)); })) /
      static_cast<double>(PeakHeap([&] { benchmark::DoNotOptimize(StandardSet(big)); }));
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
    const paczki::points::DokumentJson doc{std::string(page)};
    for (const auto& item : paczki::points::Czlon(doc.Korzen(), "items")->GetArray()) {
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

// The bytes of the table's texts, the rows' own size as text.
std::size_t TextBytes(const paczki::points::JsonParser& jp) {
  std::size_t n = 0;
  for (std::size_t r = 0; r < jp.Rows().size(); ++r)
    for (std::size_t k = 0; k < paczki::points::kKolumnyPunktow; ++k) {
      const auto cell = jp.Rows().CzytajKomorke(r, k);
      if (const auto* s = std::get_if<std::string_view>(&cell)) n += s->size();
    }
  return n;
}

// A refresh's 100,000 rows: each page's body (the HTTP answer) handed to the page reader into one
// table, the table reserved after the first page as the client does. Against the bare in-place parse
// of the same pages; the heap the table holds and the peak heap of the whole, against the rows' text.
void BM_RefreshRows(benchmark::State& state) {
  const std::vector<std::string> pages = shipx_standin::GeneratePages(Page(), 100000, 500);
  const double raw = MeanSeconds(
      [&] {
        for (const auto& page : pages) RawParse(page);
      },
      3);
  std::size_t rows = 0, text = 0, held = 0, peak = 0;
  double seconds = 0;
  for (auto _ : state) {
    const std::size_t before = StartPhase();
    const auto start = Clock::now();
    paczki::points::JsonParser jp("");
    for (std::size_t p = 0; p < pages.size(); ++p) {
      std::string body = pages[p];
      paczki::points::CzytajStrone(std::move(body), 200, "strona", jp);
      if (p == 0) jp.Zarezerwuj(500 * (pages.size() - 1));
    }
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    peak = gPeak.load() - before;
    held = gInUse.load() - before;
    rows = jp.Rows().size();
    text = TextBytes(jp);
  }
  const double mean = seconds / static_cast<double>(state.iterations());
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["build_ms"] = mean * 1e3;
  state.counters["x_raw_parse"] = mean / raw;
  state.counters["text_bytes_per_row"] = static_cast<double>(text) / static_cast<double>(rows);
  state.counters["held_bytes_per_row"] = static_cast<double>(held) / static_cast<double>(rows);
  state.counters["held_x_text"] = static_cast<double>(held) / static_cast<double>(text);
  state.counters["peak_x_text"] = static_cast<double>(peak) / static_cast<double>(text);
}
BENCHMARK(BM_RefreshRows)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
