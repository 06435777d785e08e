#pragma once
// The host's ANSI code page: the texts of the exported functions arrive and leave in it.
// Windows: the system's ANSI code page (CP_ACP). POSIX: the code page named by the environment
// variable PACZKI_ANSI_CODEPAGE (an iconv name), Windows-1250 by default.
#include <string>
#include <string_view>

namespace paczki::platform {

std::string AnsiToUtf8(std::string_view ansi);
// A character that the code page lacks becomes its best-fit or default substitute.
std::string Utf8ToAnsi(std::string_view utf8);

}  // namespace paczki::platform
