// The host's question and information boxes and the plain system message box: system message
// boxes, task-modal like the host's own (the host's windows stay disabled until the answer).
#include <windows.h>

#include <string>

#include "host/Komunikaty.h"
#include "host/desktop.h"
#include "platform/shell.h"
#include "platform/win32/wide.h"

namespace paczki::host {

using platform::win32::Widen;

bool Komunikaty::Pytanie(const std::string& tekst) {
  return MessageBoxW(nullptr, Widen(tekst).c_str(), L"Pytanie",
                     MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL | MB_SETFOREGROUND) == IDYES;
}

void Komunikaty::Informacja(const std::string& tekst) {
  MessageBoxW(nullptr, Widen(tekst).c_str(), L"Informacja",
              MB_OK | MB_ICONINFORMATION | MB_TASKMODAL | MB_SETFOREGROUND);
}

namespace desktop {

void SystemMessageBox(const std::string& text, const std::string& caption, Icon icon) {
  MessageBoxW(nullptr, Widen(text).c_str(), Widen(caption).c_str(),
              MB_OK | MB_TASKMODAL | MB_SETFOREGROUND | (icon == Icon::Error ? MB_ICONERROR : 0u));
}

bool ShellOpen(const std::string& path) {
  return platform::ShellOpen(path);
}

}  // namespace desktop
}  // namespace paczki::host
