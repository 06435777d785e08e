#pragma once
// Allocation of the texts that the exported functions hand to the host. Windows: the COM task
// allocator, freed by the host with CoTaskMemFree. POSIX: malloc, freed by the caller with free.
#include <string_view>

namespace paczki::platform {

// A NUL-terminated copy of `bytes`; never null (an allocation failure ends the process, as the
// host could not be told anything in that case anyway).
char* AllocateResult(std::string_view bytes) noexcept;
void FreeResult(char* p) noexcept;

}  // namespace paczki::platform
