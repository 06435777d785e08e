/*
 * Loads the file into memory once and decodes it from those bytes, without mapping or running it
 * as a module. ReadPeImage checks the DOS and NT headers, then collects the section table, because
 * the directories hold RVAs and Sections::Offset must turn each one into a file offset before File
 * can read there. The export, import and delay-import directories follow, each skipped when its
 * address is zero. A failed check or an RVA that no section covers ends the read with
 * std::runtime_error, so no partly filled PeImage is returned.
 */
#include "tests/wine/frame/pe_image.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace paczki_test {
namespace {

class File {
 public:
  explicit File(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open the image");
    LARGE_INTEGER size;
    GetFileSizeEx(h, &size);
    bytes_.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD read = 0;
    const BOOL ok = ReadFile(h, bytes_.data(), static_cast<DWORD>(bytes_.size()), &read, nullptr);
    CloseHandle(h);
    // A short read counts as a failure too; the handle is already closed when this throws.
    if (!ok || read != bytes_.size()) throw std::runtime_error("cannot read the image");
  }

  template <typename T>
  T At(std::size_t offset) const {
    if (offset + sizeof(T) > bytes_.size()) throw std::runtime_error("image truncated");
    // Copied out because a structure in the file need not lie at an address aligned for T.
    T v;
    std::memcpy(&v, bytes_.data() + offset, sizeof(T));
    return v;
  }

  // Stops at the NUL or at the end of the file, so an unterminated string comes back cut off and,
  // unlike in At, nothing is thrown.
  std::string CString(std::size_t offset) const {
    std::string s;
    while (offset < bytes_.size() && bytes_[offset]) s += static_cast<char>(bytes_[offset++]);
    return s;
  }

 private:
  std::vector<unsigned char> bytes_;
};

struct Sections {
  std::vector<IMAGE_SECTION_HEADER> list;
  // Keeps the distance from the section's start: with VirtualAddress 0x2000 and PointerToRawData
  // 0x800, RVA 0x2010 becomes offset 0x810.
  std::size_t Offset(std::uint32_t rva) const {
    for (const auto& s : list) {
      const std::uint32_t size = std::max(s.Misc.VirtualSize, s.SizeOfRawData);
      if (rva >= s.VirtualAddress && rva < s.VirtualAddress + size)
        return rva - s.VirtualAddress + s.PointerToRawData;
    }
    throw std::runtime_error("RVA outside every section");
  }
};

}  // namespace

PeImage ReadPeImage(const std::wstring& path) {
  const File f(path);
  const auto dos = f.At<IMAGE_DOS_HEADER>(0);
  if (dos.e_magic != IMAGE_DOS_SIGNATURE) throw std::runtime_error("no MZ header");
  const auto nt = f.At<IMAGE_NT_HEADERS32>(static_cast<std::size_t>(dos.e_lfanew));
  if (nt.Signature != IMAGE_NT_SIGNATURE || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
    throw std::runtime_error("not a PE32 image");
  PeImage image;
  image.machine = nt.FileHeader.Machine;

  Sections sections;
  // The section table follows the optional header, whose length the file header states, so that is
  // used and not the structure's size.
  const std::size_t first = static_cast<std::size_t>(dos.e_lfanew) +
                            offsetof(IMAGE_NT_HEADERS32, OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader;
  for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i)
    sections.list.push_back(f.At<IMAGE_SECTION_HEADER>(first + i * sizeof(IMAGE_SECTION_HEADER)));

  const auto& exportDir = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (exportDir.VirtualAddress) {
    const auto ed = f.At<IMAGE_EXPORT_DIRECTORY>(sections.Offset(exportDir.VirtualAddress));
    image.ordinalBase = ed.Base;
    image.functionCount = ed.NumberOfFunctions;
    const std::size_t functions = sections.Offset(ed.AddressOfFunctions);
    // Indexed by function slot. The i-th name belongs to the slot in the i-th entry of the ordinal
    // table, which is stored without the base: with base 1, slot 4 is ordinal 5. Slots without a
    // name stay empty.
    std::vector<std::string> names(ed.NumberOfFunctions);
    if (ed.NumberOfNames) {
      const std::size_t namePtrs = sections.Offset(ed.AddressOfNames);
      const std::size_t ordinals = sections.Offset(ed.AddressOfNameOrdinals);
      for (DWORD i = 0; i < ed.NumberOfNames; ++i) {
        const auto index = f.At<WORD>(ordinals + 2 * i);
        if (index < names.size()) names[index] = f.CString(sections.Offset(f.At<DWORD>(namePtrs + 4 * i)));
      }
    }
    for (DWORD i = 0; i < ed.NumberOfFunctions; ++i) {
      const auto rva = f.At<DWORD>(functions + 4 * i);
      // A zero RVA marks an unused ordinal, so exports can hold fewer entries than functionCount.
      if (rva) image.exports.push_back({names[i], ed.Base + i, rva});
    }
  }

  const auto& importDir = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (importDir.VirtualAddress) {
    for (std::size_t at = sections.Offset(importDir.VirtualAddress);; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
      const auto d = f.At<IMAGE_IMPORT_DESCRIPTOR>(at);
      // The table carries no count; a descriptor without a name ends it.
      if (!d.Name) break;
      image.imports.push_back(f.CString(sections.Offset(d.Name)));
    }
  }
  const auto& delayDir = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT];
  if (delayDir.VirtualAddress) {
    // Delay-loaded DLLs go into the same list after the ordinary imports, so a DLL in both tables
    // appears twice.
    for (std::size_t at = sections.Offset(delayDir.VirtualAddress);;
         at += sizeof(IMAGE_DELAYLOAD_DESCRIPTOR)) {
      const auto d = f.At<IMAGE_DELAYLOAD_DESCRIPTOR>(at);
      if (!d.DllNameRVA) break;
      image.imports.push_back(f.CString(sections.Offset(d.DllNameRVA)));
    }
  }
  return image;
}

}  // namespace paczki_test
