#include "host/SqlConnectionStringBuilder.h"

#include <utility>

namespace paczki::host {

SqlConnectionStringBuilder::SqlConnectionStringBuilder(std::optional<std::string> connectionString)
    : text_(connectionString ? std::move(*connectionString) : std::string()) {}

}  // namespace paczki::host
