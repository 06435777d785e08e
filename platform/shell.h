#pragma once
#include <string>

namespace paczki::platform {

// Opens a file or folder with the program the system associates with it, without waiting.
// Windows: the shell's open verb. POSIX: xdg-open where it is installed, else nothing is opened.
bool ShellOpen(const std::string& path);

}  // namespace paczki::platform
