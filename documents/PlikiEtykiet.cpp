// Names of label and protocol files and the two ways of writing them.
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "common/text.h"
#include "db/ProcedurySkladowane.h"
#include "documents/PlikiEtykiet.h"
#include "host/Komunikaty.h"
#include "host/Utils.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/trace.h"
#include "printing/FileFolderTools.h"

namespace paczki::documents {

bool JestEtykieta(const std::optional<Bytes>& etykieta) {
  return etykieta && !etykieta->empty();
}

bool JestFormatemPdf(const std::string& formatEtykiety) {
  // No locale's lower-case mapping yields "p", "d" or "f" from anything but their ASCII
  // capitals, so the ASCII mapping decides this test as any locale would.
  return text::EqualsIgnoreCaseAscii(std::string_view(formatEtykiety).substr(0, 3), "pdf");
}

std::string PodajFormatPliku(const std::string& formatEtykiety) {
  return JestFormatemPdf(formatEtykiety) ? ".pdf" : ".zpl";
}

NazwyPliku NazwyEtykiety(const std::string& folder, const std::string& nazwaKontrahenta,
                         const std::string& nrPaczkiZew, const std::string& nrPaczkiWew,
                         const std::string& formatEtykiety) {
  if (folder.empty()) return platform::OnlyName("");
  const host::Utils utils;
  const std::string e = PodajFormatPliku(formatEtykiety);
  // The numbers come from the database like the name: a separator or a drive in them must not
  // lead the file out of the folder, so they are cleaned the same way. The form of the name
  // follows the texts as given, not what cleaning leaves of them.
  const std::string zew = utils.UsunZnakiSpecjalne(nrPaczkiZew);
  const std::string wew = utils.UsunZnakiSpecjalne(nrPaczkiWew);
  if (nazwaKontrahenta.empty()) {
    const std::string n = nrPaczkiZew.empty() ? "Nr wewn " + wew + e : zew + "nr wewn " + wew + e;
    return [folder, n](unsigned k) {
      return platform::JoinPath(folder, k == 0 ? n : std::to_string(k) + " - " + n);
    };
  }
  // The contractor's name is free text, the one part of a name that may give way: where the whole
  // would pass the most a file name may take, the name loses its end, so that the label is still
  // saved. The counter, the dashes, the number and the extension stay whole; where they pass the
  // limit alone nothing is cut, and the write fails in the system's words.
  const std::string kontrahent = utils.UsunZnakiSpecjalne(nazwaKontrahenta);
  const std::string reszta = " - " + zew + e;
  return [folder, kontrahent, reszta](unsigned k) {
    const std::string licznik = k == 0 ? "" : std::to_string(k) + " - ";
    const std::size_t stale = licznik.size() + reszta.size();
    const std::string_view nazwa = stale < platform::kNameBytes
                                       ? platform::Utf8Prefix(kontrahent, platform::kNameBytes - stale)
                                       : kontrahent;
    std::string n = licznik;
    n += nazwa;
    n += reszta;
    return platform::JoinPath(folder, n);
  };
}

NazwyPliku NazwyEtykietyZbiorczejDoPobrania(const std::string& folderEtykiet,
                                            const std::string& formatEtykiety,
                                            const platform::LocalTime& dzis) {
  // A date format with "/" (06/30/23) would name folders that do not exist, and the label would
  // not be saved: either separator becomes "-".
  std::string d = platform::ShortDate(dzis);
  for (char& c : d) {
    if (c == '\\' || c == '/') c = '-';
  }
  const std::string b = folderEtykiet + "\\etykieta_zbiorcza-" + d;
  const std::string e = PodajFormatPliku(formatEtykiety);
  return [b, e](unsigned k) { return k == 0 ? b + e : b + " (" + std::to_string(k) + ")" + e; };
}

NazwyPliku NazwyEtykietyZbiorczejDoDruku(const std::string& folderTymczasowy,
                                         const std::string& formatEtykiety, const platform::LocalTime& dzis) {
  const host::Utils utils;
  // The format text becomes the extension as the database gave it; cleaned, so that it cannot
  // name another folder.
  const std::string format = utils.UsunZnakiSpecjalne(formatEtykiety);
  const std::string b = folderTymczasowy + "\\etykieta_zbiorcza-" + DzisiejszaData(dzis) + " [";
  // Each name is tested as the path itself: cleaning the whole path (its separators and drive gone)
  // named a file that never exists, so two calls sharing the folder took the same name.
  return [b, format](unsigned k) { return b + std::to_string(k) + "]." + format; };
}

std::string UstalNazwePliku(const std::string& folder, const std::string& nazwaKontrahenta,
                            const std::string& nrPaczkiZew, const std::string& nrPaczkiWew,
                            const std::string& formatEtykiety) {
  return platform::FirstFreeName(
      NazwyEtykiety(folder, nazwaKontrahenta, nrPaczkiZew, nrPaczkiWew, formatEtykiety));
}

std::string NazwaProtokoluOdbioru(const std::string& folderEtykiet, const platform::LocalTime& dzis) {
  const host::Utils utils;
  const std::string name = "Protokół - " + utils.UsunZnakiSpecjalne(platform::ShortDate(dzis)) + ".pdf";
  return folderEtykiet.empty() ? name : platform::JoinPath(folderEtykiet, name);
}

std::string UtworzFolderTymczasowyEtykiet(const std::string& idUzytkownika,
                                          const std::string& folderNadrzedny) {
  const std::string nadrzedny = folderNadrzedny.empty() ? "" : folderNadrzedny + "\\";
  return printing::FileFolderTools::TryToCreateTmpFolder(nadrzedny + platform::NewGuid() + "\\" +
                                                         idUzytkownika);
}

std::string DzisiejszaData(const platform::LocalTime& dzis) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", dzis.year, dzis.month, dzis.day);
  return buf;
}

bool ZapiszPlikEtykiety2(const std::string& nazwaPliku, const Bytes& plik) {
  try {
    platform::WriteWholeFile(nazwaPliku, plik);
    return true;
  } catch (...) {
    PACZKI_TRACE(Error, "file not saved, the caller is told false only: ",
                 platform::trace::Reason(std::current_exception()));
    return false;
  }
}

std::optional<std::string> ZapiszPlikEtykiety2(const NazwyPliku& nazwy, const Bytes& plik) {
  try {
    return platform::WriteNewFile(nazwy, plik);
  } catch (...) {
    PACZKI_TRACE(Error, "label file not saved, the caller is told nothing: ",
                 platform::trace::Reason(std::current_exception()));
    return std::nullopt;
  }
}

std::string ZapiszPlikEtykietyV3(const NazwyPliku& nazwy, const Bytes& plik) {
  try {
    return platform::WriteNewFile(nazwy, plik);
  } catch (const platform::FileError& e) {
    std::throw_with_nested(std::runtime_error("Błąd zapisywania danych do pliku " + e.Path()));
  } catch (...) {
    std::throw_with_nested(std::runtime_error("Błąd zapisywania danych do pliku " + nazwy(0)));
  }
}

std::string SprawdzDostepnoscFolderu(host::Komunikaty& kom, db::ProcedurySkladowane& proc,
                                     const std::string& folderPdf) {
  if (!folderPdf.empty() && platform::FolderExists(folderPdf)) return folderPdf;
  const std::string wybrany = kom.WybierzFolder(folderPdf).value_or("");
  if (!wybrany.empty()) proc.ZapiszParametrUzytkownikaDovo("PdfKatalog", wybrany);
  return wybrany;
}

}  // namespace paczki::documents
