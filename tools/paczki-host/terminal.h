#pragma once
#include <string>

namespace paczki_host {

// The terminal speaks UTF-8 on Linux; a Windows console program already gets ANSI arguments
// and prints UTF-8 itself, since msvcrt's own conversion stops at the first Polish letter.
std::string TerminalToAnsi(const std::string& s);
std::string AnsiToTerminal(const std::string& s);

// The native library asks its questions on standard input. When that is no terminal (an answer
// piped in, as scripts do), nothing echoes the answer: each character the library reads is then
// written to standard output as it is taken, so a transcript shows "[t/n] t" and a line break
// where a terminal would. Nothing to do on Windows, where the DLL asks in windows.
void EchoPipedAnswers();

}  // namespace paczki_host
