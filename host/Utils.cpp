#include "host/Utils.h"

#include "common/text.h"
#include "platform/files.h"

namespace paczki::host {

std::string Utils::UsunZnakiSpecjalne(std::string_view tekst) const {
  std::string out;
  out.reserve(tekst.size());
  for (char c : tekst) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) continue;
    switch (c) {
      case '<':
      case '>':
      case ':':
      case '"':
      case '/':
      case '\\':
      case '|':
      case '?':
      case '*':
        continue;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

// The extension a format text stands for: ".zpl" as given but cleaned as a file name is (so that
// "./../x" names no other folder), a bare "pdf…" as ".pdf", any other bare format as a ZPL label,
// as the label workflows read format texts.
std::string ExtensionOf(const Utils& utils, const std::string& format) {
  if (!format.empty() && format.front() == '.') {
    std::string extension(1, '.');
    extension += utils.UsunZnakiSpecjalne(std::string_view(format).substr(1));
    return extension;
  }
  return text::ToLowerAscii(format.substr(0, 3)) == "pdf" ? ".pdf" : ".zpl";
}

bool HasExtension(const std::string& path) {
  const auto sep = path.find_last_of("\\/");
  const auto dot = path.rfind('.');
  return dot != std::string::npos && (sep == std::string::npos || dot > sep);
}

}  // namespace

bool Utils::ZapiszPlikEtykietyTemp(const std::string& nazwaPliku, const Bytes& plik,
                                   const std::string& format, std::string& sciezka) const {
  if (nazwaPliku.empty()) return false;
  const std::string path = HasExtension(nazwaPliku) ? nazwaPliku : nazwaPliku + ExtensionOf(*this, format);
  try {
    platform::WriteWholeFile(path, plik);
  } catch (...) {
    return false;
  }
  sciezka = path;
  return true;
}

}  // namespace paczki::host
