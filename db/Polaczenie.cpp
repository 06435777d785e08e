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

// A pool holds at most the few connections a call had open at once; each dropped one that comes back
// is discarded by the driver manager, so a live or a new connection follows within these.
constexpr int kZerwanychZPuli = 8;

Polaczenie Otworz(const host::SqlConnectionStringBuilder& builder, const std::string& tekst,
                  Sterownik::Rodzaj rodzaj, bool bulkCopy) {
  return BezHaslaWBledach(builder, [&] {
    const odbc::Connection::Options options{builder.ConnectTimeout(), bulkCopy, builder.Pooling()};
    for (int zerwane = 0;; ++zerwane) {
      try {
        return Polaczenie(std::make_unique<odbc::Connection>(tekst, options), rodzaj);
      } catch (const odbc::PolaczenieZerwane&) {
        if (zerwane + 1 == kZerwanychZPuli) throw;
      }
    }
  });
}

}  // namespace

Polaczenie Polacz(const host::SqlConnectionStringBuilder& builder, const Sterownik& sterownik,
                  bool bulkCopy) {
  const std::string tekst =
      BezHaslaWBledach(builder, [&] { return TekstPolaczeniaOdbc(builder, sterownik); });
  return Otworz(builder, tekst, sterownik.rodzaj, bulkCopy);
}

PolaczeniaWywolania::PolaczeniaWywolania(host::SqlConnectionStringBuilder builder, Wybor wybor)
    : builder_(std::move(builder)), wybor_(std::move(wybor)) {}

const Sterownik& PolaczeniaWywolania::Wybrany() {
  if (!wybrany_) wybrany_ = builder_.IsOdbcConnectionString() ? SterownikTekstuOdbc(builder_) : wybor_();
  return *wybrany_;
}

Polaczenie PolaczeniaWywolania::Polacz(bool bulkCopy) {
  const Sterownik& sterownik = Wybrany();
  if (!tekst_) tekst_ = BezHaslaWBledach(builder_, [&] { return TekstPolaczeniaOdbc(builder_, sterownik); });
  return Otworz(builder_, *tekst_, sterownik.rodzaj, bulkCopy);
}

}  // namespace paczki::db
