#include "host/Utils.h"

#include "common/text.h"
#include "platform/files.h"
#include "platform/trace.h"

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
std::string RozszerzenieFormatu(const Utils& utils, const std::string& format) {
  if (!format.empty() && format.front() == '.') {
    std::string rozszerzenie(1, '.');
    rozszerzenie += utils.UsunZnakiSpecjalne(std::string_view(format).substr(1));
    return rozszerzenie;
  }
  return text::EqualsIgnoreCaseAscii(std::string_view(format).substr(0, 3), "pdf") ? ".pdf" : ".zpl";
}

bool MaRozszerzenie(const std::string& sciezka) {
  const auto sep = sciezka.find_last_of("\\/");
  const auto dot = sciezka.rfind('.');
  return dot != std::string::npos && (sep == std::string::npos || dot > sep);
}

}  // namespace

bool Utils::ZapiszPlikEtykietyTemp(const platform::FileNames& nazwyPliku, const Bytes& plik,
                                   const std::string& format, std::string& sciezka) const {
  const std::string rozszerzenie = RozszerzenieFormatu(*this, format);
  const auto nazwa = [&](unsigned proba) {
    const std::string n = nazwyPliku(proba);
    return n.empty() || MaRozszerzenie(n) ? n : n + rozszerzenie;
  };
  if (nazwa(0).empty()) return false;
  try {
    sciezka = platform::WriteNewFile(nazwa, plik);
  } catch (...) {
    PACZKI_TRACE(Error, "label file not saved, the caller is told false only: ",
                 platform::trace::Reason(std::current_exception()));
    return false;
  }
  return true;
}

}  // namespace paczki::host
