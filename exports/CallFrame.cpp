#include "exports/CallFrame.h"

#include <exception>

#include "exports/NumericArgument.h"
#include "platform/codepage.h"
#include "platform/result.h"

namespace paczki::exports {

char* RunExport(
    std::initializer_list<const char*> ansiArgs,
    const std::function<std::string(const std::vector<std::optional<std::string>>&)>& entry) noexcept {
  std::string result;
  try {
    std::vector<std::optional<std::string>> args;
    args.reserve(ansiArgs.size());
    for (const char* a : ansiArgs) {
      if (a)
        args.emplace_back(platform::AnsiToUtf8(a));
      else
        args.emplace_back(std::nullopt);
    }
    result = entry(args);
  } catch (const ArgumentError& e) {
    result = e.what();
  } catch (const std::exception& e) {
    result = std::string("Wystąpił błąd:\r\n") + e.what();
  } catch (...) {
    result = "Wystąpił błąd:\r\nNieznany błąd.";
  }
  try {
    return platform::AllocateResult(platform::Utf8ToAnsi(result));
  } catch (...) {
    return platform::AllocateResult("");
  }
}

}  // namespace paczki::exports
