// Extra exports of the test DLL: the Wine tests queue answers and read the record through them,
// and reach the call frame with results that no workflow of the product gives on demand. Their
// undecorated names come from the test DLL's module-definition file.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "exports/RamaWywolania.h"
#include "host/scripted/script.h"
#include "platform/codepage.h"
#include "platform/result.h"

namespace scripted = paczki::host::scripted;
using paczki::exports::Ansi;
using paczki::exports::WykonajEksport;

namespace {

using Text = paczki::exports::Argument<"text">;

std::string Echo(const Text& text) {
  return text.value_or(std::string());
}

std::string Fail(const Text& message) {
  throw std::runtime_error(message.value_or(std::string()));
}

}  // namespace

extern "C" {

// The scripted desktop's own exports run no workflow and so skip the frame; only memory could fail
// them, and noexcept then ends the test process at the boundary instead of unwinding across it.

// kind: "yes", "no", "folder", "printer", "nothing"; value in the ANSI code page.
void __stdcall ScriptQueueAnswer(const char* kind, const char* value) noexcept {
  const std::string k = kind ? kind : "";
  const std::string v = value ? paczki::platform::AnsiToUtf8(value) : std::string();
  if (k == "yes")
    scripted::QueueYes();
  else if (k == "no")
    scripted::QueueNo();
  else if (k == "folder")
    scripted::QueueFolder(v);
  else if (k == "printer")
    scripted::QueuePrinter(v);
  else
    scripted::QueueNothing();
}

// The record as UTF-8 lines; free with CoTaskMemFree.
char* __stdcall ScriptEvents() noexcept {
  return paczki::platform::AllocateResult(scripted::EventsAsText());
}

int __stdcall ScriptPendingAnswers() noexcept {
  return static_cast<int>(scripted::PendingAnswers());
}

void __stdcall ScriptReset() noexcept {
  scripted::Reset();
}

// The frame around a workflow whose result is the argument's text: ANSI in, ANSI out, and "" for ""
// (a null pointer also gives "").
char* __stdcall ScriptFrameEcho(Ansi<Text> text) {
  return WykonajEksport(__func__, &Echo, text);
}

// The frame around a workflow that fails with the argument's text as its message.
char* __stdcall ScriptFrameFail(Ansi<Text> message) {
  return WykonajEksport(__func__, &Fail, message);
}

}  // extern "C"
