#include "db/Polaczenie.h"

#include <new>
#include <stdexcept>

#include "db/TekstPolaczenia.h"

namespace paczki::db {
namespace {

// The work of `connect` with the password left out of whatever it throws.
template <typename Connect>
auto BezHaslaWBledach(const host::SqlConnectionStringBuilder& builder, Connect&& connect) {
  try {
    return connect();
  } catch (const odbc::Error& e) {
    throw odbc::Error(BezHasla(e.what(), builder), e.SqlState(), e.NativeError(), e.Call());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    throw std::runtime_error(BezHasla(e.what(), builder));
  }
}

std::unique_ptr<odbc::Connection> Otworz(const host::SqlConnectionStringBuilder& builder,
                                         const std::string& tekst, bool bulkCopy) {
  return BezHaslaWBledach(builder, [&] {
    return std::make_unique<odbc::Connection>(tekst,
                                              odbc::Connection::Options{builder.ConnectTimeout(), bulkCopy});
  });
}

}  // namespace

Polaczenie::Polaczenie(Polaczenie&& other) noexcept
    : polaczenie_(std::move(other.polaczenie_)),
      rodzaj_(other.rodzaj_),
      bulkCopy_(other.bulkCopy_),
      zestaw_(other.zestaw_) {}

Polaczenie::~Polaczenie() {
  if (polaczenie_ && zestaw_) zestaw_->Oddaj(std::move(polaczenie_), rodzaj_, bulkCopy_);
}

PolaczeniaWywolania::PolaczeniaWywolania(host::SqlConnectionStringBuilder builder, Wybor wybor)
    : builder_(std::move(builder)), wybor_(std::move(wybor)) {}

PolaczeniaWywolania::~PolaczeniaWywolania() {
  Zamknij();
}

void PolaczeniaWywolania::Zamknij() noexcept {
  wolne_.clear();
}

Polaczenie PolaczeniaWywolania::Polacz(bool bulkCopy) & {
  Sterownik::Rodzaj rodzaj = Sterownik::Rodzaj::FreeTDS;
  if (std::unique_ptr<odbc::Connection> kept = WezWolne(bulkCopy, rodzaj))
    return Polaczenie(std::move(kept), rodzaj, bulkCopy, this);
  // The host's own ODBC text goes as it stands, to whatever driver the driver manager makes of it;
  // a text in the SQL client's form is rendered for the driver the call chooses (a failed choice,
  // no driver installed, is tried again at the next operation).
  if (!tekst_) {
    if (builder_.IsOdbcConnectionString()) {
      tekst_ = BezHaslaWBledach(builder_, [&] { return TekstPolaczeniaOdbc(builder_, Sterownik{}); });
    } else {
      if (!wybrany_) wybrany_ = wybor_();
      tekst_ = BezHaslaWBledach(builder_, [&] { return TekstPolaczeniaOdbc(builder_, *wybrany_); });
    }
  }
  std::unique_ptr<odbc::Connection> nowe = Otworz(builder_, *tekst_, bulkCopy);
  rodzaj = wybrany_ ? wybrany_->rodzaj
                    : RodzajPlikuSterownika(BezHaslaWBledach(builder_, [&] { return nowe->DriverFile(); }));
  return Polaczenie(std::move(nowe), rodzaj, bulkCopy, this);
}

std::unique_ptr<odbc::Connection> PolaczeniaWywolania::WezWolne(bool bulkCopy,
                                                                Sterownik::Rodzaj& rodzaj) noexcept {
  while (!wolne_.empty()) {
    auto it = wolne_.end();
    for (auto k = wolne_.begin(); k != wolne_.end(); ++k)
      if (k->bulkCopy == bulkCopy) it = k;
    if (it == wolne_.end()) return nullptr;
    Wolne w = std::move(*it);
    wolne_.erase(it);
    if (w.polaczenie->Dead()) continue;
    if (Zegar::now() - w.odpowiedzialo > kCzasBezSprawdzenia) {
      try {
        w.polaczenie->Probe(builder_.ConnectTimeout());
      } catch (...) {
        continue;  // closed here; nothing of the operation was sent on it
      }
    }
    rodzaj = w.rodzaj;
    return std::move(w.polaczenie);
  }
  return nullptr;
}

void PolaczeniaWywolania::Oddaj(std::unique_ptr<odbc::Connection> polaczenie, Sterownik::Rodzaj rodzaj,
                                bool bulkCopy) noexcept {
  if (!builder_.Pooling()) return;  // closed now
  try {
    polaczenie->EndLeftWork(builder_.ConnectTimeout());
    if (polaczenie->Dead()) return;
    wolne_.push_back({std::move(polaczenie), rodzaj, bulkCopy, Zegar::now()});
  } catch (...) {  // closed: the server ends what the session held
  }
}

}  // namespace paczki::db
