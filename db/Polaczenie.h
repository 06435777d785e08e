#pragma once
// Opening a connection from the host's connection string, for the gateway and the bulk load.
#include <cstdint>
#include <memory>
#include <optional>

#include "db/Odbc.h"
#include "host/SqlConnectionStringBuilder.h"

namespace paczki::db {

// Gateway commands may run for four hours.
inline constexpr std::int32_t kCzasPolecenia = 14400;
// The delete of an operator's points.
inline constexpr std::int32_t kCzasUsunieciaPunktow = 1200;

// Renders the connection string for the system's driver (Sterownik.h) and connects, with the
// builder's Connect Timeout as the login time-out. Throws odbc::Error or std::runtime_error.
std::unique_ptr<odbc::Connection> Polacz(const host::SqlConnectionStringBuilder& builder,
                                         bool bulkCopy = false);

// The SQL client's default command time-out: the connection string's Command Timeout, else 30 s.
std::int32_t DomyslnyCzasPolecenia(const host::SqlConnectionStringBuilder& builder);

}  // namespace paczki::db
