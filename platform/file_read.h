#pragma once
// Reading a whole file into memory, for files that go elsewhere as they are (a label to the
// spooler).
#include <cstdint>
#include <string>

#include "common/bytes.h"

namespace paczki::platform {

// The whole content of an existing file, read through one handle that is closed before the call
// returns. Throws SystemError with the system's message, the call and the path when the file is
// missing or cannot be read, or when it is longer than `maxLength` bytes (then "file too large",
// ERROR_FILE_TOO_LARGE / EFBIG). Paths as platform/files.h takes them.
Bytes ReadWholeFile(const std::string& path, std::uint64_t maxLength);

}  // namespace paczki::platform
