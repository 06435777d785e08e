#pragma once
// A gateway over a fresh stand-in server for each test, with the scripted desktop emptied.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/ProcedurySkladowane.h"
#include "host/AppContext.h"
#include "host/scripted/script.h"
#include "tds_standin/server.h"

namespace paczki::db::testing {

inline constexpr std::int32_t kFirma = 7, kUzytkownik = 42, kObiekt = 3, kUzycie = 5;

class GatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::scripted::Reset();
    context_ = std::make_unique<host::AppContext>(server_.connection_string(), 11, 0, kFirma, kUzytkownik,
                                                  kObiekt, kUzycie);
    gateway_ = std::make_unique<ProcedurySkladowane>(*context_);
    server_.clear_calls();
  }

  // A gateway whose server cannot be reached: a port that nothing listens on.
  ProcedurySkladowane& Unreachable() {
    unreachableContext_ = std::make_unique<host::AppContext>(
        "Data Source=127.0.0.1,1;Initial Catalog=Paczki;User ID=paczki;Password=Test-haslo-1;Connect "
        "Timeout=5",
        11, 0, kFirma, kUzytkownik, kObiekt, kUzycie);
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

  std::vector<host::scripted::Event> MessageBoxes() {
    std::vector<host::scripted::Event> out;
    for (const auto& e : host::scripted::Events())
      if (e.kind == host::scripted::EventKind::MessageBox) out.push_back(e);
    return out;
  }

  tds_standin::TestServer server_;
  std::unique_ptr<host::AppContext> context_;
  std::unique_ptr<ProcedurySkladowane> gateway_;
  std::unique_ptr<host::AppContext> unreachableContext_;
  std::unique_ptr<ProcedurySkladowane> unreachable_;
};

}  // namespace paczki::db::testing
