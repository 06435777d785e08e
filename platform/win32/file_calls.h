#pragma once
// The system calls of the Win32 file primitives that write (platform/win32/files.cpp), as the one
// table they go through (backend::CallTable): a test puts its own functions in their place.
#include <windows.h>

#include "platform/files_backend.h"

namespace paczki::platform::win32 {

struct FileCalls {
  decltype(&::CreateFileW) CreateFileW;
  decltype(&::WriteFile) WriteFile;
  decltype(&::CloseHandle) CloseHandle;
  decltype(&::MoveFileExW) MoveFileExW;
  decltype(&::DeleteFileW) DeleteFileW;
};

// The system's own calls.
const FileCalls& SystemFileCalls();
// The calls in force.
backend::CallTable<FileCalls>& FileCallTable();

}  // namespace paczki::platform::win32
