#pragma once
// The calling thread's identity, for what belongs to the thread that made it (the operator point
// list): a number that no other thread running at the same time has.
#include <cstdint>

namespace paczki::platform {

std::uint64_t CurrentThreadId() noexcept;

}  // namespace paczki::platform
