/*
 * Arguments pass through unchanged here; only the library's ANSI result is converted, to UTF-8.
 */
#include "platform/codepage.h"
#include "terminal.h"

namespace paczki_host {

std::string TerminalToAnsi(const std::string& s) {
  return s;
}
std::string AnsiToTerminal(const std::string& s) {
  return paczki::platform::AnsiToUtf8(s);
}

void EchoPipedAnswers() {}

}  // namespace paczki_host
