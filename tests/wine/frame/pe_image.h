#pragma once
// Reads a PE32 file's export and import directories from the file itself, so that the tests see
// the tables the build wrote and not what the loader makes of them.
#include <cstdint>
#include <string>
#include <vector>

namespace paczki_test {

struct PeExport {
  std::string name;  // empty for an export by ordinal only
  std::uint32_t ordinal = 0;
  std::uint32_t rva = 0;
};

struct PeImage {
  std::uint16_t machine = 0;
  std::uint32_t ordinalBase = 0;
  std::uint32_t functionCount = 0;
  std::vector<PeExport> exports;
  std::vector<std::string> imports;  // DLL names, in table order
};

// Throws std::runtime_error when the file is not a PE32 image.
PeImage ReadPeImage(const std::wstring& path);

}  // namespace paczki_test
