// Thermal label printing natively: the gateway over unixODBC + FreeTDS against the TDS stand-in,
// the jobs through libcups to a private CUPS server. The cases are shared with the Wine build
// (tests/support/thermal_cases.h).
#include <memory>

#include "tds_standin/server.h"
#include "tests/support/cups_server.h"
#include "tests/support/thermal_cases.h"

namespace paczki::testing_support {
namespace {

class Thermal : public ThermalCases {
 protected:
  static void SetUpTestSuite() {
    cups_ = std::make_unique<CupsServer>(std::vector<std::string>{kZpl, kPolishQueue},
                                         CupsServer::Options{{kRefusingQueue}, kLimit});
  }
  static void TearDownTestSuite() { cups_.reset(); }

  std::string ConnectionString() override { return server_.connection_string(); }
  std::filesystem::path QueueFolder(const std::string& queue) override { return cups_->QueueFolder(queue); }

  std::vector<tds_standin::ReceivedCall> ServerCalls() override { return server_.calls(); }

  static inline std::unique_ptr<CupsServer> cups_;
  tds_standin::TestServer server_;
};

PACZKI_THERMAL_CASES(Thermal)

}  // namespace
}  // namespace paczki::testing_support
