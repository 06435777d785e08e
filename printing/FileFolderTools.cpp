/*
 * Picks a working folder under the temporary one, finds old files in it and deletes them. The
 * static methods share no state; each works from its arguments and the file system. A name match
 * and a creation date together choose the files to list, and that list has the form the removal
 * takes. Folder creation and search failures come back as a fallback or an empty list, not as an
 * exception from this code.
 */
#include "printing/FileFolderTools.h"

#include <stdexcept>

#include "common/text.h"
#include "platform/path_rules.h"

namespace paczki::printing {
namespace {

// Simple upper-case mapping of the letters file names here hold (ASCII, Latin-1, Latin
// Extended-A: the Polish letters among them), as the file system compares names.
char16_t NaWielkaLitere(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c < 0x80) return c;
  // U+00F7 is the division sign, not a letter; subtracting 0x20 would make it equal to the
  // multiplication sign U+00D7.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  // In these ranges the capital is the even code and its small letter the next odd one, so
  // clearing the lowest bit is enough: U+0105 gives U+0104.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return static_cast<char16_t>(c & ~1u);
  // Here the pairs are shifted by one, with odd capitals: U+0142 gives U+0141, while U+0141 stays.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
    return (c & 1u) ? c : static_cast<char16_t>(c - 1);
  return c;
}

bool Wildcard(std::u16string_view p, std::u16string_view n) {
  // Greedy matching with one back-track point: the last "*" seen.
  std::size_t pi = 0, ni = 0, star = std::u16string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() &&
        (p[pi] == u'?' || (p[pi] != u'*' && NaWielkaLitere(p[pi]) == NaWielkaLitere(n[ni])))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == u'*') {
      star = pi++;
      mark = ni;
    } else if (star != std::u16string_view::npos) {
      // On a mismatch the last "*" takes one more character and matching resumes behind it. For
      // "*ab" and "aab", "b" fails at index 1, so mark becomes 1 and the rest "ab" matches.
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == u'*') ++pi;
  return pi == p.size();
}

}  // namespace

bool FileFolderTools::PasujeDoWzorca(std::string_view wzorzec, std::string_view name) {
  const std::u16string p = text::Utf8ToUtf16(wzorzec);
  const std::u16string n = text::Utf8ToUtf16(name);
  if (Wildcard(p, n)) return true;
  const auto ndot = n.rfind(u'.');
  // "*.*" and the like: the ".*" also matches the end of a name that has no point.
  if (ndot == std::u16string::npos && p.size() >= 2 && p.ends_with(u".*") &&
      Wildcard(p.substr(0, p.size() - 2), n))
    return true;
  // The short alias of "label.pdfx" is "LABEL~1.PDF", which a three-character extension matches.
  const auto pdot = p.rfind(u'.');
  if (pdot == std::u16string::npos || p.size() - pdot - 1 != 3) return false;
  if (ndot == std::u16string::npos || n.size() - ndot - 1 <= 3) return false;
  // The name is cut to three characters after its last point: "label.pdfx" has ndot 5, and its
  // first 9 characters, "label.pdf", match "*.pdf".
  return Wildcard(p, n.substr(0, ndot + 4));
}

bool FileFolderTools::UtworzonyPrzedDniem(const platform::LocalTime& utworzony,
                                          const platform::LocalTime& date) {
  // The comparison is strict, so a file created exactly at midnight is not counted as older.
  return utworzony < platform::LocalTime{date.year, date.month, date.day, 0, 0, 0};
}

bool FileFolderTools::MaNiedozwoloneZnaki(std::string_view sciezka) {
  for (char c : sciezka) {
    // Where char is signed, the bytes of a UTF-8 letter such as "ł" are negative and would pass
    // for control characters without this cast.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '"' || c == '<' || c == '>' || c == '|') return true;
  }
  return false;
}

bool FileFolderTools::MoznaUtworzyc(std::string_view sciezka) {
  if (sciezka.empty() || MaNiedozwoloneZnaki(sciezka)) return false;
  for (std::size_t i = 0; i < sciezka.size(); ++i) {
    const char c = sciezka[i];
    if (c == '*' || c == '?') return false;
    if (c == ':') {
      const bool drive =
          i == 1 && ((sciezka[0] >= 'A' && sciezka[0] <= 'Z') || (sciezka[0] >= 'a' && sciezka[0] <= 'z'));
      if (!drive) return false;
    }
  }
  return true;
}

std::string FileFolderTools::TryToCreateTmpFolder(const std::optional<std::string>& Level0Path) {
  const std::string temp = platform::TempFolder();
  if (!Level0Path) return temp;
  const std::string folder = temp + *Level0Path;
  if (!MoznaUtworzyc(folder)) return temp;
  if (platform::FolderExists(folder) || platform::CreateFolders(folder)) return folder;
  return temp;
}

std::vector<std::string> FileFolderTools::GetPreviousFiles(const std::string& Path,
                                                           const std::string& Criteria,
                                                           const platform::LocalTime& _date) {
  std::vector<std::string> kept;
  const auto found = platform::FindFilesBelow(Path);
  // The caller cannot tell a failed search from one without matches.
  if (!found) return kept;
  for (const platform::FoundFile& f : *found) {
    const std::string_view name = std::string_view(f.path).substr(platform::NameStart(f.path));
    if (PasujeDoWzorca(Criteria, name) && UtworzonyPrzedDniem(f.created, _date)) kept.push_back(f.path);
  }
  return kept;
}

void FileFolderTools::RemoveFilesAndFolder(const std::vector<std::string>& L, bool RemoveFolder) {
  if (L.empty()) return;
  if (MaNiedozwoloneZnaki(L.front())) throw std::invalid_argument("Ścieżka zawiera niedozwolone znaki.");
  const std::string folder = platform::FolderOf(L.front());
  for (const std::string& sciezka : L) {
    if (platform::RemoveFile(sciezka) == platform::RemoveResult::Failed) return;
  }
  if (!RemoveFolder) return;
  const auto maPliki = platform::FolderHoldsFiles(folder);
  // When it is unknown whether files remain, the folder stays.
  if (maPliki && !*maPliki) platform::RemoveEmptyFolder(folder);
}

}  // namespace paczki::printing
