// Label and protocol file names from the database's texts: customer name, parcel numbers, format.
//
// Invariant: each produced path is the folder given, one separator and a leaf holding no separator,
// no drive colon, no NUL and no control character, which is neither "." nor "..".
#include <cstdlib>
#include <string>

#include "documents/PlikiEtykiet.h"
#include "fuzz/fuzz_input.h"
#include "host/Utils.h"

namespace {

using namespace paczki;
using fuzz::Check;

// The folder matches no existing one, so the names need no counter and no file is touched.
const std::string kFolder = "/nonexistent-paczki-fuzz\\Etykiety";
// A day with a one-digit day and month, whose short date is the shortest.
const platform::LocalTime kDay{2027, 1, 3, 23, 59, 59};

void CheckLeaf(const std::string& path, const std::string& what) {
  Check(path.compare(0, kFolder.size() + 1, kFolder + "\\") == 0, what + ": left the folder: " + path);
  const std::string leaf = path.substr(kFolder.size() + 1);
  Check(!leaf.empty() && leaf != "." && leaf != "..", what + ": leaf [" + leaf + "]");
  for (char c : leaf) {
    const auto u = static_cast<unsigned char>(c);
    Check(c != '\\' && c != '/' && c != ':' && u >= 0x20 && u != 0x7F,
          what + ": character in [" + leaf + "]");
  }
}

}  // namespace

// The short dates in the names come from the locale, not from the input: the host's Polish one
// ("24.12.2026"). Under a locale whose short date holds "/" the combined download label gains a
// folder level by that name's own rule, which no input changes.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("LC_TIME", "pl_PL.UTF-8", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto p = fuzz::Split(data, size, 4);
  const std::string& name = p[0];
  const std::string nrPaczkiZew = p.size() > 1 ? p[1] : "";
  const std::string nrPaczkiWew = p.size() > 2 ? p[2] : "";
  const std::string format = p.size() > 3 ? p[3] : "";

  CheckLeaf(documents::UstalNazwePliku(kFolder, name, nrPaczkiZew, nrPaczkiWew, format), "single label");
  CheckLeaf(platform::FirstFreeName(documents::NazwyEtykietyZbiorczejDoPobrania(kFolder, format, kDay)),
            "combined label");
  CheckLeaf(platform::FirstFreeName(documents::NazwyEtykietyZbiorczejDoDruku(kFolder, format, kDay)),
            "print label");
  CheckLeaf(documents::NazwaProtokoluOdbioru(kFolder, kDay), "protocol");
  const std::string cleaned = host::Utils().UsunZnakiSpecjalne(name);
  Check(cleaned.find_first_of(std::string("<>:\"/\\|?*\0", 10)) == std::string::npos, "cleaned: " + cleaned);
  return 0;
}
