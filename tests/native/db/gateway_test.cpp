#include <gtest/gtest.h>

#include "db_fixture.h"

namespace paczki::db::testing {
namespace {

TEST_F(GatewayTest, Smoke) {
  server_.set_label(5, Bytes{1, 2, 3}, "pdf");
  std::optional<Bytes> paczka;
  // Starts as something else, so the format check passes only if the call wrote it.
  std::string format = "old";
  gateway_->PobierzEtykiete(5, paczka, format);
  for (auto& c : server_.calls()) {
    std::cerr << c.kind << " | " << c.procedure << " | " << c.statement << "\n";
    for (auto& p : c.params)
      std::cerr << "   " << p.name << " " << p.declared_type << " " << p.output << " "
                << p.value.value_or("<NULL>") << "\n";
  }
  ASSERT_TRUE(paczka);
  EXPECT_EQ(*paczka, (Bytes{1, 2, 3}));
  EXPECT_EQ(format, "pdf");
}

}  // namespace
}  // namespace paczki::db::testing
