/*
 * Lends out and takes back the database connections of one call. Polacz first asks WezWolne for a
 * kept connection of the wanted kind and otherwise logs in with a text rendered on first need and
 * reused by later logins. The Polaczenie it returns passes its connection to Oddaj when destroyed,
 * and Oddaj either keeps it for the next operation or lets it close. The set's members change
 * without a lock, so operations on one set must not overlap across threads.
 */
#include "db/Polaczenie.h"

#include <new>
#include <stdexcept>

#include "db/TekstPolaczenia.h"
#include "platform/trace.h"

namespace paczki::db {
namespace {

namespace trace = platform::trace;

// What a login line says of the connection: server, database and user, never a password.
std::string OpisLogowania(const host::SqlConnectionStringBuilder& b, bool bulkCopy) {
  // A host's ODBC string may itself carry a password, so it goes through TekstPolaczeniaDoSladu
  // instead of being joined in raw.
  std::string opis =
      b.IsOdbcConnectionString()
          ? "the host's ODBC string " + TekstPolaczeniaDoSladu(b.ConnectionString())
          : trace::Text("server ", trace::Quoted{b.DataSource()}, ", database ",
                        trace::Quoted{b.InitialCatalog()},
                        b.IntegratedSecurity() ? std::string(", Windows login")
                                               : trace::Text(", user ", trace::Quoted{b.UserID()}));
  if (bulkCopy) opis += ", for bulk copy";
  return opis;
}

// The work of `laczenie` with the password left out of whatever it throws.
template <typename Laczenie>
auto BezHaslaWBledach(const host::SqlConnectionStringBuilder& connectionBuilder, Laczenie&& laczenie) {
  try {
    return laczenie();
  } catch (const odbc::Error& e) {
    // Rebuilt as the same type, so callers can still read the SQLSTATE, native error and call
    // name.
    throw odbc::Error(BezHasla(e.what(), connectionBuilder), e.SqlState(), e.NativeError(), e.Call());
  } catch (const std::bad_alloc&) {
    // Has to precede the std::exception handler, which would turn it into a std::runtime_error and
    // build new strings while memory is short.
    throw;
  } catch (const std::exception& e) {
    throw std::runtime_error(BezHasla(e.what(), connectionBuilder));
  }
}

std::unique_ptr<odbc::Connection> Otworz(const host::SqlConnectionStringBuilder& connectionBuilder,
                                         const std::string& tekst, bool bulkCopy) {
  return BezHaslaWBledach(connectionBuilder, [&] {
    return std::make_unique<odbc::Connection>(
        tekst, odbc::Connection::Options{connectionBuilder.ConnectTimeout(), bulkCopy});
  });
}

}  // namespace

// The move leaves the source's pointer null, so its destructor hands nothing back and the
// connection returns to the set once.
Polaczenie::Polaczenie(Polaczenie&& inne) noexcept
    : polaczenie_(std::move(inne.polaczenie_)),
      rodzaj_(inne.rodzaj_),
      bulkCopy_(inne.bulkCopy_),
      zestaw_(inne.zestaw_) {}

Polaczenie::~Polaczenie() {
  if (polaczenie_ && zestaw_) zestaw_->Oddaj(std::move(polaczenie_), rodzaj_, bulkCopy_);
}

PolaczeniaWywolania::PolaczeniaWywolania(host::SqlConnectionStringBuilder connectionBuilder, Wybor wybor)
    : ConnectionBuilder_(std::move(connectionBuilder)), wybor_(std::move(wybor)) {}

PolaczeniaWywolania::~PolaczeniaWywolania() {
  Zamknij();
}

void PolaczeniaWywolania::Zamknij() noexcept {
  wolne_.clear();
}

// FreeTDS is only a starting value for the kind: WezWolne sets it on a hit, and the branches after
// a login set it otherwise.
Polaczenie PolaczeniaWywolania::Polacz(bool bulkCopy) & {
  Sterownik::Rodzaj rodzaj = Sterownik::Rodzaj::FreeTDS;
  if (std::unique_ptr<odbc::Connection> zachowane = WezWolne(bulkCopy, rodzaj))
    return Polaczenie(std::move(zachowane), rodzaj, bulkCopy, this);
  // The host's own ODBC text goes as it stands, to whatever driver the driver manager makes of it;
  // a text in the SQL client's form is rendered for the driver the call chooses (a failed choice,
  // no driver installed, is tried again at the next operation).
  if (!tekst_) {
    // If rendering throws after a successful choice, wybrany_ stays set and the next operation
    // repeats only the rendering.
    if (!ConnectionBuilder_.IsOdbcConnectionString() && !wybrany_) wybrany_ = wybor_();
    tekst_ = BezHaslaWBledach(ConnectionBuilder_, [&] {
      return TekstPolaczeniaOdbc(ConnectionBuilder_, wybrany_.value_or(Sterownik{}));
    });
  }
  const trace::Stopwatch watch;
  std::unique_ptr<odbc::Connection> nowe;
  try {
    nowe = Otworz(ConnectionBuilder_, *tekst_, bulkCopy);
  } catch (...) {
    PACZKI_TRACE(Error, "login to ", OpisLogowania(ConnectionBuilder_, bulkCopy), " failed after ", watch,
                 ": ", odbc::ReasonForTrace(std::current_exception()));
    throw;
  }
  // An empty wybrany_ here means the host's own ODBC text was used, so the kind must be learnt
  // from the loaded driver's file.
  if (wybrany_) {
    rodzaj = wybrany_->rodzaj;
    PACZKI_TRACE(Info, "login to ", OpisLogowania(ConnectionBuilder_, bulkCopy), " through ",
                 trace::Quoted{wybrany_->nazwa}, " took ", watch);
  } else {
    // A failure here leaves Polacz, and the connection just opened closes with `nowe`.
    const std::string plik = BezHaslaWBledach(ConnectionBuilder_, [&] { return nowe->DriverFile(); });
    rodzaj = RodzajPlikuSterownika(plik);
    PACZKI_TRACE(Info, "login to ", OpisLogowania(ConnectionBuilder_, bulkCopy), " took ", watch,
                 "; the driver manager loaded ", trace::Quoted{plik}, ", taken for ",
                 rodzaj == Sterownik::Rodzaj::Microsoft ? "one of Microsoft's drivers" : "FreeTDS");
  }
  return Polaczenie(std::move(nowe), rodzaj, bulkCopy, this);
}

std::unique_ptr<odbc::Connection> PolaczeniaWywolania::WezWolne(bool bulkCopy,
                                                                Sterownik::Rodzaj& rodzaj) noexcept {
  while (!wolne_.empty()) {
    auto it = wolne_.end();
    // No break, so the last match wins, the one given back most recently: with bulkCopy flags
    // false, true, false, a request for false takes the third.
    for (auto k = wolne_.begin(); k != wolne_.end(); ++k)
      if (k->bulkCopy == bulkCopy) it = k;
    if (it == wolne_.end()) return nullptr;
    // Taken out of the list before any check, so each `continue` closes it and the loop ends once
    // entries run out.
    Wolne w = std::move(*it);
    wolne_.erase(it);
    if (w.polaczenie->Dead()) {
      PACZKI_TRACE(Warning, "a kept connection the driver holds for lost is closed and replaced");
      continue;
    }
    // After 700 ms idle the connection is probed; at exactly 500 ms it is not.
    if (Zegar::now() - w.odpowiedzialo > kCzasBezSprawdzenia) {
      try {
        w.polaczenie->Probe(ConnectionBuilder_.ConnectTimeout());
      } catch (...) {
        // Closed here; nothing of the operation was sent on it.
        PACZKI_TRACE(Warning, "a kept connection did not answer the probe and is closed and replaced: ",
                     odbc::ReasonForTrace(std::current_exception()));
        continue;
      }
    }
    rodzaj = w.rodzaj;
    // The explicit move is needed because a member of a local is not moved implicitly, and a
    // unique_ptr cannot be copied.
    return std::move(w.polaczenie);
  }
  return nullptr;
}

// Called from a destructor, so no failure may leave it; any return before the push_back closes the
// connection with the parameter.
void PolaczeniaWywolania::Oddaj(std::unique_ptr<odbc::Connection> polaczenie, Sterownik::Rodzaj rodzaj,
                                bool bulkCopy) noexcept {
  if (!ConnectionBuilder_.Pooling()) return;  // closed now
  try {
    // Runs before Dead() is asked, so a loss noticed while ending the work also keeps the
    // connection out of the list.
    polaczenie->EndLeftWork(ConnectionBuilder_.ConnectTimeout());
    if (polaczenie->Dead()) {
      PACZKI_TRACE(Warning, "a connection the driver holds for lost is closed");
      return;
    }
    wolne_.push_back({std::move(polaczenie), rodzaj, bulkCopy, Zegar::now()});
  } catch (...) {  // closed: the server ends what the session held
    PACZKI_TRACE(
        Warning,
        "what an operation left open on its connection could not be ended, so the connection is closed: ",
        odbc::ReasonForTrace(std::current_exception()));
  }
}

}  // namespace paczki::db
