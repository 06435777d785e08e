// The operator point list's C interface and its header-only C++ layer through the native shared
// library, driven by the same two hosts that the Wine tests build against the product DLL
// (tests/wine/list): each runs its cases against a fresh TDS stand-in seeded as there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "PunktyOperatora.h"
#include "list_hosts.h"
#include "tds_standin/server.h"

// While set, every operator new of this thread fails, in the library too (this program's operator
// new is the one the shared library binds to), as when memory has run out.
thread_local bool g_failAllocations = false;

void* operator new(std::size_t size) {
  if (g_failAllocations) throw std::bad_alloc();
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

TEST(ListHosts, PlainCHostThroughTheCInterface) {
  RunAgainstSeededServer(PaczkiListaHostC);
}

TEST(ListHosts, CppHostThroughTheHeaderOnlyLayer) {
  RunAgainstSeededServer(PaczkiListaHostCpp);
}

}  // namespace
