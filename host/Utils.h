#pragma once
// Small utilities of the host's common library.
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "platform/files.h"

namespace paczki::host {

class Utils {
 public:
  // The text without the characters a Windows file name may not hold (< > : " / \ | ? *) and
  // without control characters.
  std::string UsunZnakiSpecjalne(std::string_view tekst) const;

  // Writes `plik` as a new file under the first of `nazwyPliku` that is free, never over another
  // file (platform::WriteNewFile), the extension of `format` added to a name without one; on true
  // `sciezka` is the path of the written file. False when the first name is empty (no label folder).
  bool ZapiszPlikEtykietyTemp(const platform::FileNames& nazwyPliku, const Bytes& plik,
                              const std::string& format, std::string& sciezka) const;

  // Lets the user choose an installed printer; nothing when none was chosen.
  std::optional<std::string> WybierzDrukarke() const;
};

}  // namespace paczki::host
