#pragma once
// The connections of one call. The call reads its connection string once, chooses its driver once
// and renders the string for that driver once; every connection of the call (the gateway's
// operations, the bulk load, the operator list's read, thermal printing's settings) opens with
// them and carries the driver it was opened through. The call owns them: an operation takes a
// connection and gives it back when it ends, the next operation of the call takes the same one,
// and the call closes every connection it opened when it ends (docs/architecture.md, "Connections").
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/Odbc.h"
#include "db/Sterownik.h"
#include "host/SqlConnectionStringBuilder.h"

namespace paczki::db {

// Gateway commands may run for four hours.
inline constexpr std::int32_t kCzasPolecenia = 14400;
// The delete of an operator's points.
inline constexpr std::int32_t kCzasUsunieciaPunktow = 1200;
// A kept connection that last answered longer ago than this is asked whether the server still holds
// it before an operation takes it (one round trip); one that answered since is taken on what the
// driver knows of it, as connection pools commonly do within such a window.
inline constexpr std::chrono::milliseconds kCzasBezSprawdzenia{500};

class PolaczeniaWywolania;

// One operation's connection and the driver it was opened through; it goes back to its call's set
// when it goes.
class Polaczenie {
 public:
  Polaczenie(Polaczenie&& other) noexcept;
  Polaczenie& operator=(Polaczenie&&) = delete;
  ~Polaczenie();

  odbc::Connection& operator*() const { return *polaczenie_; }
  odbc::Connection* operator->() const { return polaczenie_.get(); }
  Sterownik::Rodzaj RodzajSterownika() const { return rodzaj_; }

 private:
  friend class PolaczeniaWywolania;
  Polaczenie(std::unique_ptr<odbc::Connection> polaczenie, Sterownik::Rodzaj rodzaj, bool bulkCopy,
             PolaczeniaWywolania* zestaw)
      : polaczenie_(std::move(polaczenie)), rodzaj_(rodzaj), bulkCopy_(bulkCopy), zestaw_(zestaw) {}

  std::unique_ptr<odbc::Connection> polaczenie_;
  Sterownik::Rodzaj rodzaj_;
  bool bulkCopy_;
  PolaczeniaWywolania* zestaw_;
};

// The connections of one call. It must outlive every connection it hands out.
//  - The first operation that needs a connection opens one; each later operation of the call takes
//    the same one back. What an operation left open ends when it gives the connection back: its
//    own transaction rolled back, then autocommit on, and kEndLeftTransaction after whatever may
//    have left a transaction open (Connection::EndLeftWork); a connection that cannot be made so
//    is closed instead.
//  - A kept connection that the driver holds for lost, or that no longer answers the probe after
//    kCzasBezSprawdzenia, is closed and a new one opened before the operation sends anything, so
//    no statement of an operation goes out twice.
//  - Bulk-copy connections (the attribute is set before connecting) are kept apart from the others.
//  - The host's "Pooling=False": every operation opens its own connection and closes it when done.
//  - Every connection still kept closes when the set goes (the end of the call), or at Zamknij().
class PolaczeniaWywolania {
 public:
  using Wybor = std::function<Sterownik()>;
  // `wybor` chooses the driver for a host string in SqlClient's form; a string that names Driver=,
  // DSN= or FileDSN= goes to the driver manager as it stands, and each connection takes the kind of
  // the driver the driver manager loaded for it.
  explicit PolaczeniaWywolania(host::SqlConnectionStringBuilder builder, Wybor wybor = SterownikSystemu);
  explicit PolaczeniaWywolania(const std::string& connectionString)
      : PolaczeniaWywolania(host::SqlConnectionStringBuilder(connectionString)) {}
  ~PolaczeniaWywolania();
  PolaczeniaWywolania(const PolaczeniaWywolania&) = delete;
  PolaczeniaWywolania& operator=(const PolaczeniaWywolania&) = delete;

  // A connection for one operation (see above), with the builder's Connect Timeout as the login
  // time-out. Throws odbc::Error or std::runtime_error, whose text never holds the connection
  // string's password, whatever form the string had (the driver manager quotes parts of the string
  // it could not use).
  Polaczenie Polacz(bool bulkCopy = false) &;
  // Closes the connections kept for later operations: the end of a call, for an owner that
  // outlives it (the operator list between two fills).
  void Zamknij() noexcept;
  // The SQL client's default command time-out: the connection string's Command Timeout, else 30 s.
  std::int32_t DomyslnyCzasPolecenia() const { return ConnectionBuilder_.CommandTimeout().value_or(30); }

 private:
  friend class Polaczenie;
  using Zegar = std::chrono::steady_clock;
  struct Wolne {
    std::unique_ptr<odbc::Connection> polaczenie;
    Sterownik::Rodzaj rodzaj;
    bool bulkCopy;
    Zegar::time_point odpowiedzialo;  // when it last answered
  };

  // A kept connection of the kind that still serves; nothing when there is none.
  std::unique_ptr<odbc::Connection> WezWolne(bool bulkCopy, Sterownik::Rodzaj& rodzaj) noexcept;
  // Where a connection goes back when its operation ends.
  void Oddaj(std::unique_ptr<odbc::Connection> polaczenie, Sterownik::Rodzaj rodzaj, bool bulkCopy) noexcept;

  host::SqlConnectionStringBuilder ConnectionBuilder_;
  Wybor wybor_;
  std::optional<Sterownik> wybrany_;
  std::optional<std::string> tekst_;  // rendered for wybrany_, or the host's own ODBC text
  std::vector<Wolne> wolne_;
};

}  // namespace paczki::db
