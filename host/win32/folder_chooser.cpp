// The host's folder chooser: the shell's folder browser (which Wine provides as well), owned by the
// host's window, saying which folder it asks for and starting at what is left of the folder stored
// so far.
#include <windows.h>
// shlobj.h needs the types of windows.h.
#include <ole2.h>
#include <shlobj.h>

#include <optional>
#include <string>

#include "common/scope_exit.h"
#include "host/DialogRules.h"
#include "host/Komunikaty.h"
#include "host/chooser_texts.h"
#include "host/win32/ui.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace paczki::host {
namespace {

// The item list the folder browser returns belongs to the caller, who frees it with the task allocator.
using UniquePidl = platform::win32::UniqueAny<PIDLIST_ABSOLUTE, &CoTaskMemFree>;

// `data`: the folder to start at, or null.
int CALLBACK OnBrowse(HWND hwnd, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED) {
    SetWindowTextW(hwnd, L"Wybór folderu");
    if (data) SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, data);
    win32::Center(hwnd);
  }
  return 0;
}

}  // namespace

std::optional<std::string> Komunikaty::WybierzFolder(const std::string& folderStartowy) {
  const std::optional<std::string> start =
      StartFolder(folderStartowy, [](const std::string& p) { return platform::FolderExists(p); });
  const std::wstring startW = start ? platform::win32::Widen(*start) : std::wstring();
  const std::wstring title = platform::win32::Widen(kTekstWyboruFolderuEtykiet);
  // The browser's new look (with "make new folder") needs OLE on this thread; a host thread that
  // already chose the multithreaded apartment gets the classic look instead.
  const bool ole = SUCCEEDED(OleInitialize(nullptr));
  const ScopeExit endOle([ole] {
    if (ole) OleUninitialize();
  });
  BROWSEINFOW bi{};
  bi.hwndOwner = win32::HostOwner();
  bi.lpszTitle = title.c_str();
  bi.ulFlags = BIF_RETURNONLYFSDIRS | (ole ? BIF_NEWDIALOGSTYLE : 0u);
  bi.lpfn = &OnBrowse;
  bi.lParam = start ? reinterpret_cast<LPARAM>(startW.c_str()) : 0;
  UniquePidl pidl;
  {
    // The browser is a dialog box: it disables its owner and gives the activation back to it.
    const win32::ThreadWindowsDisabled others(bi.hwndOwner);
    pidl.reset(SHBrowseForFolderW(&bi));
  }
  if (!pidl) return std::nullopt;
  // Long paths exceed MAX_PATH; SHGetPathFromIDListEx takes the buffer's size.
  std::wstring path(32768, L'\0');
  if (!SHGetPathFromIDListEx(pidl.get(), path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT))
    return std::nullopt;
  path.resize(wcslen(path.c_str()));
  if (path.empty()) return std::nullopt;
  return platform::win32::Narrow(path);
}

}  // namespace paczki::host
