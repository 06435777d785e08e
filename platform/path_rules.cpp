// The Windows path rules of the file services, the same on every OS.
#include "platform/path_rules.h"

namespace paczki::platform {

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  // A bare drive gains a separator too: "C:" and "a.pdf" give "C:\a.pdf", no longer relative to
  // the drive's current folder.
  if (!folder.empty() && !IsPathSeparator(folder.back())) joined += '\\';
  joined += name;
  return joined;
}

std::size_t NameStart(std::string_view path) {
  for (std::size_t i = path.size(); i-- > 0;) {
    if (IsPathSeparator(path[i])) return i + 1;
  }
  return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

std::string FolderOf(std::string_view path) {
  std::size_t pos = std::string_view::npos;
  for (std::size_t i = path.size(); i-- > 0;) {
    if (IsPathSeparator(path[i])) {
      pos = i;
      break;
    }
  }
  // "C:a.pdf" ends here as well: its drive is dropped, although NameStart puts the name at 2.
  if (pos == std::string_view::npos) return "";
  if (pos == 0) return std::string(path.substr(0, 1));
  if (pos == 2 && path[1] == ':') return std::string(path.substr(0, 3));
  return std::string(path.substr(0, pos));
}

std::size_t RootLength(std::string_view p) {
  if (p.size() >= 2 && IsPathSeparator(p[0]) && IsPathSeparator(p[1])) {
    std::size_t i = 2;
    // The first pass ends after the separator behind the server, the second at the end of the
    // share: "\\srv\share\x" gives 11.
    for (int part = 0; part < 2; ++part) {
      while (i < p.size() && !IsPathSeparator(p[i])) ++i;
      if (part == 0 && i < p.size()) ++i;
    }
    return i;
  }
  if (p.size() >= 2 && p[1] == ':') return p.size() >= 3 && IsPathSeparator(p[2]) ? 3 : 2;
  return !p.empty() && IsPathSeparator(p[0]) ? 1 : 0;
}

std::string_view WithoutTrailingSeparators(std::string_view p) {
  // Measured before the trimming, so "C:\\" stops at "C:\" and never shrinks to "C:", which means
  // another folder.
  const std::size_t root = RootLength(p);
  while (p.size() > root && IsPathSeparator(p.back())) p.remove_suffix(1);
  return p;
}

std::optional<std::string_view> ParentOf(std::string_view p) {
  p = WithoutTrailingSeparators(p);
  const std::size_t root = RootLength(p);
  if (p.size() <= root) return std::nullopt;
  std::size_t cut = p.size();
  while (cut > root && !IsPathSeparator(p[cut - 1])) --cut;
  // Reached by a bare name only; "C:\a.pdf" stops at its root, 3, and gives "C:\".
  if (cut == 0) return std::nullopt;
  return WithoutTrailingSeparators(p.substr(0, cut));
}

std::size_t FirstCreatableLevel(std::string_view p) {
  // A UNC root ends before the separator after the share's name, which no level takes either.
  const std::size_t root = RootLength(p);
  const bool unc = p.size() >= 2 && IsPathSeparator(p[0]) && IsPathSeparator(p[1]);
  return unc && root < p.size() ? root + 1 : root;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t bytes) {
  // This return also keeps text[bytes] below within the text.
  if (text.size() <= bytes) return text;
  // Back to the first byte of the character that the cut would split.
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  // "aó" cut to 2 bytes: byte 2 continues "ó", so the cut moves back to 1 and leaves "a".
  return text.substr(0, bytes);
}

std::string TemporaryNameBeside(std::string_view path, std::string_view tag) {
  const std::size_t start = NameStart(path);
  std::string name(path.substr(0, start));
  name += '.';
  // The dots and ".tmp" add 6 bytes, which leaves 49 of kNameBytes for `tag`; it is not cut here.
  name += Utf8Prefix(path.substr(start), 200);
  name += '.';
  name += tag;
  name += ".tmp";
  return name;
}

}  // namespace paczki::platform
