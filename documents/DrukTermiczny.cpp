// Placeholder until thermal printing lands: ZPL labels cannot be printed yet.
#include "documents/DrukTermiczny.h"

#include <stdexcept>

namespace paczki::documents {

std::string SprawdzDrukarkeTermicznaIDrukuj(const std::vector<std::string>&, const host::AppContext&) {
  throw std::runtime_error("Druk termiczny nie jest jeszcze dostępny.");
}

}  // namespace paczki::documents
