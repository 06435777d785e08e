#pragma once
// The rules of Windows paths that the file services follow on every OS, as portable functions so
// that the native tests reach them as tables. Paths are UTF-8 texts; every rule here looks only at
// ASCII characters ("\", "/", ":"), so byte positions are the positions meant.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace paczki::platform {

constexpr bool IsPathSeparator(char c) {
  return c == '\\' || c == '/';
}

// `folder` and `name` with a backslash between them, unless `folder` is empty or ends with a
// separator already.
std::string JoinPath(std::string_view folder, std::string_view name);

// Where the last part of a path begins: after its last separator, else after a drive ("C:a.pdf"),
// else at 0.
std::size_t NameStart(std::string_view path);

// Everything before the last separator; a root keeps its separator ("C:\", "\", "/"); "" when the
// path has no separator.
std::string FolderOf(std::string_view path);

// The length of a path's root: "C:\" (3), "C:" (2), "\\server\share" (to the end of the share's
// name; "\\?\C:" counts as one), "\" (1); 0 for a relative path.
std::size_t RootLength(std::string_view path);
// The path without separators at its end, its root left whole.
std::string_view WithoutTrailingSeparators(std::string_view path);
// The folder above `path`, without separators at its end; nothing for a root or a bare name.
std::optional<std::string_view> ParentOf(std::string_view path);

// Where the levels that a folder creation may make start: after "C:\" (or "C:"), after
// "\\server\share\" (a UNC share is never made, and "\\?\C:\" counts as one), after a leading
// separator, else at 0.
std::size_t FirstCreatableLevel(std::string_view path);

// The most bytes a file name (one level of a path) may take in UTF-8: NAME_MAX of Linux's file
// systems, of Wine's Unix side (which keeps a Windows name in UTF-8) and of a share that a Unix
// server keeps. Windows itself counts 255 UTF-16 units, which a name of at most 255 bytes never
// passes, so a name within this limit fits everywhere.
inline constexpr std::size_t kNameBytes = 255;

// The longest start of `text` of at most `bytes` bytes that does not end inside a UTF-8 sequence
// (Windows would not take a cut character in a name).
std::string_view Utf8Prefix(std::string_view text, std::size_t bytes);

// The name of a file that a whole-file write fills before it takes the final name: beside it in
// the same folder (so the move never crosses a volume), hidden on POSIX, never matching a label
// pattern such as "*.pdf": "<folder>.<name>.<tag>.tmp", the name cut to 200 bytes (Utf8Prefix) so that the
// whole stays within kNameBytes.
std::string TemporaryNameBeside(std::string_view path, std::string_view tag);

}  // namespace paczki::platform
