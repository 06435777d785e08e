// The connections of one call, in both builds, under the driver manager's default configuration: a
// call logs in once for each kind of connection it needs, hands each later operation the same
// connection made what a new one is, and closes what it opened when it ends, on every path out.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "db/Odbc.h"
#include "db/Polaczenie.h"
#include "db_fixture.h"
#include "exports/ExportedFunc.h"
#include "points/ListaPunktOperatora.h"
#include "points/ZaladunekPunktow.h"

namespace paczki::db::testing {
namespace {

points::WierszPunktu Punkt(const char* kod) {
  points::WierszPunktu w;
  w.ID_PACZKOMATU = 1;
  w.KOD_PUNKTU = kod;
  w.ULICA = "Ulica";
  w.KOD_OPERATORA = "SHIPX";
  return w;
}

// The server hears of a client's disconnect a moment after the client returns from it.
bool NoSessionOpen(StandIn& server) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (server.open_sessions() > 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::vector<std::string> TransactionRequests(const std::vector<tds_standin::ReceivedCall>& calls) {
  std::vector<std::string> out;
  for (const auto& c : calls)
    if (c.kind == "transaction") out.push_back(c.statement);
  return out;
}

// One login for each kind of connection the call needs (the bulk load's connection is opened for
// bulk copy before it connects, so it is a kind of its own); the call's end closes both, also when
// it ends by an exception; the next call logs in again, as nothing lasts from one call to the next.
TEST_F(GatewayTest, TheOperationsOfOneCallLogInOnceForEachKindAndTheCallsEndClosesThem) {
  server_.add_parcel(1, "SHIPX");
  server_.select_parcel(kIdUzytkownika, 1);
  try {
    ProcedurySkladowane call(*context_);
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(call.SprawdzIleZaznaczonych(), 1);
      EXPECT_EQ(points::ZaladujPunktyOperatora(call.Polaczenia(), "SHIPX",
                                               points::TabelaPunktow({Punkt("A"), Punkt("B")}))
                    .zaladowane,
                2);
    }
    EXPECT_EQ(server_.logins(), 2);
    EXPECT_EQ(server_.open_sessions(), 2);
    throw std::runtime_error("the call fails half-way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(NoSessionOpen(server_));
  EXPECT_EQ(gateway_->SprawdzIleZaznaczonych(), 1);
  EXPECT_EQ(server_.logins(), 3);
}

// Through an export's workflow: the protocol download reads the label folder, fetches the protocol
// and saves it on one login, and leaves nothing open when it returns, also when the connection drops
// in the middle of it.
TEST_F(GatewayTest, AnExportsCallLeavesNoConnectionOpenWhenItReturns) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("paczki-connections-" + std::to_string(kIdUzytkownika));
  std::filesystem::create_directories(folder);
  server_.set_user_setting(kIdUzytkownika, "PdfKatalog", folder.string(), kIdFirmy);
  server_.set_protocol(kIdUzytkownika, kIdObiektu, Bytes{'%', 'P', 'D', 'F'});
  const auto download = [&] {
    return exports::ExportedFunc::PaczkiPobierzProtokolOdbioru(
        server_.connection_string(), std::to_string(kIdFirmy), std::to_string(kIdUzytkownika),
        std::to_string(kIdObiektu), "1", std::to_string(kKodUzycia));
  };
  EXPECT_EQ(download(), "");
  EXPECT_EQ(server_.logins(), 1);
  EXPECT_TRUE(NoSessionOpen(server_));

  server_.drop_connection("AUK_PobierzProtokolOdbioru", tds_standin::DropPoint::BeforeAnswer);
  EXPECT_NE(download(), "");
  EXPECT_EQ(server_.logins(), 2);
  EXPECT_EQ(CallsOf("AP_Func_PobierzParamKonf").size(), 2u);  // the step before the drop ran
  EXPECT_TRUE(NoSessionOpen(server_));
  std::filesystem::remove_all(folder);
}

// A procedure that returns with a transaction open has what it did rolled back when its operation
// ends, not at the next use of the connection nor at the call's end: the server holds no
// transaction while the call goes on, nothing of it is committed, and the next operation runs on the
// same connection outside any transaction. Both ways a procedure leaves one: returning with it
// (SQL Server answers error 266, the rest of the batch runs), and failing inside it (the batch ends
// there).
TEST_F(GatewayTest, AProcedureThatLeavesATransactionOpenDoesNotLeakIntoTheNextOperation) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failing inside it" : "returning with it");
    server_.set_user_setting(kIdUzytkownika, "PdfKatalog", "C:\\stary", kIdFirmy);
    server_.leave_transaction_open("RM_ZapiszParamKonf");
    if (fails) server_.fail("RM_ZapiszParamKonf", 50000, "Błąd procedury");
    gateway_->ZapiszParametrUzytkownikaDovo("PdfKatalog", "C:\\nowy");
    EXPECT_EQ(server_.open_sessions(), 1);
    EXPECT_EQ(server_.open_transactions(), 0);
    server_.clear_faults();
    EXPECT_EQ(gateway_->PodajParametrUzytkownikaDovo("PdfKatalog"), "C:\\stary");
    EXPECT_EQ(server_.logins(), 1);
    EXPECT_EQ(TransactionRequests(server_.calls()), std::vector<std::string>{});
  }
}

// A transaction of the connection's own that its user left open (autocommit off, work done) is
// rolled back while autocommit is still off, and only then is autocommit turned on: Microsoft's
// drivers commit what is open at that switch. FreeTDS rolls back at the switch by itself, so the
// order shows in the requests: the rollback of the connection (which with FreeTDS begins the next
// transaction at once) comes before the switch's own.
TEST_F(GatewayTest, WorkLeftInTheConnectionsOwnTransactionIsRolledBackBeforeAutocommitIsTurnedOn) {
  ASSERT_EQ(
      points::ZaladujPunktyOperatora(gateway_->Polaczenia(), "SHIPX", points::TabelaPunktow({Punkt("A")}))
          .zaladowane,
      1);
  server_.clear_calls();
  {
    const Polaczenie c = gateway_->Polaczenia().Polacz(/*bulkCopy=*/true);
    c->SetAutocommit(false);
    odbc::Statement st(*c, 30);
    st.Execute("delete from auk_paczkomaty where kod_operatora = @kod_operatora",
               {odbc::Param::VarChar("@kod_operatora", 30, "SHIPX")});
    st.Drain();
  }
  EXPECT_EQ(TransactionRequests(server_.calls()),
            (std::vector<std::string>{"begin", "rollback", "begin", "rollback"}));
  EXPECT_EQ(server_.open_transactions(), 0);
  EXPECT_EQ(server_.exec_sql("SELECT count(*) FROM AUK_PACZKOMATY WHERE KOD_OPERATORA = 'SHIPX'").at(0).at(0),
            "1");
  const Polaczenie again = gateway_->Polaczenia().Polacz(/*bulkCopy=*/true);
  EXPECT_TRUE(again->Autocommit());
  EXPECT_EQ(server_.logins(), 1);
}

// A server restarted between two operations of one call dropped the kept connection: the second
// operation, once the connection has been idle for longer than the window in which it is taken on
// the driver's word, probes it, opens a new one and sends its statement once. Within the window the
// statement goes out on the dropped connection, reaches no server and fails as on a cut network;
// either way nothing runs twice and the call goes on with a new connection.
TEST_F(GatewayTest, AConnectionTheServerDroppedIsReplacedAndNothingRunsTwice) {
  server_.set_company_parameter(kIdFirmy, "SHIPXZbiorczeEtykiety", "Tak");
  EXPECT_EQ(gateway_->PobierzParametr("SHIPXZbiorczeEtykiety"), "Tak");
  server_.restart();
  std::this_thread::sleep_for(kCzasBezSprawdzenia + std::chrono::milliseconds(100));
  EXPECT_EQ(gateway_->PobierzParametr("SHIPXZbiorczeEtykiety"), "Tak");
  EXPECT_EQ(CallsOf("KS_PodajWartoscParamPaczek").size(), 1u);
  EXPECT_EQ(server_.logins(), 1);
  EXPECT_TRUE(MessageBoxes().empty());

  server_.restart();
  const std::string right = gateway_->PobierzParametr("SHIPXZbiorczeEtykiety");
  const std::size_t received = CallsOf("KS_PodajWartoscParamPaczek").size();
  EXPECT_EQ(received, right == "Tak" ? 1u : 0u);
  EXPECT_EQ(gateway_->PobierzParametr("SHIPXZbiorczeEtykiety"), "Tak");
  EXPECT_EQ(CallsOf("KS_PodajWartoscParamPaczek").size(), received + 1);
}

// "Pooling=False" in the host's string: every operation opens its own connection and closes it.
TEST_F(GatewayTest, PoolingFalseLogsInForEveryOperation) {
  const host::AppContext unpooled(server_.connection_string() + ";Pooling=False", 11, 0, kIdFirmy,
                                  kIdUzytkownika, kIdObiektu, kKodUzycia);
  ProcedurySkladowane call(unpooled);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(call.SprawdzIleZaznaczonych(), 0);
  EXPECT_EQ(points::ZaladujPunktyOperatora(call.Polaczenia(), "SHIPX", points::TabelaPunktow({Punkt("A")}))
                .zaladowane,
            1);
  EXPECT_EQ(server_.logins(), 4);
  EXPECT_TRUE(NoSessionOpen(server_));
}

// The operator point list: each read is one call of the host's, so nothing stays open between two
// reads of a list that lives on.
TEST_F(GatewayTest, EachReadOfTheOperatorListIsACallOfItsOwn) {
  server_.exec_sql("INSERT INTO KONTRAHENT (ID_KONTRAHENTA, NIP, WYROZNIK) VALUES (5, '123', 'RUCH')");
  points::ListaPunktOperatora lista(*context_, points::Enumeratory::OperatorzyPrzesylek::RUCH);
  EXPECT_EQ(lista.Count(), 1u);
  EXPECT_TRUE(NoSessionOpen(server_));
  lista.PobierzListePuntkow(points::Enumeratory::OperatorzyPrzesylek::RUCH);
  EXPECT_EQ(lista.Count(), 2u);
  EXPECT_EQ(server_.logins(), 2);
  EXPECT_TRUE(NoSessionOpen(server_));
}

}  // namespace
}  // namespace paczki::db::testing
