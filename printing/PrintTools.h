#pragma once
// Printer discovery: is the printer a user configured installed on this computer, so that a stale
// name is reported in words instead of failing in the spooler.
#include <optional>
#include <string>
#include <vector>

namespace paczki::printing {

class PrintTools {
 public:
  PrintTools() = delete;

  // The names of the local printers and the user's printer connections, in the spooler's order,
  // asked anew at every call. When the spooler cannot list them the user is shown
  // "Błąd podczas pobierania listy drukarek:\r\n" and the reason (caption "Błąd", error icon), and
  // the list is empty; nothing is thrown.
  static std::vector<std::string> ListaDostepnychDrukarek();

  // True when the list of this moment holds `_printerName` exactly: byte for byte, letter case
  // significant, no trimming, no normalisation. A missing name is no printer. A failed listing
  // shows its box (once per check) and answers false.
  static bool SprawdzDostepnoscDrukarki(const std::optional<std::string>& _printerName);
};

}  // namespace paczki::printing
