// The placement of the Win32 dialogs and the folder chooser's start, as tables.
#include "host/DialogRules.h"

#include <gtest/gtest.h>

#include <set>

namespace paczki::host {
namespace {

// A 1024x768 screen whose work area ends above a taskbar of 30 pixels.
constexpr Rect kArea{0, 0, 1024, 738};

// The expected corner is the anchor's edge plus half the spare room, then moved into the area. For
// the first row that is 20 + (560 - 200) / 2 = 200 and 10 + (420 - 100) / 2 = 170. The owner below
// the area gives y = 750, which is pulled back to 738 - 100 = 638. For a window too large to fit,
// the left and top limits win over the right and bottom ones.
TEST(DialogRules, CentredOnTheOwnerWithinTheWorkArea) {
  struct Row {
    const char* why;
    Rect anchor;
    int width, height;
    Point expected;
  };
  const Row rows[] = {
      {"on the owner, not on the screen", {20, 10, 580, 430}, 200, 100, {200, 170}},
      {"no owner: the work area is the anchor", kArea, 200, 100, {412, 319}},
      {"an owner partly off the left and top edges", {-300, -200, 100, 100}, 200, 100, {0, 0}},
      {"an owner below the work area", {600, 700, 1000, 900}, 200, 100, {700, 638}},
      {"a window larger than the area keeps its top-left corner in it", {0, 0, 100, 100}, 1200, 800, {0, 0}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(CentredOn(r.anchor, r.width, r.height, kArea), r.expected) << r.why;
  }
}

TEST(DialogRules, ThePrintProgressWindowLeavesTheMessageReadable) {
  // The host's window, and the message window centred on it.
  const Rect host{20, 10, 580, 430};
  // Both rectangles have their centre at (300, 220), so a 200x100 window centred on the host would
  // land on the message.
  const Rect message{150, 190, 450, 250};
  struct Row {
    const char* why;
    Rect anchor;
    Rect keepClear;
    Point expected;
  };
  // Below means the message's bottom plus the gap of 10, so 250 + 10 = 260; above means its top
  // less the gap and the height, so 600 - 10 - 100 = 490. In the last row 40 pixels are free above
  // and 18 below, so above is chosen and y = -70 is moved to 0.
  const Row rows[] = {
      {"centred on the host it would cover the message: below it", host, message, {200, 260}},
      {"a message that leaves the middle free: centred as ever", host, {150, 20, 450, 80}, {200, 170}},
      {"no room below: above it", {20, 500, 580, 738}, {150, 600, 450, 700}, {200, 490}},
      {"no owner: under the message, centred under it", kArea, {350, 300, 750, 360}, {450, 370}},
      {"a narrow message at the right edge: under it, moved in",
       {824, 250, 1024, 450},
       {900, 300, 1024, 360},
       {824, 370}},
      {"no room either way: the larger side, covering what cannot be helped",
       kArea,
       {100, 40, 900, 720},
       {400, 0}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ClearOf(r.anchor, 200, 100, r.keepClear, kArea, 10), r.expected) << r.why;
  }
}

TEST(DialogRules, TheFolderChooserStartsAtWhatIsLeftOfTheStoredFolder) {
  const std::set<std::string> existing{
      "C:\\", "C:\\Etykiety", "C:\\Etykiety\\2024", "\\\\serwer\\dzial", "D:/wydruki", "etykiety"};
  // The lookup is exact, so the candidates must keep the stored spelling: a drive root with its
  // separator, and forward slashes left as they are.
  const auto exists = [&](const std::string& p) { return existing.count(p) > 0; };
  struct Row {
    const char* why;
    const char* stored;
    std::optional<std::string> expected;
  };
  const Row rows[] = {
      {"an existing folder itself", "C:\\Etykiety\\2024", "C:\\Etykiety\\2024"},
      {"trailing separators left off", "C:\\Etykiety\\2024\\\\", "C:\\Etykiety\\2024"},
      {"a deleted folder: the nearest one above", "C:\\Etykiety\\2023\\maj", "C:\\Etykiety"},
      {"everything gone but the drive", "C:\\Stare\\Etykiety", "C:\\"},
      {"a share's folder gone: the share", "\\\\serwer\\dzial\\etykiety\\u3", "\\\\serwer\\dzial"},
      {"a share that is gone: not its server", "\\\\serwer\\inny\\etykiety", std::nullopt},
      {"a drive that is gone", "E:\\Etykiety", std::nullopt},
      {"forward slashes as well", "D:/wydruki/stare", "D:/wydruki"},
      {"a relative folder", "etykiety\\u3", "etykiety"},
      {"nothing stored", "", std::nullopt},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(StartFolder(r.stored, exists), r.expected) << r.why;
  }
}

}  // namespace
}  // namespace paczki::host
