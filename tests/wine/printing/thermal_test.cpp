// Thermal label printing in the DLL's core under Wine: the gateway through Wine's odbc32 to a fresh
// TDS stand-in per test, held by the native paczki-tds-fixture (tests/support/db/db_fixture.h), the
// jobs through Wine's winspool to a private CUPS server (its out/ folder in PACZKI_CUPS_OUT,
// reached through drive Z:). The cases are the native build's (tests/support/thermal_cases.h).
#include <windows.h>

#include <memory>

#include "tests/support/db/db_fixture.h"
#include "tests/support/thermal_cases.h"

namespace paczki::testing_support {
namespace {

std::string Env(const char* name) {
  char buffer[1024];
  const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

class Thermal : public ThermalCases {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Env("PACZKI_CUPS_OUT").empty()) << "run through with_cups.sh";
    ThermalCases::SetUp();
  }
  std::string ConnectionString() override { return server_->connection_string(); }
  std::vector<tds_standin::ReceivedCall> ServerCalls() override { return server_->calls(); }
  std::filesystem::path QueueFolder(const std::string& queue) override {
    return Utf8Path("Z:" + Env("PACZKI_CUPS_OUT") + "/" + queue);
  }

  std::unique_ptr<db::testing::StandIn> server_ = db::testing::StartStandIn();
};

PACZKI_THERMAL_CASES(Thermal)

}  // namespace
}  // namespace paczki::testing_support
