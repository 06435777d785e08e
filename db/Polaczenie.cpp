#include "db/Polaczenie.h"

#include "db/Sterownik.h"

namespace paczki::db {

std::unique_ptr<odbc::Connection> Polacz(const host::SqlConnectionStringBuilder& builder, bool bulkCopy) {
  const std::string text = TekstPolaczeniaOdbc(builder, SterownikSystemu());
  return std::make_unique<odbc::Connection>(text,
                                            odbc::Connection::Options{builder.ConnectTimeout(), bulkCopy});
}

std::int32_t DomyslnyCzasPolecenia(const host::SqlConnectionStringBuilder& builder) {
  return builder.CommandTimeout().value_or(30);
}

}  // namespace paczki::db
