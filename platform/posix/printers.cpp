#include "platform/printers.h"

#include <cups/cups.h>

#include <stdexcept>
#include <string>

#include "platform/handle.h"

namespace paczki::platform {
namespace {

// The destinations of one cupsGetDests2 call: the array and its length go together to
// cupsFreeDests.
struct DestsTraits {
  struct type {
    int count = 0;
    cups_dest_t* dests = nullptr;
    bool operator==(const type&) const = default;
  };
  static type Invalid() noexcept { return {}; }
  static void Close(type d) noexcept { cupsFreeDests(d.count, d.dests); }
};
using UniqueDests = Unique<DestsTraits>;

}  // namespace

std::vector<std::string> InstalledPrinters() {
  cups_dest_t* list = nullptr;
  // cupsGetDests2 answers 0 both for "no printers" and for "no server"; only the last error tells
  // them apart.
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &list);
  const UniqueDests dests({count, list});
  std::vector<std::string> names;
  if (count == 0) {
    const ipp_status_t status = cupsLastError();
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE && status != IPP_STATUS_ERROR_NOT_FOUND) {
      // With no server libcups reports the errno of its failed socket, which alone says little.
      const char* message = cupsLastErrorString();
      std::string text = status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE ? "Serwer wydruku jest niedostępny"
                                                                        : "Serwer wydruku zgłosił błąd";
      text += std::string(" (") + ippErrorString(status) + ")";
      if (message && *message) text += std::string(": ") + message;
      throw std::runtime_error(text);
    }
    return names;
  }
  names.reserve(static_cast<std::size_t>(count));
  // Instances (printer/instance) are option sets of one queue, not printers of their own.
  for (int i = 0; i < count; ++i) {
    if (!list[i].instance) names.emplace_back(list[i].name);
  }
  return names;
}

std::string DefaultPrinter() {
  cups_dest_t* list = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &list);
  const UniqueDests dests({count, list});
  const cups_dest_t* d = cupsGetDest(nullptr, nullptr, count, list);
  return d ? d->name : "";
}

}  // namespace paczki::platform
