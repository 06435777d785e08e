#pragma once
// The machine-wide registry, read only: a key's default value under HKEY_LOCAL_MACHINE, in the
// process's own view (a 32-bit process reads the 32-bit view, as every other program of it does).
//
// POSIX has no registry. There the environment variable PACZKI_PDF_READER stands in for it: when
// it is set, every key exists and its value is the default value (an empty value stands for a key
// without one); when it is unset, no key exists.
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

}  // namespace paczki::platform
