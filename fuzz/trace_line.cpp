// A trace line of any text, and the secret-free forms of URLs and headers.
//
// Invariants: a line is one line of well-formed UTF-8 (no control character, no line or paragraph
// separator) after its fixed prefix, and bounded; a token planted in a URL's query, fragment or user
// information, or after an Authorization header's scheme, never survives.
#include <string>

#include "common/text.h"
#include "fuzz/fuzz_input.h"
#include "platform/trace.h"
#include "platform/trace_backend.h"

namespace {

using namespace paczki;
using fuzz::Check;
namespace trace = platform::trace;

constexpr const char* kToken = "QZ7TOKEN";

void CheckLine(const std::string& text) {
  const trace::Stamp stamp{2025, 1, 2, 3, 4, 5, 6, 7, 8};
  const std::string line = trace::FormatLine(stamp, trace::Level::Debug, text);
  const std::string prefix = "2025-01-02 03:04:05.006 [7:8] DEBUG ";
  Check(line.starts_with(prefix), "prefix: " + line);
  Check(line.size() <= prefix.size() + 4 * trace::kTextBound + 32, "a line out of bound");
  Check(text::Utf16ToUtf8(text::Utf8ToUtf16(line)) == line, "not UTF-8: " + line);
  for (const char c : line) {
    const auto b = static_cast<unsigned char>(c);
    Check(b >= 0x20 && b != 0x7F, "a control character: " + line);
  }
  Check(line.find("\xE2\x80\xA8") == std::string::npos && line.find("\xE2\x80\xA9") == std::string::npos,
        "a line separator: " + line);
  for (std::size_t i = 0; i + 1 < line.size(); ++i)
    Check(!(line[i] == '\xC2' && static_cast<unsigned char>(line[i + 1]) < 0xA0), "a C1 control: " + line);
}

void CheckUrl(const std::string& url) {
  if (url.find(kToken) != std::string::npos) return;
  const std::string query =
      url + (url.find_first_of("?#") == std::string::npos ? "?" : "&") + "token=" + kToken;
  const std::string shown = trace::UrlWithoutSecrets(query);
  Check(shown.find(kToken) == std::string::npos, "a token in the query: " + shown);
  if (url.find("://") == std::string::npos) {
    const std::string user = "https://user:" + std::string(kToken) + "@" + url;
    const std::string withUser = trace::UrlWithoutSecrets(user);
    Check(withUser.find(kToken) == std::string::npos, "a token as the user's password: " + withUser);
  }
  const std::string header = trace::HeaderWithoutSecrets("Authorization", "Bearer " + url + kToken);
  Check(header.find(kToken) == std::string::npos, "a token in Authorization: " + header);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  CheckLine(input);
  CheckUrl(input);
  return 0;
}
