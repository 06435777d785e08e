#pragma once
// What reaches the user outside the host's own dialogs: the plain system message box and the
// shell's open action. The desktop backend linked into a product decides how they appear
// (Win32, scripted for tests, console).
#include <string>

namespace paczki::host::desktop {

enum class Icon { None, Error };

// A modal message box with one OK button; returns when the user has closed it.
void SystemMessageBox(const std::string& text, const std::string& caption, Icon icon);

// Opens a file or folder with the program associated with it; does not wait for that program.
// False when nothing could be opened.
bool ShellOpen(const std::string& path);

}  // namespace paczki::host::desktop
