// paczki-host: calls the library from a terminal the way the host application does.
//   paczki-host [--library PATH] EXPORT ARG...      paczki-host --help
// EXPORT is an exported name or #N for ordinal N. Arguments are given in the terminal's
// encoding; "-" passes a null pointer. The result is printed in the terminal's encoding.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "loader.h"
#include "terminal.h"
#include "usage.h"

int main(int argc, char** argv) {
  try {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
      std::fputs(paczki_host::Usage().c_str(), stdout);
      return 0;
    }
    std::string library = paczki_host::DefaultLibraryPath(argv[0]);
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "--library") == 0) {
      library = argv[i + 1];
      i += 2;
    }
    if (i >= argc) {
      std::fputs(paczki_host::Usage().c_str(), stderr);
      return 2;
    }
    const auto picked = paczki_host::PickExport(argv[i++]);
    if (const auto* why = std::get_if<std::string>(&picked)) {
      std::fprintf(stderr, "paczki-host: %s\n", why->c_str());
      return 2;
    }
    const paczki_host::ExportInfo& e = *std::get<const paczki_host::ExportInfo*>(picked);
    // A stdcall callee removes as many arguments as it takes: a call with any other count would
    // leave the stack pointer wrong, so the count must be the export's own.
    const auto given = static_cast<std::size_t>(argc - i);
    if (given != e.arguments.size()) {
      std::fprintf(stderr, "paczki-host: %s\n", paczki_host::WrongArgumentCount(e, given).c_str());
      return 2;
    }
    // Converted texts stay alive in `ansi`; "-" stands for a null pointer.
    std::vector<std::string> ansi(given);
    std::vector<const char*> args;
    for (std::size_t k = 0; i < argc; ++i, ++k) {
      if (std::strcmp(argv[i], "-") == 0) {
        args.push_back(nullptr);
      } else {
        ansi[k] = paczki_host::TerminalToAnsi(argv[i]);
        args.push_back(ansi[k].c_str());
      }
    }
    const paczki_host::Library lib(library);
    paczki_host::EchoPipedAnswers();
    char* result = paczki_host::Library::Call(lib.Find(e), args.data(), args.size());
    const std::string shown = paczki_host::AnsiToTerminal(result);
    paczki_host::Library::FreeResult(result);
    std::printf("wynik: \"%s\"\n", shown.c_str());
    return 0;
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "paczki-host: %s\n", ex.what());
    return 1;
  }
}
