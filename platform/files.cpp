// The file operations of files.h, written once above the primitives each OS gives
// (platform/files_backend.h).
#include "platform/files.h"

#include <algorithm>

#include "platform/files_backend.h"
#include "platform/path_rules.h"
#include "platform/trace.h"

namespace paczki::platform {
namespace {

// The text names the refused call first, with the path, then the call that stood in for it.
[[noreturn]] void Throw(const backend::Failure& f, const std::string& path) {
  const std::string text = f.refusedCall ? SystemErrorText(f.refusedCode, f.refusedCall, path) + "; " +
                                               SystemErrorText(f.code, f.call)
                                         : SystemErrorText(f.code, f.call, path);
  PACZKI_TRACE(Error, "file ", trace::Quoted{path}, " not written: ", text, " [system error ", f.code, "]");
  throw FileError(text, f.code, path);
}

// The files of `folder` first, then the files below each of its folders in turn.
bool FindBelow(const std::string& folder, std::vector<FoundFile>& out) {
  const auto entries = backend::ReadFolder(folder);
  if (!entries) return false;
  for (const backend::Entry& e : *entries) {
    if (!e.folder) out.push_back({JoinPath(folder, e.name), e.created});
  }
  for (const backend::Entry& e : *entries) {
    if (e.folder && !FindBelow(JoinPath(folder, e.name), out)) return false;
  }
  return true;
}

// The folders below `folder`, each after those below it.
bool FindFoldersBelow(const std::string& folder, std::vector<FoundFile>& out) {
  const auto entries = backend::ReadFolder(folder);
  if (!entries) return false;
  for (const backend::Entry& e : *entries) {
    if (!e.folder) continue;
    const std::string path = JoinPath(folder, e.name);
    if (!FindFoldersBelow(path, out)) return false;
    out.push_back({path, e.created});
  }
  return true;
}

// The temporary file that a write fills before it takes its name, written and closed.
std::string WriteTemporaryBeside(const std::string& path, const Bytes& data) {
  const std::string temporary = TemporaryNameBeside(path, NewGuid().substr(0, 8));
  if (const auto failure = backend::WriteNewFileExclusively(temporary, data)) Throw(*failure, path);
  return temporary;
}

}  // namespace

bool FileExists(const std::string& path) {
  return !path.empty() && backend::KindOf(path) == backend::Kind::File;
}

bool FolderExists(const std::string& path) {
  return !path.empty() && backend::KindOf(path) == backend::Kind::Folder;
}

bool CreateFolders(const std::string& path) {
  if (path.empty()) return false;
  // Down from the first level that may be made; an existing level is left alone (making it again
  // may be refused for lack of rights rather than as existing), a file on the way ends it.
  for (std::size_t i = FirstCreatableLevel(path); i <= path.size(); ++i) {
    if (i < path.size() && !IsPathSeparator(path[i])) continue;
    const std::string level = path.substr(0, i);
    if (level.empty() || IsPathSeparator(level.back()) || FolderExists(level)) continue;
    // Another call may have made it in the meantime.
    if (backend::MakeFolder(level) && !FolderExists(level)) return false;
  }
  return FolderExists(path);
}

std::optional<std::vector<FoundFile>> FindFilesBelow(const std::string& folder) {
  if (!FolderExists(folder)) return std::nullopt;
  std::vector<FoundFile> out;
  if (!FindBelow(folder, out)) return std::nullopt;
  return out;
}

std::optional<std::vector<FoundFile>> FindFoldersBelow(const std::string& folder) {
  if (!FolderExists(folder)) return std::nullopt;
  std::vector<FoundFile> out;
  if (!FindFoldersBelow(folder, out)) return std::nullopt;
  return out;
}

std::optional<bool> FolderHoldsFiles(const std::string& folder) {
  const auto entries = backend::ReadFolder(folder);
  if (!entries) return std::nullopt;
  return std::any_of(entries->begin(), entries->end(), [](const backend::Entry& e) { return !e.folder; });
}

void WriteWholeFile(const std::string& path, const Bytes& data) {
  if (path.empty()) Throw(backend::NoPath(), path);
  const std::string temporary = WriteTemporaryBeside(path, data);
  if (const auto failure = backend::Rename(temporary, path, true)) {
    // The old file stays as it was; the temporary one goes.
    backend::Unlink(temporary);
    Throw(*failure, path);
  }
  PACZKI_TRACE(Info, "file ", trace::Quoted{path}, " written whole: ", data.size(), " bytes");
}

FileNames OnlyName(std::string name) {
  return [name = std::move(name)](unsigned attempt) { return attempt == 0 ? name : std::string(); };
}

std::string FirstFreeName(const FileNames& names) {
  for (unsigned attempt = 0;; ++attempt) {
    std::string name = names(attempt);
    if (name.empty() || !FileExists(name)) return name;
  }
}

std::string WriteNewFile(const FileNames& names, const Bytes& data) {
  std::string name = names(0);
  if (name.empty()) Throw(backend::NoPath(), name);
  const std::string temporary = WriteTemporaryBeside(name, data);
  for (unsigned attempt = 1;; ++attempt) {
    const auto failure = backend::Rename(temporary, name, false);
    if (!failure) {
      PACZKI_TRACE(Info, "file ", trace::Quoted{name}, " written: ", data.size(), " bytes");
      return name;
    }
    std::string next;
    if (backend::IsNameTaken(failure->code) && !FolderExists(name)) next = names(attempt);
    if (next.empty()) {
      backend::Unlink(temporary);
      Throw(*failure, name);
    }
    name = std::move(next);
  }
}

RemoveResult RemoveFile(const std::string& path) {
  switch (backend::Unlink(path)) {
    case backend::Unlinked::Yes:
      return RemoveResult::Removed;
    case backend::Unlinked::Missing: {
      const std::string folder = FolderOf(path);
      return folder.empty() || FolderExists(folder) ? RemoveResult::NotFound : RemoveResult::Failed;
    }
    case backend::Unlinked::Failed:
      break;
  }
  return RemoveResult::Failed;
}

bool RemoveEmptyFolder(const std::string& path) {
  return backend::RemoveFolder(path);
}

}  // namespace paczki::platform
