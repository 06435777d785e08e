// A library whose loading leaves a mark: its constructor appends its own path and a line break to
// the file that PACZKI_MARK_FILE names. A test that hands its path to the driver manager sees
// whether the driver manager loaded it, whatever the load does next.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

int anchor;  // an address inside this library, for dladdr

__attribute__((constructor)) void MarkLoaded() {
  const char* file = std::getenv("PACZKI_MARK_FILE");
  Dl_info info{};
  if (!file || !dladdr(&anchor, &info) || !info.dli_fname) return;
  if (std::FILE* f = std::fopen(file, "a")) {
    std::fprintf(f, "%s\n", info.dli_fname);
    std::fclose(f);
  }
}

}  // namespace
