#pragma once
// The shared database suites (gateway_test.cpp, bulk_load_test.cpp, connections_test.cpp) are written once
// against this fixture and run in both builds: natively against tds_standin::TestServer in process with the
// scripted desktop, under Wine against the same stand-in held by a native program
// (fixture_server.cpp) with the real MessageBoxW answered by a hook. Each test gets a fresh server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/ProcedurySkladowane.h"
#include "host/AppContext.h"
#include "tds_standin/server.h"
#include "tests/support/db/stand_in_wire.h"

namespace paczki::db::testing {

inline constexpr std::int32_t kIdFirmy = 7, kIdUzytkownika = 42, kIdObiektu = 3, kKodUzycia = 5;

// A plain system message box as the user saw it; each was closed with OK.
struct Box {
  std::string text;
  std::string caption;
  bool errorIcon = false;
};

// The stand-in server and the desktop of one test. The server's members are those of
// tds_standin::TestServer; each build implements Call() and the message boxes once.
class StandIn {
 public:
  virtual ~StandIn() = default;

  // One request to the server's TestServer, by the member's name.
  virtual wire::Rows Call(const std::string& method, std::vector<tds_standin::SqlArg> args) = 0;
  // The message boxes shown since the start or the last ForgetMessageBoxes().
  virtual std::vector<Box> MessageBoxes() = 0;
  virtual void ForgetMessageBoxes() = 0;

  std::uint16_t port() { return static_cast<std::uint16_t>(std::stoi(*Call("port", {}).at(0).at(0))); }
  std::string connection_string() { return *Call("connection_string", {}).at(0).at(0); }
  std::vector<tds_standin::SqlRow> exec_sql(const std::string& sql,
                                            std::vector<tds_standin::SqlArg> args = {}) {
    args.insert(args.begin(), sql);
    return Call("exec_sql", std::move(args));
  }
  void set_label(int id, std::optional<Bytes> label, std::optional<std::string> format) {
    Call("set_label", {std::int64_t{id}, Opt(label), Opt(format)});
  }
  void set_protocol(int idUzytkownika, int idObiektu, std::optional<Bytes> protocol) {
    Call("set_protocol", {std::int64_t{idUzytkownika}, std::int64_t{idObiektu}, Opt(protocol)});
  }
  void add_parcel(int id, const std::string& kodOperatora, const std::string& kontrahent = "",
                  const std::string& nrPaczki = "", int idWyslane = 0, const std::string& dataNadania = "") {
    Call("add_parcel",
         {std::int64_t{id}, kodOperatora, kontrahent, nrPaczki, std::int64_t{idWyslane}, dataNadania});
  }
  void select_parcel(int idUzytkownika, int id) {
    Call("select_parcel", {std::int64_t{idUzytkownika}, std::int64_t{id}});
  }
  void set_company_parameter(int idFirmy, const std::string& kod, const std::string& wartosc) {
    Call("set_company_parameter", {std::int64_t{idFirmy}, kod, wartosc});
  }
  void set_report_printer(int idUzytkownika, int idRaportu, std::optional<std::string> drukarka) {
    Call("set_report_printer", {std::int64_t{idUzytkownika}, std::int64_t{idRaportu}, Opt(drukarka)});
  }
  void set_operator(const std::string& kodOperatora, std::optional<int> trybTestowy) {
    Call("set_operator", {kodOperatora, trybTestowy ? tds_standin::SqlArg(std::int64_t{*trybTestowy})
                                                    : tds_standin::SqlArg(nullptr)});
  }
  void set_apaczka_points(const std::string& kodOperatora, std::optional<std::string> punkty) {
    Call("set_apaczka_points", {kodOperatora, Opt(punkty)});
  }
  void set_user_setting(int idUzytkownika, const std::string& kod, const std::string& wartosc, int idFirmy) {
    Call("set_user_setting", {std::int64_t{idUzytkownika}, kod, wartosc, std::int64_t{idFirmy}});
  }

  void fail(const std::string& target, int number, const std::string& text) {
    Call("fail", {target, std::int64_t{number}, text});
  }
  void fail_bulk_rows(const std::string& table, int number, const std::string& text) {
    Call("fail_bulk_rows", {table, std::int64_t{number}, text});
  }
  void null_outputs(const std::string& procedure) { Call("null_outputs", {procedure}); }
  void delay(const std::string& target, std::chrono::milliseconds howLong) {
    Call("delay", {target, std::int64_t{howLong.count()}});
  }
  void drop_connection(const std::string& target, tds_standin::DropPoint point) {
    Call("drop_connection",
         {target, std::string(point == tds_standin::DropPoint::MidBulk ? "MidBulk" : "BeforeAnswer")});
  }
  void leave_transaction_open(const std::string& procedure) { Call("leave_transaction_open", {procedure}); }
  void clear_faults() { Call("clear_faults", {}); }
  std::vector<tds_standin::ReceivedCall> calls() { return wire::RowsToCalls(Call("calls", {})); }
  void clear_calls() { Call("clear_calls", {}); }
  std::int64_t logins() { return std::stoll(*Call("logins", {}).at(0).at(0)); }
  std::int64_t open_sessions() { return std::stoll(*Call("open_sessions", {}).at(0).at(0)); }
  std::int64_t open_transactions() { return std::stoll(*Call("open_transactions", {}).at(0).at(0)); }
  void restart() { Call("restart", {}); }

 private:
  template <typename T>
  static tds_standin::SqlArg Opt(const std::optional<T>& v) {
    return v ? tds_standin::SqlArg(*v) : tds_standin::SqlArg(nullptr);
  }
};

// A fresh stand-in and desktop for one test; one definition per build.
std::unique_ptr<StandIn> StartStandIn();

// A gateway over a fresh stand-in for each test.
class GatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = std::make_unique<host::AppContext>(server_.connection_string(), 11, 0, kIdFirmy,
                                                  kIdUzytkownika, kIdObiektu, kKodUzycia);
    gateway_ = std::make_unique<ProcedurySkladowane>(*context_);
    server_.clear_calls();
  }

  // A gateway whose server cannot be reached: a port that nothing listens on.
  ProcedurySkladowane& Unreachable() {
    unreachableContext_ = std::make_unique<host::AppContext>(
        "Data Source=127.0.0.1,1;Initial Catalog=Paczki;User ID=paczki;Password=Test-haslo-1;Connect "
        "Timeout=5",
        11, 0, kIdFirmy, kIdUzytkownika, kIdObiektu, kKodUzycia);
    unreachable_ = std::make_unique<ProcedurySkladowane>(*unreachableContext_);
    return *unreachable_;
  }

  // The calls of one procedure or statement piece that reached the server.
  std::vector<tds_standin::ReceivedCall> CallsOf(const std::string& what) {
    std::vector<tds_standin::ReceivedCall> out;
    for (const auto& c : server_.calls())
      if (c.procedure == what || c.statement.find(what) != std::string::npos) out.push_back(c);
    return out;
  }

  std::vector<Box> MessageBoxes() { return server_.MessageBoxes(); }

  std::unique_ptr<StandIn> standIn_ = StartStandIn();
  StandIn& server_ = *standIn_;
  std::unique_ptr<host::AppContext> context_;
  std::unique_ptr<ProcedurySkladowane> gateway_;
  std::unique_ptr<host::AppContext> unreachableContext_;
  std::unique_ptr<ProcedurySkladowane> unreachable_;
};

}  // namespace paczki::db::testing
