#include "host/Utils.h"

namespace paczki::host {

std::string Utils::UsunZnakiSpecjalne(std::string_view tekst) const {
  std::string out;
  out.reserve(tekst.size());
  for (char c : tekst) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) continue;
    switch (c) {
      case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
        continue;
      default:
        out += c;
    }
  }
  return out;
}

bool Utils::ZapiszPlikEtykietyTemp(const std::string&, const Bytes&, const std::string&, std::string&) const {
  return false;
}

}  // namespace paczki::host
