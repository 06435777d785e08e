#include "platform/normalization.h"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <stdexcept>
#include <string>

namespace paczki::platform {
namespace {

[[noreturn]] void Fail(UErrorCode status) {
  throw std::runtime_error(std::string("Nie można znormalizować tekstu (") + u_errorName(status) + ")");
}

// ICU's two calls: the first answers the length, the second fills a buffer of that length.
// `call(buffer, capacity, status)` returns the length of the whole result.
template <typename Text, typename Call>
Text Sized(Call call) {
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = call(nullptr, 0, status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) Fail(status);
  Text out(static_cast<std::size_t>(n) + 1, typename Text::value_type{});
  status = U_ZERO_ERROR;
  const int32_t written = call(out.data(), n + 1, status);
  if (U_FAILURE(status)) Fail(status);
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace

std::string NormalizeNfc(std::string_view utf8) {
  if (utf8.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  // The instance belongs to ICU and is never released.
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) Fail(status);
  const auto in = Sized<std::u16string>([&](UChar* buffer, int32_t capacity, UErrorCode& s) {
    int32_t n = 0;
    u_strFromUTF8(buffer, capacity, &n, utf8.data(), static_cast<int32_t>(utf8.size()), &s);
    return n;
  });
  const auto out = Sized<std::u16string>([&](UChar* buffer, int32_t capacity, UErrorCode& s) {
    return unorm2_normalize(nfc, in.data(), static_cast<int32_t>(in.size()), buffer, capacity, &s);
  });
  return Sized<std::string>([&](char* buffer, int32_t capacity, UErrorCode& s) {
    int32_t n = 0;
    u_strToUTF8(buffer, capacity, &n, out.data(), static_cast<int32_t>(out.size()), &s);
    return n;
  });
}

}  // namespace paczki::platform
