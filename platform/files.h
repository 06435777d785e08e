#pragma once
// Files and folders, the user's temporary folder, today's date in the user's form, GUIDs.
//
// Paths. The core builds Windows-style paths with backslashes. Every operation here accepts
// both "\" and "/" as separators: on POSIX a backslash is read as "/" whenever a path reaches
// the file system (so a POSIX file name never holds a backslash through this layer); on Windows
// both are separators already. Paths handed back keep the text the caller gave and join what
// the system found with a backslash.
//
// Failures. Operations that report a failure carry the system's own message (FormatMessageW on
// Windows, strerror on POSIX) in UTF-8.
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/system_error.h"

namespace paczki::platform {

// The path as this system's own calls want it: "\" read as "/" on POSIX, unchanged on Windows.
// For code outside this layer that hands a path to the system (a program's command line).
std::string SystemPath(const std::string& path);

// A wall-clock time in the user's local time zone.
struct LocalTime {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  auto operator<=>(const LocalTime&) const = default;
};

LocalTime LocalNow();

// The user's temporary folder as the system reports it, with its trailing separator
// (Windows: GetTempPathW, ending in "\"; POSIX: TMPDIR, else /tmp, ending in "/").
std::string TempFolder();

bool FileExists(const std::string& path);    // a file, not a folder
bool FolderExists(const std::string& path);  // a folder, not a file

// Creates the folder and every missing folder above it; true when it exists afterwards.
bool CreateFolders(const std::string& path);

// The time of a file whose time cannot be read: later than any day, so that no clearing by age
// takes a file it knows nothing about.
inline constexpr LocalTime kUnknownTime{9999, 12, 31, 23, 59, 59};

struct FoundFile {
  std::string path;   // the folder as given, "\" and the names found below it
  LocalTime created;  // creation time (POSIX: birth time where the file system keeps one,
                      // else the last modification time); kUnknownTime when it cannot be read
};

// Windows: whether the search goes down into an entry of these attributes: a folder that is no
// junction, mount point or other reparse point (those may lead anywhere, the folder itself
// included). Portable so that the rule is tested natively.
inline constexpr std::uint32_t kAttributeDirectory = 0x10, kAttributeReparsePoint = 0x400;
constexpr bool SearchDescendsInto(std::uint32_t attributes) {
  return (attributes & kAttributeDirectory) && !(attributes & kAttributeReparsePoint);
}

// Every file in `folder` and in all folders below it: the files of a folder first, then its
// subfolders, names in the system's order (POSIX: sorted, as readdir has no order of its own).
// Nothing when the folder is missing or any folder on the way cannot be read.
std::optional<std::vector<FoundFile>> FindFilesBelow(const std::string& folder);

// Every folder below `folder` (not itself), each after the folders below it, in the same form as
// the files (the creation time of the folder). Nothing when the folder is missing or any folder on
// the way cannot be read.
std::optional<std::vector<FoundFile>> FindFoldersBelow(const std::string& folder);

// The names of the files directly in `folder` hold at least one; nothing when it cannot be read.
std::optional<bool> FolderHoldsFiles(const std::string& folder);

// A failed file operation: the system's message with the call and the path, its error code, and
// the path alone.
class FileError : public SystemError {
 public:
  FileError(const std::string& text, std::uint32_t code, std::string path)
      : SystemError(text, code), path_(std::move(path)) {}
  const std::string& Path() const noexcept { return path_; }

 private:
  std::string path_;
};

// Writes `data` to a new temporary file in the same folder and, once the whole write and the close
// succeeded, puts it in place of `path` (an existing file is replaced whole). The folder must exist.
// On any failure the temporary file goes, an earlier file at `path` stays as it was, and FileError
// carries the system's message with the call and the path.
void WriteWholeFile(const std::string& path, const Bytes& data);

// The names a new file may take, in the order they are tried: names(0), names(1), … An empty name
// ends the list; every name lies in the folder of the first.
using FileNames = std::function<std::string(unsigned attempt)>;
// Only `name`.
FileNames OnlyName(std::string name);

// The first of `names` at which no file stands (a folder does not take a name); "" when the list
// ends first. Only a look: another writer may take it before the caller does (WriteNewFile).
std::string FirstFreeName(const FileNames& names);

// Writes `data` as a new file under the first of `names` that is free, and returns that name. The
// whole file is written beside it first and then takes the name in one step that never replaces
// anything (POSIX: link(); Windows: MoveFileExW without MOVEFILE_REPLACE_EXISTING), so no two
// writers end up with one file and no reader sees it under its name before it is whole; a name that
// another writer took in the meantime sends it on to the next one. A folder standing at a name does
// not take it: the file cannot go there, and the write fails. The folder must exist. On any failure
// (the list ended too) the temporary file goes and FileError names the call and the name.
std::string WriteNewFile(const FileNames& names, const Bytes& data);

enum class RemoveResult { Removed, NotFound, Failed };
// A missing file is NotFound only when its folder exists (else Failed).
RemoveResult RemoveFile(const std::string& path);
// Deletes a folder that holds nothing; false otherwise.
bool RemoveEmptyFolder(const std::string& path);

// The day of `day` in the user's short date format (Windows: the user locale's DATE_SHORTDATE;
// POSIX: the D_FMT of the LC_TIME locale from the environment, pl_PL giving 30.06.2023).
std::string ShortDate(const LocalTime& day);

// A new random GUID as 36 lower-case characters (8-4-4-4-12 hexadecimal digits).
std::string NewGuid();

}  // namespace paczki::platform
