/*
 * Both constructors move the optional connection string into the connection builder and store the
 * numbers as given, without a range check.
 */
#include "host/AppContext.h"

#include <utility>

namespace paczki::host {

// The third number is ignored but holds its place, so callers must still pass it before idFirmy.
AppContext::AppContext(std::optional<std::string> connectionString, std::int32_t prgKod,
                       std::int32_t /*zero*/, std::int32_t idFirmy, std::int32_t idUzytkownika,
                       std::int32_t idObiektu, std::int32_t kodUzycia)
    : ConnectionBuilder_(std::move(connectionString)),
      prgKod_(prgKod),
      idFirmy_(idFirmy),
      idUzytkownika_(idUzytkownika),
      idObiektu_(idObiektu),
      kodUzycia_(kodUzycia) {}

// Sets only idFirmy_; the other numbers get whatever their declarations give them.
AppContext::AppContext(std::optional<std::string> connectionString, std::int32_t idFirmy)
    : ConnectionBuilder_(std::move(connectionString)), idFirmy_(idFirmy) {}

}  // namespace paczki::host
