// The Win32 desktop backend of the product DLL: native dialogs with Polish texts.
#include <windows.h>

#include <optional>
#include <string>

#include "host/DovoDialogs.h"
#include "host/Komunikaty.h"
#include "host/Utils.h"
#include "host/desktop.h"
#include "platform/shell.h"
#include "platform/win32/wide.h"

namespace paczki::host {

using platform::win32::Widen;

bool Komunikaty::Pytanie(const std::string& tekst) {
  // Blocks until the user answers. With no owner window given, MB_TASKMODAL is what disables the
  // calling thread's other top-level windows meanwhile. A box that could not be shown returns 0,
  // which is not IDYES and so counts as no. The widened temporary lives until the call has
  // returned, so its c_str() stays valid.
  return MessageBoxW(nullptr, Widen(tekst).c_str(), L"Pytanie", MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL) == IDYES;
}

void Komunikaty::Informacja(const std::string& tekst) {
  MessageBoxW(nullptr, Widen(tekst).c_str(), L"Informacja", MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
}

std::optional<std::string> Komunikaty::WybierzFolder() { return std::nullopt; }

std::optional<std::string> Utils::WybierzDrukarke() const { return std::nullopt; }

namespace desktop {

void SystemMessageBox(const std::string& text, const std::string& caption, Icon icon) {
  // A caption is passed even when empty, as a null one would make Windows show its own default
  // title. Icon::None adds no flag, so the box has no icon.
  MessageBoxW(nullptr, Widen(text).c_str(), Widen(caption).c_str(),
              MB_OK | MB_TASKMODAL | (icon == Icon::Error ? MB_ICONERROR : 0u));
}

bool ShellOpen(const std::string& path) { return platform::ShellOpen(path); }

}  // namespace desktop

namespace DovoDialogs {

struct fmDovoModal::Impl {};
fmDovoModal::fmDovoModal() : impl_(std::make_unique<Impl>()) {}
fmDovoModal::~fmDovoModal() = default;
fmDovoModal& fmDovoModal::SetText(const std::string&, const std::string&) { return *this; }
void fmDovoModal::Show() {}
void fmDovoModal::ShowDialog() {}
void fmDovoModal::Close() {}
void fmDovoModal::Dispose() {}

struct fmProgress::Impl {};
fmProgress::fmProgress() : impl_(std::make_unique<Impl>()) {}
fmProgress::~fmProgress() = default;
void fmProgress::Reset(int) {}
void fmProgress::Show() {}
void fmProgress::Tick() {}
void fmProgress::Close() {}
void fmProgress::Dispose() {}

}  // namespace DovoDialogs
}  // namespace paczki::host
