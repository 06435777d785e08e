#pragma once
// The connections of one call. The call reads its connection string once, chooses its driver once
// and renders the string for that driver once; every connection of the call (the gateway's
// operations, the bulk load, the operator list's read, thermal printing's settings) opens with
// them and carries the driver it was opened through.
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

// One open connection and the driver it was opened through.
class Polaczenie {
 public:
  Polaczenie(std::unique_ptr<odbc::Connection> polaczenie, Sterownik::Rodzaj rodzaj)
      : polaczenie_(std::move(polaczenie)), rodzaj_(rodzaj) {}
  odbc::Connection& operator*() const { return *polaczenie_; }
  odbc::Connection* operator->() const { return polaczenie_.get(); }
  Sterownik::Rodzaj RodzajSterownika() const { return rodzaj_; }

 private:
  std::unique_ptr<odbc::Connection> polaczenie_;
  Sterownik::Rodzaj rodzaj_;
};

// Connects through `sterownik` with the builder's Connect Timeout as the login time-out. Throws
// odbc::Error or std::runtime_error, whose text never holds the connection string's password,
// whatever form the string had (the driver manager quotes parts of the string it could not use).
Polaczenie Polacz(const host::SqlConnectionStringBuilder& builder, const Sterownik& sterownik,
                  bool bulkCopy = false);

class PolaczeniaWywolania {
 public:
  using Wybor = std::function<Sterownik()>;
  // `wybor` chooses the driver for a host string in SqlClient's form; a string that names Driver=
  // or DSN= opens through the driver it names.
  explicit PolaczeniaWywolania(host::SqlConnectionStringBuilder builder, Wybor wybor = SterownikSystemu);
  explicit PolaczeniaWywolania(const std::string& connectionString)
      : PolaczeniaWywolania(host::SqlConnectionStringBuilder(connectionString)) {}

  Polaczenie Polacz(bool bulkCopy = false);
  // The driver of the call, chosen now if no connection chose it yet. A failed choice (no driver
  // installed) is tried again at the next use.
  const Sterownik& Wybrany();
  const host::SqlConnectionStringBuilder& Builder() const { return builder_; }
  // The SQL client's default command time-out: the connection string's Command Timeout, else 30 s.
  std::int32_t DomyslnyCzasPolecenia() const { return builder_.CommandTimeout().value_or(30); }

 private:
  host::SqlConnectionStringBuilder builder_;
  Wybor wybor_;
  std::optional<Sterownik> wybrany_;
  std::optional<std::string> tekst_;  // rendered for wybrany_
};

}  // namespace paczki::db
