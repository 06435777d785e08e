// A DLL with the four export names at each other's ordinals (paczki_host_wrong_ordinals.def):
// paczki-host.exe must refuse it before calling anything, since "#1" here would be a function of
// six arguments. The functions only make a call that did happen visible.
#include <objbase.h>

#include <cstring>

namespace {

char* Called() {
  static const char kText[] = "wywołano funkcję obcej biblioteki";
  auto* p = static_cast<char*>(CoTaskMemAlloc(sizeof kText));
  if (p) std::memcpy(p, kText, sizeof kText);
  return p;
}

}  // namespace

extern "C" {
char* __stdcall Dwa(const char*, const char*) {
  return Called();
}
char* __stdcall Szesc(const char*, const char*, const char*, const char*, const char*, const char*) {
  return Called();
}
}
