// The operator point list's C interface and its header-only C++ layer through the native shared
// library, driven by the same two hosts that the Wine tests build against the product DLL
// (tests/wine/list): each runs its cases against a fresh TDS stand-in seeded as there.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "PunktyOperatora.h"
#include "list_hosts.h"
#include "tds_standin/server.h"

// While set, every operator new of this thread fails, in the library too (this program's operator
// new is the one the shared library binds to), as when memory has run out; every one above
// g_failAbove bytes fails, as when a large block can no longer be had while small ones still can.
thread_local bool g_failAllocations = false;
thread_local std::size_t g_failAbove = std::numeric_limits<std::size_t>::max();

void* operator new(std::size_t size) {
  if (g_failAllocations || size > g_failAbove) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

std::string Outcome(char* p) {
  EXPECT_NE(p, nullptr);
  const std::string s = p ? p : "(null)";
  std::free(p);
  return s;
}

void RunAgainstSeededServer(int (*host)(const char*)) {
  std::ifstream in(PACZKI_LIST_SEED);
  const std::string seed((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(seed.empty()) << PACZKI_LIST_SEED;
  tds_standin::TestServer server;
  server.exec_sql(seed);
  // Each failed check is told on stderr with its line.
  EXPECT_EQ(host(server.connection_string().c_str()), 0);
}

// Out of memory inside a call is an outcome like any failure (in ASCII, since the code page
// conversion has no memory either), and nothing is handed out.
TEST(ListHosts, AnAllocationFailureIsAnOutcomeNotACrash) {
  tds_standin::TestServer server;
  server.exec_sql("INSERT INTO KONTRAHENT (ID_KONTRAHENTA, NIP, WYROZNIK) VALUES (1, '123', 'RUCH')");
  const std::string connection = server.connection_string();
  PaczkiListaPunktow* lista = nullptr;
  g_failAllocations = true;
  const std::string failed =
      Outcome(PaczkiListaPunktowUtworz(connection.c_str(), PACZKI_OPERATOR_RUCH, &lista));
  g_failAllocations = false;
  EXPECT_EQ(failed, "Brak pamieci.");
  EXPECT_EQ(lista, nullptr);

  ASSERT_EQ(Outcome(PaczkiListaPunktowUtworz(connection.c_str(), PACZKI_OPERATOR_RUCH, &lista)), "");
  PaczkiPunktOperatora punkt{};
  punkt.IdPunktu = 77;
  g_failAllocations = true;
  const std::string read = Outcome(PaczkiListaPunktowPunkt(lista, 0, &punkt));
  g_failAllocations = false;
  EXPECT_EQ(read, "Brak pamieci.");
  EXPECT_EQ(punkt.IdPunktu, 77);
  ASSERT_EQ(Outcome(PaczkiListaPunktowPunkt(lista, 0, &punkt)), "");
  EXPECT_EQ(punkt.IdPunktu, 1);
  EXPECT_STREQ(punkt.Kod, "123");
  PaczkiListaPunktowZwolnij(lista);
}

// Memory that runs out for the list's growing storage only: every other allocation (the failure's
// own text among them) still succeeds, so the outcome is the library's text for it in the code
// page, not the allocator's own words.
TEST(ListHosts, RunningOutOfMemoryInAReadReadsBrakPamieci) {
  tds_standin::TestServer server;
  server.exec_sql(
      "INSERT INTO KONTRAHENT (ID_KONTRAHENTA, NIP, ULICA_LOKAL, WYROZNIK) WITH RECURSIVE n(i) AS "
      "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) SELECT i, printf('%010d', i), 'Polna ' || i, "
      "'RUCH' FROM n");
  server.exec_sql("INSERT INTO KONTRAHENT (ID_KONTRAHENTA, NIP, WYROZNIK) VALUES (1, '123', 'APACZKA')");
  const std::string connection = server.connection_string();
  // A few hundred points' worth: the list's storage passes it long before the 3,000 rows are read.
  constexpr std::size_t kLimit = 256 * 1024;
  const std::string kOutOfMemory =
      "Brak pami\xEA"
      "ci.";

  PaczkiListaPunktow* lista = nullptr;
  g_failAbove = kLimit;
  const std::string failed =
      Outcome(PaczkiListaPunktowUtworz(connection.c_str(), PACZKI_OPERATOR_RUCH, &lista));
  g_failAbove = std::numeric_limits<std::size_t>::max();
  EXPECT_EQ(failed, kOutOfMemory);
  EXPECT_EQ(lista, nullptr);

  ASSERT_EQ(Outcome(PaczkiListaPunktowUtworz(connection.c_str(), PACZKI_OPERATOR_APACZKA, &lista)), "");
  g_failAbove = kLimit;
  const std::string read = Outcome(PaczkiListaPunktowPobierz(lista, PACZKI_OPERATOR_RUCH));
  g_failAbove = std::numeric_limits<std::size_t>::max();
  EXPECT_EQ(read, kOutOfMemory);
  // The points read before it stay.
  std::uint32_t n = 0;
  ASSERT_EQ(Outcome(PaczkiListaPunktowIlosc(lista, &n)), "");
  EXPECT_GT(n, 100u);
  EXPECT_LT(n, 3001u);
  PaczkiListaPunktowZwolnij(lista);
}

void PACZKI_CALL Told(void* counter, int32_t, uint32_t, uint32_t) {
  ++*static_cast<int*>(counter);
}

// A list answers the thread that made it only: another thread's call reads and changes nothing and
// gets the message (two threads reading at once appended a different number of points each run).
// Freeing is any thread's.
TEST(ListHosts, AListAnswersOnlyTheThreadThatMadeIt) {
  tds_standin::TestServer server;
  server.exec_sql(
      "INSERT INTO KONTRAHENT (ID_KONTRAHENTA, NIP, WYROZNIK) VALUES (1, 'a', 'RUCH'), (2, 'b', 'RUCH')");
  const std::string connection = server.connection_string();
  PaczkiListaPunktow* lista = nullptr;
  ASSERT_EQ(Outcome(PaczkiListaPunktowUtworz(connection.c_str(), PACZKI_OPERATOR_RUCH, &lista)), "");
  int told = 0;
  std::uint32_t subscription = 0;
  ASSERT_EQ(Outcome(PaczkiListaPunktowSubskrybuj(lista, Told, &told, &subscription)), "");

  std::vector<std::string> outcomes;
  std::uint32_t n = 77, number = 77;
  PaczkiPunktOperatora p{};
  p.IdPunktu = 77;
  std::thread other([&] {
    outcomes.push_back(Outcome(PaczkiListaPunktowPobierz(lista, PACZKI_OPERATOR_RUCH)));
    outcomes.push_back(Outcome(PaczkiListaPunktowIlosc(lista, &n)));
    outcomes.push_back(Outcome(PaczkiListaPunktowPunkt(lista, 0, &p)));
    outcomes.push_back(Outcome(PaczkiListaPunktowWstaw(lista, 0, &p)));
    outcomes.push_back(Outcome(PaczkiListaPunktowUsun(lista, 0)));
    outcomes.push_back(Outcome(PaczkiListaPunktowZastap(lista, 0, &p)));
    outcomes.push_back(Outcome(PaczkiListaPunktowPrzenies(lista, 0, 1)));
    outcomes.push_back(Outcome(PaczkiListaPunktowWyczysc(lista)));
    outcomes.push_back(Outcome(PaczkiListaPunktowSubskrybuj(lista, Told, &told, &number)));
    outcomes.push_back(Outcome(PaczkiListaPunktowOdsubskrybuj(lista, subscription)));
  });
  other.join();
  ASSERT_EQ(outcomes.size(), 10u);
  for (const std::string& o : outcomes)
    EXPECT_EQ(o, "Listy punkt\xF3w mo\xBFna u\xBFywa\xE6 tylko w w\xB9tku, kt\xF3ry j\xB9 utworzy\xB3.");
  EXPECT_EQ(n, 77u);
  EXPECT_EQ(number, 77u);
  EXPECT_EQ(p.IdPunktu, 77);
  EXPECT_EQ(told, 0);

  // Its own thread's calls go on as before: nothing was read, changed or unsubscribed.
  ASSERT_EQ(Outcome(PaczkiListaPunktowIlosc(lista, &n)), "");
  EXPECT_EQ(n, 2u);
  ASSERT_EQ(Outcome(PaczkiListaPunktowPobierz(lista, PACZKI_OPERATOR_RUCH)), "");
  EXPECT_EQ(told, 2);
  std::thread([&] { PaczkiListaPunktowZwolnij(lista); }).join();
}

TEST(ListHosts, PlainCHostThroughTheCInterface) {
  RunAgainstSeededServer(PaczkiListaHostC);
}

TEST(ListHosts, CppHostThroughTheHeaderOnlyLayer) {
  RunAgainstSeededServer(PaczkiListaHostCpp);
}

}  // namespace
