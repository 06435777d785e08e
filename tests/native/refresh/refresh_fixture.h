#pragma once
// A TDS test server and two ShipX stand-ins (production and sandbox, reached through
// PACZKI_SHIPX_URL and PACZKI_SHIPX_SANDBOX_URL) for each test, with the scripted desktop emptied.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/scripted/script.h"
#include "shipx_standin/server.h"
#include "tds_standin/server.h"
#include "tests/native/documents/scratch.h"

namespace paczki::points::testing {

using testing_support::ScopedEnv;

// The real first page of the service, the seed of every generated page.
inline const std::string& RealPage() {
  static const std::string page =
      shipx_standin::ReadFile(shipx_standin::DataDir() + "/points-pl-page1-per500.json");
  return page;
}

class RefreshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::scripted::Reset();
    server_.clear_calls();
  }

  // Two SHIPX rows that a refresh that fails must leave as they are.
  void SeedPreviousShipX() {
    server_.exec_sql(
        "INSERT INTO AUK_PACZKOMATY (KOD_PUNKTU, ULICA, MIEJSCOWOSC, KOD_OPERATORA) VALUES "
        "('STARY1', 'Stara 1', 'Łódź', 'SHIPX'), ('STARY2', 'Stara 2', 'Gdańsk', 'SHIPX')");
  }

  std::vector<tds_standin::SqlRow> Points(const std::string& kod) {
    return server_.exec_sql(
        "SELECT KOD_PUNKTU, ULICA, MIEJSCOWOSC FROM AUK_PACZKOMATY WHERE KOD_OPERATORA = ? ORDER BY "
        "ID_PACZKOMATU",
        {kod});
  }
  std::int64_t CountOf(const std::string& kod) {
    return std::stoll(server_.exec_sql("SELECT count(*) FROM AUK_PACZKOMATY WHERE KOD_OPERATORA = ?", {kod})
                          .at(0)
                          .at(0)
                          .value());
  }

  std::vector<host::scripted::Event> MessageBoxes() {
    std::vector<host::scripted::Event> out;
    for (const auto& e : host::scripted::Events())
      if (e.kind == host::scripted::EventKind::MessageBox) out.push_back(e);
    return out;
  }

  std::vector<int> PagesAsked(const shipx_standin::Server& s) {
    std::vector<int> pages;
    for (const auto& r : s.requests()) pages.push_back(r.page.value_or(-1));
    return pages;
  }

  std::vector<tds_standin::ReceivedCall> Bulks() {
    std::vector<tds_standin::ReceivedCall> out;
    for (const auto& c : server_.calls())
      if (c.kind == "bulk") out.push_back(c);
    return out;
  }

  tds_standin::TestServer server_;
  shipx_standin::Server shipx_;
  shipx_standin::Server sandbox_;
  ScopedEnv productionUrl_{"PACZKI_SHIPX_URL", shipx_.base_url()};
  ScopedEnv sandboxUrl_{"PACZKI_SHIPX_SANDBOX_URL", sandbox_.base_url()};
};

}  // namespace paczki::points::testing
