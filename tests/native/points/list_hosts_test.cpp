// The operator point list's C interface and its header-only C++ layer through the native shared
// library, driven by the same two hosts that the Wine tests build against the product DLL
// (tests/wine/list): each runs its cases against a fresh TDS stand-in seeded as there.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "list_hosts.h"
#include "tds_standin/server.h"

namespace {

void RunAgainstSeededServer(int (*host)(const char*)) {
  std::ifstream in(PACZKI_LIST_SEED);
  const std::string seed((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(seed.empty()) << PACZKI_LIST_SEED;
  tds_standin::TestServer server;
  server.exec_sql(seed);
  // Each failed check is told on stderr with its line.
  EXPECT_EQ(host(server.connection_string().c_str()), 0);
}

TEST(ListHosts, PlainCHostThroughTheCInterface) {
  RunAgainstSeededServer(PaczkiListaHostC);
}

TEST(ListHosts, CppHostThroughTheHeaderOnlyLayer) {
  RunAgainstSeededServer(PaczkiListaHostCpp);
}

}  // namespace
