/*
 * Reads the default value of a key under HKEY_LOCAL_MACHINE: opens the key, reads into a buffer
 * sized by the registry's own answer, then trims and expands the text. An absent key gives a
 * default MachineKey; a key whose default is absent or not text gives true without a value. Other
 * failures throw with the key's path.
 */
#include "platform/registry.h"

#include <windows.h>

#include <string>

#include "platform/system_error.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace paczki::platform {

MachineKey ReadMachineKeyDefault(const std::string& subKey) {
  const std::wstring name = win32::Widen(subKey);
  win32::UniqueHkey key;
  LSTATUS rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, name.c_str(), 0, KEY_QUERY_VALUE, key.put());
  if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return {};
  if (rc != ERROR_SUCCESS)
    ThrowSystemError(static_cast<std::uint32_t>(rc), "RegOpenKeyExW", "HKLM\\" + subKey);

  std::wstring value;
  DWORD type = 0;
  // The value can change between the size query and the read; ask again with the new size.
  for (int attempt = 0;; ++attempt) {
    DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    rc = RegQueryValueExW(key.get(), nullptr, nullptr, &type,
                          value.empty() ? nullptr : reinterpret_cast<BYTE*>(value.data()), &bytes);
    if (rc == ERROR_FILE_NOT_FOUND) return {true, std::nullopt};
    // With no buffer the call succeeds and only reports the size; 0 bytes is an empty value and
    // needs no second read.
    const bool sized = rc == ERROR_SUCCESS && value.empty() && bytes > 0;
    if ((rc == ERROR_MORE_DATA || sized) && attempt < 4) {
      // The extra element covers an odd byte count: 7 bytes give 3 + 1 = 4 elements, room for 8
      // bytes.
      value.assign(bytes / sizeof(wchar_t) + 1, L'\0');
      continue;
    }
    if (rc != ERROR_SUCCESS)
      ThrowSystemError(static_cast<std::uint32_t>(rc), "RegQueryValueExW", "HKLM\\" + subKey);
    value.resize(bytes / sizeof(wchar_t));
    break;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return {true, std::nullopt};
  // A stored text may or may not carry its terminating NUL.
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  if (type == REG_EXPAND_SZ) {
    const DWORD n = ExpandEnvironmentStringsW(value.c_str(), nullptr, 0);
    if (n == 0) ThrowLastError("ExpandEnvironmentStringsW", "HKLM\\" + subKey);
    std::wstring expanded(n, L'\0');
    const DWORD m = ExpandEnvironmentStringsW(value.c_str(), expanded.data(), n);
    if (m == 0 || m > n) ThrowLastError("ExpandEnvironmentStringsW", "HKLM\\" + subKey);
    // On success m counts the terminating NUL, which must not stay in the text.
    expanded.resize(m - 1);
    value = std::move(expanded);
  }
  return {true, win32::Narrow(value)};
}

}  // namespace paczki::platform
