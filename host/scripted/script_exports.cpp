// Extra exports of the test DLL: the Wine tests queue answers and read the record through them.
#include <windows.h>

#include <string>

#include "host/scripted/script.h"
#include "platform/codepage.h"
#include "platform/result.h"

namespace scripted = paczki::host::scripted;

extern "C" {

// kind: "yes", "no", "folder", "printer", "nothing"; value in the ANSI code page.
__declspec(dllexport) void __stdcall ScriptQueueAnswer(const char* kind, const char* value) {
  const std::string k = kind ? kind : "";
  const std::string v = value ? paczki::platform::AnsiToUtf8(value) : std::string();
  if (k == "yes") scripted::QueueYes();
  else if (k == "no") scripted::QueueNo();
  else if (k == "folder") scripted::QueueFolder(v);
  else if (k == "printer") scripted::QueuePrinter(v);
  else scripted::QueueNothing();
}

// The record as UTF-8 lines; free with CoTaskMemFree.
__declspec(dllexport) char* __stdcall ScriptEvents() {
  return paczki::platform::AllocateResult(scripted::EventsAsText());
}

__declspec(dllexport) int __stdcall ScriptPendingAnswers() {
  return static_cast<int>(scripted::PendingAnswers());
}

__declspec(dllexport) void __stdcall ScriptReset() { scripted::Reset(); }

}  // extern "C"
