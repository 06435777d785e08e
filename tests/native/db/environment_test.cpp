// The library leaves the host's ODBC as it found it: it sets no attribute of the process (a null
// environment handle, where SQL_ATTR_CONNECTION_POOLING would switch the driver manager's pool on
// for every environment of the process) and none but the ODBC version on its own environments.
// This test program's SQLSetEnvAttr records each call before it hands it to the driver manager's.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "db/Polaczenie.h"
#include "db/ProcedurySkladowane.h"
#include "host/AppContext.h"
#include "odbc_api.h"
#include "points/ZaladunekPunktow.h"
#include "tds_standin/server.h"

namespace {

struct EnvAttr {
  bool nullHandle;
  SQLINTEGER attribute;
};

std::mutex recordMutex;
std::vector<EnvAttr>& Recorded() {
  static std::vector<EnvAttr> calls;
  return calls;
}

}  // namespace

extern "C" SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value,
                                           SQLINTEGER length) {
  using Real = SQLRETURN(SQL_API*)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SQLSetEnvAttr"));
  {
    const std::lock_guard lock(recordMutex);
    Recorded().push_back({env == SQL_NULL_HANDLE, attribute});
  }
  return real ? real(env, attribute, value, length) : SQL_ERROR;
}

namespace paczki::db {
namespace {

TEST(OdbcEnvironmentTest, TheLibrarySetsNoAttributeOfTheProcessNorPoolsOnItsOwn) {
  tds_standin::TestServer server;
  server.add_parcel(1, "SHIPX");
  {
    const host::AppContext context(server.connection_string(), 11, 0, 7, 42, 3, 5);
    ProcedurySkladowane call(context);
    EXPECT_EQ(call.SprawdzIleZaznaczonych(), 0);
    points::WierszPunktu punkt;
    punkt.KOD_PUNKTU = "WAW1";
    punkt.KOD_OPERATORA = "SHIPX";
    EXPECT_EQ(
        points::ZaladujPunktyOperatora(call.Polaczenia(), "SHIPX", points::TabelaPunktow({punkt})).zaladowane,
        1);
    EXPECT_EQ(call.SprawdzIleZaznaczonych(), 0);
  }
  const std::lock_guard lock(recordMutex);
  ASSERT_FALSE(Recorded().empty()) << "the recording saw none of the library's calls";
  for (const EnvAttr& call : Recorded()) {
    EXPECT_FALSE(call.nullHandle) << "attribute " << call.attribute << " set for the whole process";
    EXPECT_EQ(call.attribute, SQL_ATTR_ODBC_VERSION);
  }
}

}  // namespace
}  // namespace paczki::db
