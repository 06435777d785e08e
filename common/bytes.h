#pragma once
#include <cstdint>
#include <vector>

namespace paczki {

// Label and protocol documents as the database gives them.
using Bytes = std::vector<std::uint8_t>;

}  // namespace paczki
