// Printer discovery against a private CUPS server: exact names only, and a listing that fails
// shows its box once per question.
#include "printing/PrintTools.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/PrinterList.h"
#include "host/scripted/script.h"
#include "tests/support/cups_server.h"

namespace paczki::printing {
namespace {

namespace scripted = host::scripted;
using testing_support::CupsServer;

// Asks PrintTools which printers are installed while a CupsServer built by each test plays the
// spooler, and checks both the answers and the dialogs the scripted host recorded. The recorded
// events outlive a single call, so a test calls scripted::Reset() before it counts them. Boxes()
// filters that record down to message boxes and returns copies, which stay usable after a later
// reset. The same question is put to a server with queues, one without queues and one that has
// stopped.
std::vector<scripted::Event> Boxes() {
  std::vector<scripted::Event> out;
  for (const auto& e : scripted::Events())
    if (e.kind == scripted::EventKind::MessageBox) out.push_back(e);
  return out;
}

struct NameCase {
  // Optional, so that a missing name and an empty one are two separate cases; both must be
  // unavailable.
  std::optional<std::string> name;
  bool available;
  const char* why;
};

TEST(PrinterDiscovery, OnlyTheExactNameIsAvailable) {
  scripted::Reset();
  // Created out of alphabetical order, so the listing below shows the sorting and not merely the
  // order of creation.
  CupsServer cups({"ZPL1", "Biuro_HP"});
  EXPECT_EQ(PrintTools::ListaDostepnychDrukarek(), (std::vector<std::string>{"Biuro_HP", "ZPL1"}))
      << "every queue, in the order the spooler gives (by name)";
  const NameCase cases[] = {
      {"ZPL1", true, "as the spooler spells it"},
      {"Biuro_HP", true, "any installed printer, not only the first"},
      {"zpl1", false, "letter case counts, though the spooler itself would open it"},
      {"ZPL1 ", false, "a trailing space is not trimmed"},
      {" ZPL1", false, "nor a leading one"},
      {"ZPL", false, "a prefix is no match"},
      {"", false, "the empty name"},
      {std::nullopt, false, "no name at all"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(PrintTools::SprawdzDostepnoscDrukarki(c.name), c.available);
  }
  EXPECT_TRUE(scripted::Events().empty()) << "a working spooler shows nothing";
}

TEST(PrinterDiscovery, NoPrintersInstalled) {
  scripted::Reset();
  CupsServer cups({});
  EXPECT_TRUE(PrintTools::ListaDostepnychDrukarek().empty());
  EXPECT_FALSE(PrintTools::SprawdzDostepnoscDrukarki("ZPL1"));
  EXPECT_FALSE(PrintTools::SprawdzDostepnoscDrukarki(""));
  EXPECT_TRUE(scripted::Events().empty()) << "no printers is no failure";
}

TEST(PrinterDiscovery, EveryCheckAsksTheSpoolerAgain) {
  scripted::Reset();
  CupsServer cups({"ZPL1", "ZPL2"});
  EXPECT_TRUE(PrintTools::SprawdzDostepnoscDrukarki("ZPL2"));
  // The server keeps running with ZPL1, so the next false comes from the missing queue and not
  // from a failed listing. A list kept from the first check would still answer true.
  cups.RemoveQueue("ZPL2");
  EXPECT_FALSE(PrintTools::SprawdzDostepnoscDrukarki("ZPL2")) << "removed since the last check";
  EXPECT_TRUE(PrintTools::SprawdzDostepnoscDrukarki("ZPL1"));
}

TEST(PrinterDiscovery, APrintServerThatIsGoneShowsTheBoxOncePerCheck) {
  scripted::Reset();
  CupsServer cups({"ZPL1"});
  cups.Stop();

  EXPECT_TRUE(PrintTools::ListaDostepnychDrukarek().empty());
  // Copied before the reset further down, because the text of this first box is compared there
  // with the one the choosers cause.
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  const std::string prefix = "Błąd podczas pobierania listy drukarek:\r\n";
  EXPECT_EQ(boxes[0].text.substr(0, prefix.size()), prefix);
  EXPECT_GT(boxes[0].text.size(), prefix.size()) << "followed by the reason";
  EXPECT_EQ(boxes[0].caption, "Błąd");
  EXPECT_EQ(boxes[0].number, 1) << "the error icon";

  EXPECT_FALSE(PrintTools::SprawdzDostepnoscDrukarki("ZPL1"));
  EXPECT_FALSE(PrintTools::SprawdzDostepnoscDrukarki("ZPL1"));
  // The listing above showed one box and the two checks one each: 1 + 2 = 3.
  EXPECT_EQ(Boxes().size(), 3u) << "one box for each check, no more";

  // The host's printer choosers read the list through the same function: nothing (the chooser
  // does not open) rather than an empty list, after the same box.
  scripted::Reset();
  EXPECT_EQ(host::ZainstalowaneDrukarkiLubKomunikat(), std::nullopt);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, boxes[0].text);
}

}  // namespace
}  // namespace paczki::printing
