#pragma once
// The host context of one exported call: the connection string and the host's identifiers.
#include <cstdint>
#include <optional>
#include <string>

#include "host/SqlConnectionStringBuilder.h"

namespace paczki::host {

class AppContext {
 public:
  // Built by the label and protocol exports; `zero` is the constant 0 the host passes.
  AppContext(std::optional<std::string> connectionString, std::int32_t prgKod, std::int32_t zero,
             std::int32_t idFirmy, std::int32_t idUzytkownika, std::int32_t idObiektu,
             std::int32_t kodUzycia);
  // Built by the point synchronisation export.
  AppContext(std::optional<std::string> connectionString, std::int32_t idFirmy);

  const SqlConnectionStringBuilder& ConnectionBuilder() const { return ConnectionBuilder_; }
  std::int32_t PrgKod() const { return prgKod_; }
  std::int32_t IdFirmy() const { return idFirmy_; }
  std::int32_t IdUzytkownika() const { return idUzytkownika_; }
  std::int32_t IdObiektu() const { return idObiektu_; }
  std::int32_t KodUzycia() const { return kodUzycia_; }

 private:
  SqlConnectionStringBuilder ConnectionBuilder_;
  std::int32_t prgKod_ = 0;
  std::int32_t idFirmy_ = 0;
  std::int32_t idUzytkownika_ = 0;
  std::int32_t idObiektu_ = 0;
  std::int32_t kodUzycia_ = 0;
};

}  // namespace paczki::host
