#include "platform/printers.h"

#include <windows.h>
// winspool.h needs the types of windows.h.
#include <winspool.h>

#include "platform/system_error.h"
#include "platform/win32/wide.h"

namespace paczki::platform {
std::vector<std::string> InstalledPrinters() {
  // Level 4 reads the names from the registry without asking each print server, which is what a
  // name-only listing needs; connections are the user's printers on other computers.
  constexpr DWORD kFlags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0;
  DWORD count = 0;
  std::vector<BYTE> buffer;
  // The list can grow between the size query and the read; ask again with the new size.
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (EnumPrintersW(kFlags, nullptr, 4, buffer.empty() ? nullptr : buffer.data(),
                      static_cast<DWORD>(buffer.size()), &needed, &count))
      break;
    const DWORD error = GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER || attempt == 3) ThrowSystemError(error, "EnumPrintersW");
    buffer.resize(needed);
  }
  std::vector<std::string> names;
  if (count == 0) return names;
  names.reserve(count);
  const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    if (info[i].pPrinterName) names.push_back(win32::Narrow(info[i].pPrinterName));
  }
  return names;
}

std::string DefaultPrinter() {
  DWORD size = 0;
  GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return "";
  std::wstring name(size, L'\0');
  if (!GetDefaultPrinterW(name.data(), &size)) return "";
  name.resize(size > 0 ? size - 1 : 0);
  return win32::Narrow(name);
}

}  // namespace paczki::platform
