// paczki-host: calls the library from a terminal the way the host application does.
//   paczki-host [--library PATH] EXPORT ARG...
// EXPORT is an exported name or #N for ordinal N. Arguments are given in the terminal's
// encoding; "-" passes a null pointer. The result is printed in the terminal's encoding.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "loader.h"
#include "terminal.h"

namespace {

// The number of arguments of one of the four exports, named or given as #N; 0 for any other.
std::size_t ArgumentCount(const std::string& nameOrOrdinal) {
  struct Row {
    const char* name;
    const char* ordinal;
    std::size_t count;
  };
  static constexpr Row kExports[] = {
      {"PaczkiPobierzPunktyOdbioru", "#1", 2},
      {"PaczkiPobierzEtykiete", "#2", 6},
      {"PaczkiPobierzProtokolOdbioru", "#3", 6},
      {"PaczkiPobierzEtykieteIDrukuj", "#4", 6},
  };
  for (const Row& r : kExports) {
    if (nameOrOrdinal == r.name || nameOrOrdinal == r.ordinal) return r.count;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string library = paczki_host::DefaultLibraryPath(argv[0]);
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "--library") == 0) {
      library = argv[i + 1];
      i += 2;
    }
    if (i >= argc) {
      std::fprintf(stderr, "użycie: paczki-host [--library PLIK] NAZWA|#N ARGUMENTY...\n");
      return 2;
    }
    const std::string exportName = argv[i++];
    // Converted texts stay alive in `ansi`; "-" stands for a null pointer.
    std::vector<std::string> ansi(static_cast<std::size_t>(argc - i));
    std::vector<const char*> args;
    for (std::size_t k = 0; i < argc; ++i, ++k) {
      if (std::strcmp(argv[i], "-") == 0) {
        args.push_back(nullptr);
      } else {
        ansi[k] = paczki_host::TerminalToAnsi(argv[i]);
        args.push_back(ansi[k].c_str());
      }
    }
    // A stdcall callee removes as many arguments as it takes: a call with any other count would
    // leave the stack pointer wrong, so the count must be the export's own.
    const std::size_t expected = ArgumentCount(exportName);
    if (expected != 0 ? args.size() != expected : args.size() != 2 && args.size() != 6) {
      if (expected != 0)
        std::fprintf(stderr, "paczki-host: funkcja %s przyjmuje %zu argumentów\n", exportName.c_str(),
                     expected);
      else
        std::fprintf(stderr, "paczki-host: funkcja przyjmuje 2 albo 6 argumentów\n");
      return 2;
    }
    paczki_host::Library lib(library);
    void* fn = lib.Find(exportName);
    if (!fn) {
      std::fprintf(stderr, "paczki-host: brak funkcji %s\n", exportName.c_str());
      return 2;
    }
    char* result = paczki_host::Library::Call(fn, args.data(), static_cast<int>(args.size()));
    const std::string shown = paczki_host::AnsiToTerminal(result);
    lib.FreeResult(result);
    std::printf("wynik: \"%s\"\n", shown.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "paczki-host: %s\n", e.what());
    return 1;
  }
}
