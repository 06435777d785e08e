#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/posix/handles.h"
#include "platform/system_error.h"

namespace paczki::platform {

Bytes ReadWholeFile(const std::string& path, std::uint64_t maxLength) {
  const posix::UniqueFd fd(::open(SystemPath(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) ThrowLastError("open", path);
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) ThrowLastError("fstat", path);
  // A folder opens for reading on POSIX; reading it fails, as opening it fails on Windows.
  if (S_ISDIR(st.st_mode)) ThrowSystemError(EISDIR, "open", path);
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxLength)
    ThrowSystemError(EFBIG, "open", path);
  Bytes data(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::read(fd.get(), data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowLastError("read", path);
    if (n == 0) break;  // cut shorter since fstat: what is there is the file
    done += static_cast<std::size_t>(n);
  }
  data.resize(done);
  return data;
}

}  // namespace paczki::platform
