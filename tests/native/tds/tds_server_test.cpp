#include <gtest/gtest.h>

#include "odbc_client.h"
#include "tds_standin/server.h"

using namespace odbc_test;
using tds_standin::TestServer;

namespace {

TEST(TdsLogin, RightLoginRunsACatalogueStatement) {
  TestServer server;
  Connection c(server.odbc_connection_string());
  auto r = c.run(
      "select ISNULL(tryb_testowy,0) from auk_paczka_operatorzy with (nolock) where kod_operatora = 'SHIPX'");
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0][0], "0");
}


}  // namespace
