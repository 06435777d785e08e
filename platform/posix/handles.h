#pragma once
// The POSIX handle kinds of the library, each owned by platform::Unique (platform/handle.h).
// Kinds that need headers of their own (libcups, libcurl) are declared beside the code that uses
// them, each in one line of the same form.
#include <dirent.h>
#include <unistd.h>

#include "platform/handle.h"

namespace paczki::platform::posix {

// close() is not retried on EINTR: the descriptor may already be gone and its number reused.
using UniqueFd = UniqueAny<int, &::close, -1>;
using UniqueDir = UniqueAny<DIR*, &::closedir>;

}  // namespace paczki::platform::posix
