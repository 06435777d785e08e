#pragma once
// The system calls of the POSIX file primitives that write (platform/posix/files.cpp), as the one
// table they go through (backend::CallTable): a test puts its own functions in their place.
#include <sys/types.h>

#include "platform/files_backend.h"

namespace paczki::platform::posix {

struct FileCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*write)(int fd, const void* data, size_t size);
  int (*close)(int fd);
  int (*link)(const char* from, const char* to);
  int (*renameat2)(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
};

// The system's own calls.
const FileCalls& SystemFileCalls();
// The calls in force.
backend::CallTable<FileCalls>& FileCallTable();

}  // namespace paczki::platform::posix
