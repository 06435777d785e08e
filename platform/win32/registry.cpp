#include "platform/registry.h"

#include <windows.h>

#include <string>

#include "platform/system_error.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace paczki::platform {
namespace {

// The key opened for reading; an invalid one when it is missing.
win32::UniqueHkey OpenKey(HKEY root, const std::string& subKey, const std::string& where) {
  win32::UniqueHkey key;
  const LSTATUS rc = RegOpenKeyExW(root, win32::Widen(subKey).c_str(), 0, KEY_QUERY_VALUE, key.put());
  if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return {};
  if (rc != ERROR_SUCCESS) ThrowSystemError(static_cast<std::uint32_t>(rc), "RegOpenKeyExW", where);
  return key;
}

// The value `name` of an open key as text (nullptr: the default value), an expandable text
// expanded; nothing when the value is missing or no text.
std::optional<std::string> QueryText(HKEY key, const wchar_t* name, const std::string& where) {
  std::wstring value;
  DWORD type = 0;
  // The value can change between the size query and the read; ask again with the new size.
  for (int attempt = 0;; ++attempt) {
    DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    const LSTATUS rc = RegQueryValueExW(
        key, name, nullptr, &type, value.empty() ? nullptr : reinterpret_cast<BYTE*>(value.data()), &bytes);
    if (rc == ERROR_FILE_NOT_FOUND) return std::nullopt;
    const bool sized = rc == ERROR_SUCCESS && value.empty() && bytes > 0;
    if ((rc == ERROR_MORE_DATA || sized) && attempt < 4) {
      value.assign(bytes / sizeof(wchar_t) + 1, L'\0');
      continue;
    }
    if (rc != ERROR_SUCCESS) ThrowSystemError(static_cast<std::uint32_t>(rc), "RegQueryValueExW", where);
    value.resize(bytes / sizeof(wchar_t));
    break;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  // A stored text may or may not carry its terminating NUL.
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  if (type == REG_EXPAND_SZ) {
    const DWORD n = ExpandEnvironmentStringsW(value.c_str(), nullptr, 0);
    if (n == 0) ThrowLastError("ExpandEnvironmentStringsW", where);
    std::wstring expanded(n, L'\0');
    const DWORD m = ExpandEnvironmentStringsW(value.c_str(), expanded.data(), n);
    if (m == 0 || m > n) ThrowLastError("ExpandEnvironmentStringsW", where);
    expanded.resize(m - 1);
    value = std::move(expanded);
  }
  return win32::Narrow(value);
}

}  // namespace

MachineKey ReadMachineKeyDefault(const std::string& subKey) {
  const std::string where = "HKLM\\" + subKey;
  const win32::UniqueHkey key = OpenKey(HKEY_LOCAL_MACHINE, subKey, where);
  if (!key) return {};
  return {true, QueryText(key.get(), nullptr, where)};
}

std::optional<std::string> ReadUserValue(const std::string& subKey, const std::string& name) {
  const std::string where = "HKCU\\" + subKey + "\\" + name;
  const win32::UniqueHkey key = OpenKey(HKEY_CURRENT_USER, subKey, where);
  if (!key) return std::nullopt;
  return QueryText(key.get(), win32::Widen(name).c_str(), where);
}

}  // namespace paczki::platform
