/*
 * Loads a whole file into memory: the open handle gives the size, the buffer is allocated once,
 * and a loop fills it; a failed system call throws SystemError with the path.
 */
#include "platform/file_read.h"

#include <windows.h>

#include <algorithm>

#include "platform/system_error.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace paczki::platform {

Bytes ReadWholeFile(const std::string& path, std::uint64_t maxLength) {
  const win32::UniqueFile file(CreateFileW(win32::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) ThrowLastError("CreateFileW", path);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) ThrowLastError("GetFileSizeEx", path);
  // Checked before the buffer is allocated, so an oversized file costs no memory; exactly
  // maxLength bytes still pass.
  if (size.QuadPart < 0 || static_cast<std::uint64_t>(size.QuadPart) > maxLength)
    ThrowSystemError(ERROR_FILE_TOO_LARGE, "GetFileSizeEx", path);
  Bytes data(static_cast<std::size_t>(size.QuadPart));
  std::size_t done = 0;
  while (done < data.size()) {
    // ReadFile counts in a DWORD, so a 3 GiB file takes at least three reads of up to 1 GiB.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(file.get(), data.data() + done, chunk, &n, nullptr)) ThrowLastError("ReadFile", path);
    if (n == 0) break;  // cut shorter since the size was read: what is there is the file
    done += n;
  }
  data.resize(done);
  return data;
}

}  // namespace paczki::platform
