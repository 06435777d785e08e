// The fault paths of the file writes, reached through the table of system calls that the POSIX
// primitives go through (platform/posix/file_calls.h): an interrupted call, a short write, a failed
// close, a refused link or rename, a full disk. Each case looks at the folder afterwards, not only at
// the result: a label stands whole under the name its write reported, or not at all, and no
// temporary file is left beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "documents/PlikiEtykiet.h"
#include "platform/files.h"
#include "platform/posix/file_calls.h"
#include "platform/system_error.h"
#include "tests/native/documents/scratch.h"
#include "tests/support/label_race.h"
#include "tests/support/planned_faults.h"

namespace paczki {
namespace {

using platform::posix::FileCalls;
using platform::posix::SystemFileCalls;
using testing_support::Native;
using testing_support::ReadAll;
using testing_support::ScratchFolder;
using testing_support::ToBytes;

// One value for each entry of the call table, so that a planned fault can name the call it hits.
enum class Call { Open, Write, Close, Link, Renameat2, Rename, Unlink };
using Fault = testing_support::Fault<Call, int>;
using Case = testing_support::FaultCase<Call, int>;
// The lambdas below capture nothing, so the plan they consult stands at namespace scope; a test
// fills it with Plan() before it writes.
testing_support::FaultPlan<Call, int> plan;

// Fails the way a system call does: the code in errno, -1 as the result.
int Fail(int error) {
  errno = error;
  return -1;
}

// Each entry asks the plan for a fault; where none is due the real call runs, so the folder really
// changes. The initializers are positional and must keep the order of FileCalls' members.
const FileCalls kPlannedCalls{
    [](const char* path, int flags, mode_t mode) {
      const auto f = plan.Next(Call::Open);
      return f ? Fail(f->error) : SystemFileCalls().open(path, flags, mode);
    },
    [](int fd, const void* data, size_t size) -> ssize_t {
      const auto f = plan.Next(Call::Write);
      // A fault with a code writes nothing and fails. One with code 0 only caps the size:
      // {Call::Write, 0, 1000} passes on at most 1000 bytes, and a cap of 0 makes the write take
      // nothing.
      if (f && f->error) return Fail(f->error);
      return SystemFileCalls().write(fd, data, f ? std::min(size, f->bytes) : size);
    },
    [](int fd) {
      // The descriptor is really closed before a fault is reported; otherwise each planned close
      // failure would leave one open.
      const int closed = SystemFileCalls().close(fd);
      const auto f = plan.Next(Call::Close);
      return f ? Fail(f->error) : closed;
    },
    [](const char* from, const char* to) {
      const auto f = plan.Next(Call::Link);
      return f ? Fail(f->error) : SystemFileCalls().link(from, to);
    },
    [](int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
      const auto f = plan.Next(Call::Renameat2);
      return f ? Fail(f->error) : SystemFileCalls().renameat2(fromFolder, from, toFolder, to, flags);
    },
    [](const char* from, const char* to) {
      const auto f = plan.Next(Call::Rename);
      return f ? Fail(f->error) : SystemFileCalls().rename(from, to);
    },
    [](const char* path) {
      const auto f = plan.Next(Call::Unlink);
      return f ? Fail(f->error) : SystemFileCalls().unlink(path);
    },
};

class FileFaults : public ScratchFolder {
 protected:
  // The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root_))
      names.push_back(e.path().filename().string());
    // The directory iterator gives names in no set order, while the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  const Bytes label_ = testing_support::PatternedLabel();
  // googletest builds a new fixture object for each test, so the planned calls go into the table
  // anew each time.
  platform::backend::CallTable<FileCalls>::Replaced calls_{platform::posix::FileCallTable(), kPlannedCalls};
};

TEST_F(FileFaults, ANewLabelIsWholeOrNotThereAndNoTemporaryFileStays) {
  const char* const saved = "Firma - 620.pdf";
  // Each row holds the reason, the faults, the expected code (0 for success), the call the error
  // must name and the file that must stand afterwards. With ENOSYS, EEXIST, ENOSYS, for example,
  // link() is refused, the exclusive rename reports the first name taken, link() is refused again
  // for the second name, and the rename, now without a fault, puts the label under "1 - Firma -
  // 620.pdf".
  const Case cases[] = {
      {"an interrupted open is made again", {{Call::Open, EINTR}}, 0, "", saved},
      {"interrupted writes are made again", {{Call::Write, EINTR}, {Call::Write, EINTR}}, 0, "", saved},
      {"short writes go on where they stopped", {{Call::Write, 0, 1000}, {Call::Write, 0, 1}}, 0, "", saved},
      {"an interrupted link is made again", {{Call::Link, EINTR}}, 0, "", saved},
      {"an interrupted removal of the temporary name is made again", {{Call::Unlink, EINTR}}, 0, "", saved},
      {"a name taken in the meantime sends the label on",
       {{Call::Link, EEXIST}},
       0,
       "",
       "1 - Firma - 620.pdf"},
      {"no hard links (vfat answers EPERM): the exclusive rename takes the name",
       {{Call::Link, EPERM}},
       0,
       "",
       saved},
      {"no hard links (EOPNOTSUPP), the rename interrupted once",
       {{Call::Link, EOPNOTSUPP}, {Call::Renameat2, EINTR}},
       0,
       "",
       saved},
      {"no hard links, a name taken in the meantime",
       {{Call::Link, ENOSYS}, {Call::Renameat2, EEXIST}, {Call::Link, ENOSYS}},
       0,
       "",
       "1 - Firma - 620.pdf"},
      {"a full disk in mid-file", {{Call::Write, 0, 4096}, {Call::Write, ENOSPC}}, ENOSPC, "write", ""},
      {"a write that takes nothing and gives no code", {{Call::Write, 0, 0}}, EIO, "write", ""},
      {"a full disk that shows only at close", {{Call::Close, EDQUOT}}, EDQUOT, "close", ""},
      {"an interrupted close is not made again: what it had to write may be lost",
       {{Call::Close, EINTR}},
       EINTR,
       "close",
       ""},
      {"the first failure is the reason, not the close after it",
       {{Call::Write, ENOSPC}, {Call::Close, EIO}},
       ENOSPC,
       "write",
       ""},
      {"a refused open", {{Call::Open, EACCES}}, EACCES, "open", ""},
      {"a link that fails for another reason than a missing feature", {{Call::Link, EIO}}, EIO, "link", ""},
      {"no hard links and no exclusive rename (an old kernel, a FUSE mount)",
       {{Call::Link, EPERM}, {Call::Renameat2, EINVAL}},
       EINVAL,
       "renameat2",
       ""},
  };
  // Names() goes in as a function because the folder has to be read after the write, not when the
  // arguments are built.
  for (const Case& c : cases)
    testing_support::ExpectANewLabelWholeOrNotThere(plan, c, Folder(), [&] { return Names(); });
}

TEST_F(FileFaults, AnInterruptedCloseIsNotMadeAgain) {
  plan.Plan({{Call::Close, EINTR}});
  EXPECT_FALSE(documents::ZapiszPlikEtykiety2(platform::OnlyName(In("a.pdf")), label_));
  // Linux releases the descriptor even when close() reports EINTR; a second close could hit a
  // descriptor that another thread has just been given.
  EXPECT_EQ(plan.Made(Call::Close), 1);
  EXPECT_EQ(Names(), std::vector<std::string>{});
}

// Both reasons of a claim that neither link() nor the exclusive rename could make.
TEST_F(FileFaults, ARefusedClaimKeepsBothReasons) {
  // EPERM from link() moves the claim on to the exclusive rename, whose ENOSYS then ends it.
  plan.Plan({{Call::Link, EPERM}, {Call::Renameat2, ENOSYS}});
  const std::string name = In("Firma - 620.pdf");
  try {
    platform::WriteNewFile(platform::OnlyName(name), label_);
    ADD_FAILURE() << "no failure";
  } catch (const platform::FileError& e) {
    // The two failures are joined by "; ", the path standing only in the first, while Code()
    // carries the second.
    EXPECT_EQ(std::string(e.what()), platform::SystemErrorText(EPERM, "link", name) + "; " +
                                         platform::SystemErrorText(ENOSYS, "renameat2"));
    EXPECT_EQ(e.Code(), static_cast<std::uint32_t>(ENOSYS)) << "what still fails";
    EXPECT_EQ(e.Path(), name);
  }
  EXPECT_EQ(Names(), std::vector<std::string>{});
}

// Where link() is refused, a taken name still sends the label on to the next one, and the label
// that stands there stays as it is.
TEST_F(FileFaults, WithoutHardLinksATakenNameIsLeftAlone) {
  MakeFile("Firma - 620.pdf", "wcześniejsza");
  // Two link faults, one for each name tried. No fault is planned for the rename: it really runs,
  // and the file made above is what makes it report the first name as taken.
  plan.Plan({{Call::Link, EPERM}, {Call::Link, EPERM}});
  const auto name = documents::ZapiszPlikEtykiety2(
      documents::NazwyEtykiety(Folder(), "Firma", "620", "17", "pdf"), ToBytes("nowa"));
  EXPECT_EQ(name, In("1 - Firma - 620.pdf"));
  EXPECT_EQ(plan.Made(Call::Renameat2), 2) << "the first name was tried and found taken";
  EXPECT_EQ(ReadAll(In("Firma - 620.pdf")), "wcześniejsza");
  EXPECT_EQ(Names(), (std::vector<std::string>{"1 - Firma - 620.pdf", "Firma - 620.pdf"}));
}

// Writers sharing a folder on a file system without hard links: the exclusive rename alone keeps
// two writers from one name.
TEST_F(ScratchFolder, WritersSharingAFolderWithoutHardLinksKeepEveryLabel) {
  // Only link() differs from the system's table, and it refuses on each call, where planned faults
  // would run out. The plan is left out altogether, so the writers share no state through it;
  // errno, which Fail sets, is separate for each thread.
  FileCalls noLinks = SystemFileCalls();
  noLinks.link = [](const char*, const char*) { return Fail(EPERM); };
  const platform::backend::CallTable<FileCalls>::Replaced calls(platform::posix::FileCallTable(), noLinks);
  testing_support::WritersSharingAFolderKeepEveryLabel(Folder(), 8, 200);
}

// A rewrite (the pickup protocol) replaces yesterday's file whole or leaves it as it was.
TEST_F(FileFaults, ARewriteReplacesTheFileWholeOrLeavesItAsItWas) {
  // The last field stays empty here, as the file's name is fixed and is not read from the case.
  const Case cases[] = {
      {"an interrupted rename is made again", {{Call::Rename, EINTR}}, 0, "", ""},
      {"short writes", {{Call::Write, 0, 10}, {Call::Write, 0, 20000}}, 0, "", ""},
      {"a refused rename", {{Call::Rename, EBUSY}}, EBUSY, "rename", ""},
      {"a full disk in mid-file", {{Call::Write, 0, 100}, {Call::Write, ENOSPC}}, ENOSPC, "write", ""},
      {"a failure shown only at close", {{Call::Close, EIO}}, EIO, "close", ""},
  };
  const std::string path = In("Protokół - 30.06.2023.pdf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Written again for each case, because a successful one leaves the label under this name.
    MakeFile("Protokół - 30.06.2023.pdf", "wczorajszy");
    plan.Plan(c.faults);
    try {
      platform::WriteWholeFile(path, label_);
      // Reached only when nothing was thrown, so a case that expects a code fails here.
      EXPECT_EQ(c.code, 0) << "replaced";
      // Compared inside EXPECT_TRUE, so that a failure does not print the whole label.
      EXPECT_TRUE(ReadAll(path) == std::string(label_.begin(), label_.end())) << "the file is cut";
    } catch (const platform::FileError& e) {
      EXPECT_EQ(e.Code(), static_cast<std::uint32_t>(c.code)) << e.what();
      // For the refused rename this looks for " (rename: " and the path: the message names the
      // failed call and the file asked for, not the temporary one.
      EXPECT_NE(std::string(e.what()).find(std::string(" (") + c.call + ": " + path), std::string::npos)
          << e.what();
      EXPECT_EQ(ReadAll(path), "wczorajszy");
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"Protokół - 30.06.2023.pdf"}) << "the temporary file stayed";
    // Without this check a case that expects success would also pass if the write no longer made
    // the call its fault waits for.
    EXPECT_TRUE(plan.AllTaken()) << "a planned fault was never reached";
  }
}

}  // namespace
}  // namespace paczki
