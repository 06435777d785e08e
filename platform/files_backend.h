#pragma once
// The few file primitives each OS gives (platform/<os>/files.cpp); platform/files.cpp writes every
// operation of files.h once above them. Paths are the core's texts: each primitive reads them as
// files.h says ("\" as "/" on POSIX).
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/files.h"

namespace paczki::platform::backend {

enum class Kind { None, File, Folder };

// What stands at `path`, links followed: a folder, a file (anything else that is no folder), or
// nothing.
Kind KindOf(const std::string& path);

struct Entry {
  std::string name;
  bool folder = false;
  LocalTime created;  // kUnknownTime when it cannot be read
};

// The files and the real folders directly in `folder` ("" the current one), without "." and "..":
// a folder reached through a link, junction or other reparse point is left out, since it may lead
// anywhere (the listed folder itself included); a file is taken through a link. POSIX: sorted by
// name, as readdir has no order of its own; Windows: in the system's order. Nothing when the folder
// cannot be read whole.
std::optional<std::vector<Entry>> ReadFolder(const std::string& folder);

// A system call that failed: its error code and its name, for FileError. Where it stood in for a
// call that the file system refused (POSIX: the exclusive rename after a link() that a file system
// without hard links refuses), that call's code and name too, so that both reasons reach the text.
struct Failure {
  std::uint32_t code;
  const char* call;
  std::uint32_t refusedCode = 0;
  const char* refusedCall = nullptr;
};

// The system calls that a backend's primitives make go through one table of function pointers
// (`Calls`, platform/<os>/file_calls.h), so that a test can put calls of its own in their place
// (an interrupted call, a short write, a failed close, a refused link) and run the paths the
// system takes only on a faulty disk or network. The library never replaces it: outside a test
// every call is the system's own.
template <typename Calls>
class CallTable {
 public:
  explicit constexpr CallTable(const Calls& system) noexcept : current_(&system) {}
  const Calls& Current() const noexcept { return *current_.load(std::memory_order_acquire); }

  // `calls` in force for the life of the object, then the calls before it again. Made before the
  // threads of a test start and kept until they end.
  class Replaced {
   public:
    Replaced(CallTable& table, const Calls& calls) noexcept
        : table_(table), previous_(table.current_.exchange(&calls, std::memory_order_acq_rel)) {}
    ~Replaced() { table_.current_.store(previous_, std::memory_order_release); }
    Replaced(const Replaced&) = delete;
    Replaced& operator=(const Replaced&) = delete;

   private:
    CallTable& table_;
    const Calls* previous_;
  };

 private:
  std::atomic<const Calls*> current_;
};

// One folder level.
std::optional<Failure> MakeFolder(const std::string& path);

// Creates the file at `path` only if nothing stands there (O_EXCL, CREATE_NEW), writes all of
// `data` and closes it, the close's result counting (a full disk may show only there). On a failure
// what it created is removed again.
std::optional<Failure> WriteNewFileExclusively(const std::string& path, const Bytes& data);

// Gives the file `from` the name `to` in the same folder: with `replace`, an existing file at `to`
// is replaced in one step; without it, a name that is taken stays as it is and the failure's code
// satisfies IsNameTaken (POSIX: link() and unlink(), as rename() always replaces; Windows:
// MoveFileExW without MOVEFILE_REPLACE_EXISTING).
std::optional<Failure> Rename(const std::string& from, const std::string& to, bool replace);

// Whether an error code says that something stands at the name already.
bool IsNameTaken(std::uint32_t code);
// The failure of a file creation at an empty path (ENOENT / ERROR_PATH_NOT_FOUND, the creating
// call's name).
Failure NoPath();

enum class Unlinked { Yes, Missing, Failed };
// Deletes the file at `path`; Missing when nothing stands there (whether its folder exists is the
// caller's to find out).
Unlinked Unlink(const std::string& path);
// Deletes a folder that holds nothing; false otherwise.
bool RemoveFolder(const std::string& path);

}  // namespace paczki::platform::backend
