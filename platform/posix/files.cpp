#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include "platform/posix/handles.h"
#include "platform/system_error.h"

namespace paczki::platform {
namespace {

using posix::UniqueDir;
using posix::UniqueFd;

std::string Native(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

[[noreturn]] void ThrowFileError(int error, const char* call, const std::string& path) {
  const auto code = static_cast<std::uint32_t>(error);
  throw FileError(SystemErrorText(code, call, path), code);
}

LocalTime ToLocal(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Birth time where the file system keeps one (ext4, tmpfs, btrfs, xfs), else the last
// modification time, which is what a file copied in or written once reports as its age anyway.
LocalTime CreationTime(const std::string& nativePath) {
  struct statx sx {};
  if (statx(AT_FDCWD, nativePath.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) == 0) {
    if (sx.stx_mask & STATX_BTIME) return ToLocal(static_cast<std::time_t>(sx.stx_btime.tv_sec));
    if (sx.stx_mask & STATX_MTIME) return ToLocal(static_cast<std::time_t>(sx.stx_mtime.tv_sec));
  }
  return kUnknownTime;
}

struct Entry {
  std::string name;
  bool folder = false;
};

// The entries of a folder, sorted by name; nothing when it cannot be read.
std::optional<std::vector<Entry>> ReadFolder(const std::string& nativeFolder) {
  const UniqueDir d(opendir(nativeFolder.empty() ? "." : nativeFolder.c_str()));
  if (!d) return std::nullopt;
  std::vector<Entry> entries;
  const int fd = dirfd(d.get());
  bool failed = false;
  for (;;) {
    // readdir reports a failure only through errno, which the calls below may have set.
    errno = 0;
    const dirent* e = readdir(d.get());
    if (!e) {
      failed = errno != 0;
      break;
    }
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // Folders are entered only when they are real folders, so a link cannot make a loop; files
    // are taken through links, as the Windows search does. An entry gone since readdir is skipped.
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      entries.push_back({name, true});
    } else if (S_ISREG(st.st_mode) ||
               (S_ISLNK(st.st_mode) && fstatat(fd, name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode))) {
      entries.push_back({name, false});
    }
  }
  if (failed) return std::nullopt;
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

// "<folder>/.<name>.<random>.tmp"
std::string TemporaryNameBeside(const std::string& nativePath) {
  const auto slash = nativePath.rfind('/');
  const std::size_t leaf = slash == std::string::npos ? 0 : slash + 1;
  // At most 200 bytes of the name, so the temporary one stays within a file name's 255.
  return nativePath.substr(0, leaf) + "." + nativePath.substr(leaf, 200) + "." + NewGuid().substr(0, 8) +
         ".tmp";
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + name;
  return folder + "\\" + name;
}

bool FindBelow(const std::string& folder, std::vector<FoundFile>& out) {
  const auto entries = ReadFolder(Native(folder));
  if (!entries) return false;
  for (const Entry& e : *entries) {
    if (e.folder) continue;
    const std::string path = Join(folder, e.name);
    out.push_back({path, CreationTime(Native(path))});
  }
  for (const Entry& e : *entries) {
    if (e.folder && !FindBelow(Join(folder, e.name), out)) return false;
  }
  return true;
}

}  // namespace

std::string SystemPath(const std::string& path) {
  return Native(path);
}

LocalTime LocalNow() {
  return ToLocal(std::time(nullptr));
}

std::string TempFolder() {
  const char* env = std::getenv("TMPDIR");
  std::string dir = env && *env ? env : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(Native(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(Native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolders(const std::string& path) {
  if (path.empty()) return false;
  const std::string native = Native(path);
  // Walk down from the top, making each missing level; an existing file on the way ends it.
  for (std::size_t pos = native.find('/', 1);; pos = native.find('/', pos + 1)) {
    const std::string level = native.substr(0, pos);
    if (!level.empty() && mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (pos == std::string::npos) break;
  }
  return FolderExists(native);
}

std::optional<std::vector<FoundFile>> FindFilesBelow(const std::string& folder) {
  if (!FolderExists(folder)) return std::nullopt;
  std::vector<FoundFile> out;
  if (!FindBelow(folder, out)) return std::nullopt;
  return out;
}

std::optional<bool> FolderHoldsFiles(const std::string& folder) {
  const auto entries = ReadFolder(Native(folder));
  if (!entries) return std::nullopt;
  return std::any_of(entries->begin(), entries->end(), [](const Entry& e) { return !e.folder; });
}

void WriteWholeFile(const std::string& path, const Bytes& data) {
  if (path.empty()) ThrowFileError(ENOENT, "open", path);
  const std::string target = Native(path);
  // A name of its own in the same folder, so the rename below stays on one file system.
  const std::string temporary = TemporaryNameBeside(target);
  UniqueFd fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd) ThrowFileError(errno, "open", path);
  // Until the rename, a failure takes the temporary file with it and leaves the old one whole.
  struct Remove {
    const std::string* name;
    ~Remove() {
      if (name) unlink(name->c_str());
    }
  } remove{&temporary};
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd.get(), data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, "write", path);
    }
    done += static_cast<std::size_t>(n);
  }
  // A full disk may show only at close on some file systems; close is not retried on EINTR, as
  // the descriptor may already be gone.
  if (close(fd.release()) != 0 && errno != EINTR) ThrowFileError(errno, "close", path);
  if (rename(temporary.c_str(), target.c_str()) != 0) ThrowFileError(errno, "rename", path);
  remove.name = nullptr;
}

RemoveResult RemoveFile(const std::string& path) {
  const std::string native = Native(path);
  if (unlink(native.c_str()) == 0) return RemoveResult::Removed;
  if (errno != ENOENT) return RemoveResult::Failed;
  const auto slash = native.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
  return FolderExists(folder) ? RemoveResult::NotFound : RemoveResult::Failed;
}

bool RemoveEmptyFolder(const std::string& path) {
  return rmdir(Native(path).c_str()) == 0;
}

std::string ShortDate(const LocalTime& day) {
  // A locale object of our own: the process's global locale is the host's and stays untouched.
  locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (!loc) loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
  if (!loc) return {};
  std::tm tm{};
  tm.tm_year = day.year - 1900;
  tm.tm_mon = day.month - 1;
  tm.tm_mday = day.day;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  std::tm normal{};
  localtime_r(&t, &normal);
  char buf[128];
  const std::size_t n = strftime_l(buf, sizeof buf, nl_langinfo_l(D_FMT, loc), &normal, loc);
  freelocale(loc);
  return std::string(buf, n);
}

std::string NewGuid() {
  unsigned char b[16];
  std::size_t got = 0;
  while (got < sizeof b) {
    const ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::abort();  // no randomness on this system: nothing sensible to go on with
    }
    got += static_cast<std::size_t>(n);
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  char out[37];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return out;
}

}  // namespace paczki::platform
