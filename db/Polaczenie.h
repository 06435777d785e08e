#pragma once
// Opening a connection from the host's connection string, for the gateway and the bulk load.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "db/Odbc.h"
#include "db/Sterownik.h"
#include "host/SqlConnectionStringBuilder.h"

namespace paczki::db {

// Gateway commands may run for four hours.
inline constexpr std::int32_t kCzasPolecenia = 14400;
// The delete of an operator's points.
inline constexpr std::int32_t kCzasUsunieciaPunktow = 1200;

// Renders the connection string for the driver (Sterownik.h) and connects, with the builder's
// Connect Timeout as the login time-out. Throws odbc::Error or std::runtime_error, whose text never
// holds the connection string's password, whatever form the string had (the driver manager quotes
// parts of the string it could not use).
std::unique_ptr<odbc::Connection> Polacz(const host::SqlConnectionStringBuilder& builder,
                                         const Sterownik& sterownik, bool bulkCopy = false);

// The same with the system's driver, chosen anew (SterownikSystemu): for a single connection.
std::unique_ptr<odbc::Connection> Polacz(const host::SqlConnectionStringBuilder& builder,
                                         bool bulkCopy = false);

// The connections of one call: the driver is chosen once, at the first connection, and kept for
// the others (choosing asks the driver manager for every installed driver). Keeps a reference to
// the builder, which must outlive it.
class PolaczeniaWywolania {
 public:
  using Wybor = std::function<Sterownik()>;
  explicit PolaczeniaWywolania(const host::SqlConnectionStringBuilder& builder,
                               Wybor wybor = SterownikSystemu)
      : builder_(builder), wybor_(std::move(wybor)) {}

  std::unique_ptr<odbc::Connection> Polacz(bool bulkCopy = false);
  // The driver of the call, chosen now if no connection chose it yet. A failed choice (no driver
  // installed) is tried again at the next use.
  const Sterownik& Wybrany();

 private:
  const host::SqlConnectionStringBuilder& builder_;
  Wybor wybor_;
  std::optional<Sterownik> wybrany_;
};

// The text without the connection string's password: each value the string gives PWD or Password
// under any of the readings (the host's, the driver manager's, the drivers'), and whatever follows
// "PWD=" or "Password=" in the text itself up to the next ";", quote or line end, read "***".
std::string BezHasla(std::string tekst, const host::SqlConnectionStringBuilder& builder);

// The SQL client's default command time-out: the connection string's Command Timeout, else 30 s.
std::int32_t DomyslnyCzasPolecenia(const host::SqlConnectionStringBuilder& builder);

}  // namespace paczki::db
