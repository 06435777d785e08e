// The POSIX file primitives (platform/files_backend.h), the temporary folder, dates and GUIDs.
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

#include "platform/files_backend.h"
#include "platform/posix/file_calls.h"
#include "platform/posix/handles.h"

namespace paczki::platform {
namespace {

using posix::UniqueDir;
using posix::UniqueFd;

std::string Native(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

backend::Failure Failed(const char* call) {
  return {static_cast<std::uint32_t>(errno), call};
}

// Calls `call` again while the system reports it interrupted by a signal before it did anything
// (EINTR). Never for close(): the descriptor is gone whatever close() reports, and its number may
// already be another thread's.
template <typename Call>
auto Restarting(const Call& call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

const posix::FileCalls& Calls() {
  return posix::FileCallTable().Current();
}

int RemoveName(const posix::FileCalls& calls, const std::string& nativePath) {
  return Restarting([&] { return calls.unlink(nativePath.c_str()); });
}

// How a file system without hard links (vfat, exFAT, some SMB mounts) refuses link(): no such
// operation there (EPERM, as Linux answers for vfat; EOPNOTSUPP, which is also ENOTSUP; ENOSYS), or
// not between these two names (EXDEV).
bool LinkRefused(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV;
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

namespace posix {

namespace {
int OpenFile(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
}  // namespace

const FileCalls& SystemFileCalls() {
  static const FileCalls calls{&OpenFile, &::write, &::close, &::link, &::renameat2, &::rename, &::unlink};
  return calls;
}

backend::CallTable<FileCalls>& FileCallTable() {
  static backend::CallTable<FileCalls> table(SystemFileCalls());
  return table;
}

}  // namespace posix

namespace backend {

Kind KindOf(const std::string& path) {
  struct stat st {};
  if (stat(Native(path).c_str(), &st) != 0) return Kind::None;
  return S_ISDIR(st.st_mode) ? Kind::Folder : Kind::File;
}

std::optional<std::vector<Entry>> ReadFolder(const std::string& folder) {
  const std::string native = Native(folder);
  const UniqueDir d(opendir(native.empty() ? "." : native.c_str()));
  if (!d) return std::nullopt;
  std::vector<Entry> entries;
  const int fd = dirfd(d.get());
  for (;;) {
    // readdir reports a failure only through errno, which the calls below may have set.
    errno = 0;
    const dirent* e = readdir(d.get());
    if (!e) {
      if (errno != 0) return std::nullopt;
      break;
    }
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // Folders are entered only when they are real folders, so a link cannot make a loop; files
    // are taken through links, as the Windows search does. An entry gone since readdir is skipped.
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const bool isFolder = S_ISDIR(st.st_mode);
    if (!isFolder && !S_ISREG(st.st_mode) &&
        !(S_ISLNK(st.st_mode) && fstatat(fd, name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode)))
      continue;
    // By the whole path: a path too long for the system has no time to read, so no clearing by
    // age takes the file.
    entries.push_back({name, isFolder, CreationTime(native.empty() ? name : native + "/" + name)});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

std::optional<Failure> MakeFolder(const std::string& path) {
  if (mkdir(Native(path).c_str(), 0777) != 0) return Failed("mkdir");
  return std::nullopt;
}

std::optional<Failure> WriteNewFileExclusively(const std::string& path, const Bytes& data) {
  const posix::FileCalls& calls = Calls();
  const std::string native = Native(path);
  UniqueFd fd(
      Restarting([&] { return calls.open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }));
  if (!fd) return Failed("open");
  std::optional<Failure> failure;
  for (std::size_t done = 0; done < data.size() && !failure;) {
    const ssize_t n =
        Restarting([&] { return calls.write(fd.get(), data.data() + done, data.size() - done); });
    if (n > 0)
      done += static_cast<std::size_t>(n);
    else if (n == 0)  // no progress and no code: the device took nothing more
      failure = Failure{EIO, "write"};
    else
      failure = Failed("write");
  }
  // A full disk or a lost server may show only at close. An interrupted close counts as a failed
  // one too: the descriptor is gone, but what the writes left to the close may not have been written.
  if (calls.close(fd.release()) != 0 && !failure) failure = Failed("close");
  if (failure) RemoveName(calls, native);
  return failure;
}

std::optional<Failure> Rename(const std::string& from, const std::string& to, bool replace) {
  const posix::FileCalls& calls = Calls();
  const std::string source = Native(from), target = Native(to);
  if (replace) {
    if (Restarting([&] { return calls.rename(source.c_str(), target.c_str()); }) != 0)
      return Failed("rename");
    return std::nullopt;
  }
  // link() takes the name only if nothing stands there, in one step; the second name then goes.
  if (Restarting([&] { return calls.link(source.c_str(), target.c_str()); }) == 0) {
    RemoveName(calls, source);
    return std::nullopt;
  }
  if (!LinkRefused(errno)) return Failed("link");
  // Where a file system has no hard links, a rename that refuses a taken name does the same.
  const Failure refused = Failed("link");
  if (Restarting([&] {
        return calls.renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
      }) == 0)
    return std::nullopt;
  Failure failure = Failed("renameat2");
  // A taken name is no failure of the file system: the caller goes on to the next name.
  if (!IsNameTaken(failure.code)) {
    failure.refusedCode = refused.code;
    failure.refusedCall = refused.call;
  }
  return failure;
}

bool IsNameTaken(std::uint32_t code) {
  return code == EEXIST;
}

Failure NoPath() {
  return {ENOENT, "open"};
}

Unlinked Unlink(const std::string& path) {
  if (RemoveName(Calls(), Native(path)) == 0) return Unlinked::Yes;
  return errno == ENOENT ? Unlinked::Missing : Unlinked::Failed;
}

bool RemoveFolder(const std::string& path) {
  return rmdir(Native(path).c_str()) == 0;
}

}  // namespace backend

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
