// Pooled connections, in both builds: the suites run with the driver manager's pool on (natively an
// odbcinst.ini of the test's own, under Wine the one with-tds-server.sh makes). A connection from
// the pool must be what a new one is, and one the server dropped must never carry a statement.
#include <gtest/gtest.h>

#include "db/Odbc.h"
#include "db/Polaczenie.h"
#include "db/Punkty.h"
#include "db_fixture.h"

namespace paczki::db::testing {
namespace {

WierszPunktu Punkt(const char* kod) {
  WierszPunktu w;
  w.ID_PACZKOMATU = 1;
  w.KOD_PUNKTU = kod;
  w.ULICA = "Ulica";
  w.KOD_OPERATORA = "SHIPX";
  return w;
}

std::int64_t Count(StandIn& server, const std::string& sql) {
  return std::stoll(*server.exec_sql(sql).at(0).at(0));
}

TEST_F(GatewayTest, TheOperationsOfCallsLogInOnce) {
  server_.add_parcel(1, "SHIPX");
  server_.select_parcel(kUzytkownik, 1);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(gateway_->SprawdzIleZaznaczonych(), 1);
  ProcedurySkladowane another(*context_);  // a later call of the host
  EXPECT_EQ(another.SprawdzIleZaznaczonych(), 1);
  EXPECT_EQ(server_.logins(), 1);
}

// A connection its last user left in a transaction, with autocommit off, comes back with the
// transaction rolled back and autocommit on, so that the next user's work is committed as it goes.
TEST_F(GatewayTest, APooledConnectionComesBackAsNew) {
  server_.add_parcel(1, "SHIPX");
  PolaczeniaWywolania polaczenia(context_->ConnectionBuilder());
  {
    const Polaczenie c = polaczenia.Polacz();
    c->SetAutocommit(false);
    odbc::Statement st(*c, 30);
    st.Execute("delete from auk_paczkomaty where kod_operatora = @kod_operatora",
               {odbc::Param::VarChar("@kod_operatora", 30, "SHIPX")});
    st.Drain();
  }
  const Polaczenie again = polaczenia.Polacz();
  EXPECT_TRUE(again->Autocommit());
  EXPECT_EQ(server_.logins(), 1);
  ASSERT_EQ(ZastapPunktyOperatora(polaczenia, "SHIPX", TabelaPunktow({Punkt("A")})), 1);
  EXPECT_EQ(Count(server_, "SELECT count(*) FROM AUK_PACZKOMATY WHERE KOD_OPERATORA = 'SHIPX'"), 1);
}

// The bulk load takes the pooled connection that a gateway operation opened without bulk copy.
TEST_F(GatewayTest, ABulkLoadTakesAConnectionOpenedWithoutBulkCopy) {
  EXPECT_EQ(gateway_->SprawdzIleZaznaczonych(), 0);
  EXPECT_EQ(ZastapPunktyOperatora(gateway_->Polaczenia(), "SHIPX", TabelaPunktow({Punkt("A"), Punkt("B")})),
            2);
  EXPECT_EQ(server_.logins(), 1);
}

// A server restarted between two operations dropped the pooled connection: the second operation
// opens a new one before it sends anything, and runs once, as it would without the pool.
TEST_F(GatewayTest, AConnectionTheServerDroppedIsReplacedBeforeTheStatement) {
  server_.set_company_parameter(kFirma, "SHIPXZbiorczeEtykiety", "Tak");
  EXPECT_EQ(gateway_->PobierzParametr("SHIPXZbiorczeEtykiety"), "Tak");
  server_.restart();
  EXPECT_EQ(gateway_->PobierzParametr("SHIPXZbiorczeEtykiety"), "Tak");
  EXPECT_EQ(CallsOf("KS_PodajWartoscParamPaczek").size(), 1u);
  EXPECT_EQ(server_.logins(), 1);
  EXPECT_TRUE(MessageBoxes().empty());
}

}  // namespace
}  // namespace paczki::db::testing
