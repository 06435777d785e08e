#pragma once
// The working folders below the user's temporary folder: making one, listing its older files,
// removing files. Paths are Windows-style texts (see platform/files.h for how POSIX reads them).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace paczki::printing {

class FileFolderTools {
 public:
  FileFolderTools() = delete;

  // Parameters are named as the host's tools name them, without the leading underscore that C++
  // keeps for itself (_Level0Path, _Path, _Criteria).
  //
  // The temporary folder followed directly by `Level0Path` (a relative path of any depth, no
  // separator added), created with every missing level; the temporary folder itself when
  // `Level0Path` is nothing or when the folder cannot be made.
  static std::string TryToCreateTmpFolder(const std::optional<std::string>& Level0Path = std::nullopt);

  // The files in `Path` and below whose names match the search pattern `Criteria` and whose
  // creation time is before the start of the day of `_date`; the caller's `_date` is the only
  // clock involved. Empty when the search fails.
  static std::vector<std::string> GetPreviousFiles(const std::string& Path, const std::string& Criteria,
                                                   const platform::LocalTime& _date);

  // Deletes the files of `L` in order, then, if asked, their folder (the folder of the first
  // entry) once it holds no files. Stops silently at the first failure. Throws
  // std::invalid_argument when the first entry holds characters no path may contain.
  static void RemoveFilesAndFolder(const std::vector<std::string>& L, bool RemoveFolder = false);

  // The rules behind them.

  // Windows file-search matching, case-insensitive: "*" any run of characters, "?" one
  // character; "*.*" also matches names without a point; a pattern whose extension is three
  // characters long also matches names whose extension is longer and begins with a match of
  // it (the search matches the short 8.3 alias as well).
  static bool PasujeDoWzorca(std::string_view pattern, std::string_view name);
  // Created before midnight at the start of the day of `date`.
  static bool UtworzonyPrzedDniem(const platform::LocalTime& created, const platform::LocalTime& date);
  // The characters no Windows path may hold: control characters and " < > |.
  static bool MaNiedozwoloneZnaki(std::string_view path);
  // A path a folder can be made at: no invalid characters, no wildcard, and a colon only as
  // the drive's ("C:\...").
  static bool MoznaUtworzyc(std::string_view path);
};

}  // namespace paczki::printing
