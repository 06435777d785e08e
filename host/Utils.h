#pragma once
// Small utilities of the host's common library.
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace paczki::host {

class Utils {
 public:
  // The text without the characters a Windows file name may not hold (< > : " / \ | ? *) and
  // without control characters.
  std::string UsunZnakiSpecjalne(std::string_view tekst) const;

  // Writes `plik` to `nazwaPliku`; on true `sciezka` is the path of the written file.
  bool ZapiszPlikEtykietyTemp(const std::string& nazwaPliku, const Bytes& plik, const std::string& format,
                              std::string& sciezka) const;

  // Lets the user choose an installed printer; nothing when none was chosen.
  std::optional<std::string> WybierzDrukarke() const;
};

}  // namespace paczki::host
