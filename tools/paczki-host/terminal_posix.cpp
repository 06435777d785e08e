#include <unistd.h>

#include <iostream>
#include <streambuf>

#include "platform/codepage.h"
#include "terminal.h"

namespace paczki_host {
namespace {

// Hands out the characters of `in` one at a time, writing each to `echo` as it goes.
class EchoingInput : public std::streambuf {
 public:
  EchoingInput(std::streambuf* in, std::ostream& echo) : input_(in), echo_(echo) {}

 protected:
  int_type underflow() override {
    const int_type c = input_->sbumpc();
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      // A last answer without its line break still ends its line.
      if (current_ != 0 && current_ != '\n') echo_.put('\n').flush();
      current_ = '\n';
      return c;
    }
    current_ = traits_type::to_char_type(c);
    echo_.put(current_);
    if (current_ == '\n') echo_.flush();
    setg(&current_, &current_, &current_ + 1);
    return c;
  }

 private:
  std::streambuf* input_;
  std::ostream& echo_;
  char current_ = 0;
};

}  // namespace

std::string TerminalToAnsi(const std::string& s) {
  return paczki::platform::Utf8ToAnsi(s);
}
std::string AnsiToTerminal(const std::string& s) {
  return paczki::platform::AnsiToUtf8(s);
}

void EchoPipedAnswers() {
  if (isatty(STDIN_FILENO)) return;
  // The library shares this program's std::cin (one C++ runtime in the process).
  static EchoingInput input(std::cin.rdbuf(), std::cout);
  std::cin.rdbuf(&input);
}

}  // namespace paczki_host
