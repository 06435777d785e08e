#pragma once
// The registry, read only: a key's default value under HKEY_LOCAL_MACHINE, in the process's own
// view (a 32-bit process reads the 32-bit view, as every other program of it does), and a named
// value of the user's own under HKEY_CURRENT_USER.
//
// POSIX has no registry. There environment variables stand in for it: a key exists when the
// variable named PACZKI_HKLM_ and its path, upper-cased, with every character other than a letter
// or digit as "_", is set ("SOFTWARE\Classes\acrobat\shell\open\command" is
// PACZKI_HKLM_SOFTWARE_CLASSES_ACROBAT_SHELL_OPEN_COMMAND), and its value is the default value (an
// empty value stands for a key without one). A key without its own variable takes PACZKI_PDF_READER
// in the same way when that is set, so that one variable names the reader for every key; with
// neither set, the key does not exist.
#include <optional>
#include <string>

namespace paczki::platform {

struct MachineKey {
  bool exists = false;
  // The key's default value as text; nothing when the key has none (or one that is not text).
  std::optional<std::string> defaultValue;
};

// `subKey` is a path below HKEY_LOCAL_MACHINE ("SOFTWARE\..."). A key that is missing is
// {false}; any other failure to open or read it throws SystemError.
MachineKey ReadMachineKeyDefault(const std::string& subKey);

// The text of the value `name` of the key `subKey` below HKEY_CURRENT_USER ("Software\..."), an
// expandable text expanded; nothing when the key or the value is missing or the value is no text.
// Any other failure throws SystemError. POSIX has no per-user registry: nothing.
std::optional<std::string> ReadUserValue(const std::string& subKey, const std::string& name);

}  // namespace paczki::platform
