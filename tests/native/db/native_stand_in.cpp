// The shared suites' stand-in in the native build: the TDS stand-in in process, and the scripted
// desktop, whose record holds the message boxes.
#include <memory>

#include "host/scripted/script.h"
#include "stand_in_dispatch.h"
#include "tests/support/db/db_fixture.h"

namespace paczki::db::testing {
namespace {

class InProcess final : public StandIn {
 public:
  InProcess() { host::scripted::Reset(); }

  wire::Rows Call(const std::string& method, std::vector<tds_standin::SqlArg> args) override {
    return Dispatch(server_, {method, std::move(args)});
  }
  std::vector<Box> MessageBoxes() override {
    std::vector<Box> out;
    for (const auto& e : host::scripted::Events())
      if (e.kind == host::scripted::EventKind::MessageBox) out.push_back({e.text, e.caption, e.number == 1});
    return out;
  }
  void ForgetMessageBoxes() override { host::scripted::Reset(); }

 private:
  tds_standin::TestServer server_;
};

}  // namespace

std::unique_ptr<StandIn> StartStandIn() {
  return std::make_unique<InProcess>();
}

}  // namespace paczki::db::testing
