#pragma once
#include <string>

namespace paczki_host {

// The terminal speaks UTF-8 on Linux; a Windows console program already gets ANSI arguments
// and prints UTF-8 itself, since msvcrt's own conversion stops at the first Polish letter.
std::string TerminalToAnsi(const std::string& s);
std::string AnsiToTerminal(const std::string& s);

}  // namespace paczki_host
