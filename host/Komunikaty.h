#pragma once
// The host's questions, information box and folder chooser.
#include <optional>
#include <string>

#include "host/AppContext.h"

namespace paczki::host {

class Komunikaty {
 public:
  explicit Komunikaty(const AppContext& context) : context_(context) {}

  // A yes/no question; true for yes.
  bool Pytanie(const std::string& tekst);
  void Informacja(const std::string& tekst);
  // The chosen folder; nothing or "" when the user cancelled. `folderStartowy`, the folder stored
  // so far (it may be gone since), is where the choosing starts.
  std::optional<std::string> WybierzFolder(const std::string& folderStartowy = {});

 private:
  // The host's dialogs are shown for this call's context; the library's own backends read nothing of it.
  [[maybe_unused]] const AppContext& context_;
};

}  // namespace paczki::host
