#include "platform/normalization.h"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <stdexcept>
#include <vector>

namespace paczki::platform {
namespace {

[[noreturn]] void Fail(UErrorCode status) {
  throw std::runtime_error(std::string("Nie można znormalizować tekstu (") + u_errorName(status) + ")");
}

// ICU works in UTF-16: each step is sized by a preflight call first.
std::vector<UChar> ToUtf16(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = 0;
  u_strFromUTF8(nullptr, 0, &n, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) Fail(status);
  std::vector<UChar> out(static_cast<std::size_t>(n) + 1);
  status = U_ZERO_ERROR;
  u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &n, utf8.data(),
                static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) Fail(status);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string ToUtf8(const std::vector<UChar>& utf16) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = 0;
  u_strToUTF8(nullptr, 0, &n, utf16.data(), static_cast<int32_t>(utf16.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) Fail(status);
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &n, utf16.data(),
              static_cast<int32_t>(utf16.size()), &status);
  if (U_FAILURE(status)) Fail(status);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace

std::string NormalizeNfc(std::string_view utf8) {
  if (utf8.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  // The instance belongs to ICU and is never released.
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) Fail(status);
  const std::vector<UChar> in = ToUtf16(utf8);
  int32_t n = unorm2_normalize(nfc, in.data(), static_cast<int32_t>(in.size()), nullptr, 0, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) Fail(status);
  std::vector<UChar> out(static_cast<std::size_t>(n) + 1);
  status = U_ZERO_ERROR;
  n = unorm2_normalize(nfc, in.data(), static_cast<int32_t>(in.size()), out.data(),
                       static_cast<int32_t>(out.size()), &status);
  if (U_FAILURE(status)) Fail(status);
  out.resize(static_cast<std::size_t>(n));
  return ToUtf8(out);
}

}  // namespace paczki::platform
