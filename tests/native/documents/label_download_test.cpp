// The label download export from end to end: the real gateway over unixODBC + FreeTDS against the
// TDS test server with its selection, labels and settings, the host's dialogs answered by the
// scripted backend, files on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "exports/ExportedFunc.h"
#include "host/scripted/script.h"
#include "platform/files.h"
#include "tds_standin/server.h"
#include "tests/native/documents/scratch.h"
#include "tests/support/cups_server.h"

namespace paczki {
namespace {

namespace fs = std::filesystem;
namespace scripted = host::scripted;
using scripted::EventKind;
using testing_support::Kinds;
using testing_support::Native;
using testing_support::ReadAll;
using testing_support::ToBytes;

// Drives the label export through its public entry point and judges it by what it leaves behind:
// the recorded dialog events, the ids asked of the label procedure, the files on disk and, for
// ZPL, the jobs in a print queue. A test seeds the TDS server with parcels, labels and settings,
// queues the dialog answers, makes the call and then compares those traces. The dialog script is
// shared by the whole process, so it is reset before each test and between calls. Answers must be
// queued before the call that consumes them, and one left over at the end fails the test.
constexpr int kIdFirmy = 3, kIdUzytkownika = 7, kIdObiektu = 11;
const char kGrupowo[] = "Czy chcesz grupowo pobrać etykiety dla zaznaczonych paczek?";
const char kFolder[] = "Czy otworzyć folder z pobranymi etykietami?";
const char kPlik[] = "Czy otworzyć plik etykiety?";

// One text per recorded event, in order. A ShellOpen event carries the path it opened, so a call
// answered with yes ends in a path after the questions.
std::vector<std::string> Texts() {
  std::vector<std::string> texts;
  for (const auto& e : scripted::Events()) texts.push_back(e.text);
  return texts;
}

// The names of the files below `folder`, relative to it, sorted.
std::set<std::string> FilesBelow(const std::string& at) {
  // Test paths are written with backslashes; Native turns them into the form std::filesystem needs
  // here.
  const fs::path folder = Native(at);
  std::set<std::string> names;
  // The iterator would throw on a missing folder. Returning an empty set lets a test state
  // "nothing was written" even where the folder does not exist.
  if (!fs::exists(folder)) return names;
  // Directories themselves are not listed, so a folder left empty, or one standing in the place of
  // a file, does not show up in the result.
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) names.insert(fs::relative(e.path(), folder).string());
  return names;
}

// GoogleTest builds a new fixture object for each test, so server_ starts without the parcels and
// settings of the test before. What outlives a test is process-wide: the dialog script and the
// environment, which SetUp and TearDown handle.
class LabelDownload : public testing_support::ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    scripted::Reset();
    MakeFolder("etykiety");
    MakeFolder("tmp");
    // The call's temporary label folders land inside the test's own folder.
    tmpdir_.emplace("TMPDIR", Native(In("tmp")) + "/");
  }
  void TearDown() override {
    // This turns every queued answer into an expectation: a test that queues two yeses fails if
    // the call asked one question, even when its other checks pass.
    EXPECT_EQ(scripted::PendingAnswers(), 0u) << "a dialog the test expected never came";
    // Dropped by hand so that TMPDIR no longer points into the scratch folder when the base class
    // tears down; the member's own destructor would run only after that.
    tmpdir_.reset();
    ScratchFolder::TearDown();
  }

  std::string Call() { return CallAs(kIdUzytkownika); }
  // The ids travel as text, as the export takes them. The returned string is empty in the ordinary
  // case, and also after a cancelled dialog or a failure already shown; it carries the printer's
  // message when printing fails.
  std::string CallAs(int user) {
    return exports::ExportedFunc::PaczkiPobierzEtykiete(server_.connection_string(), std::to_string(kIdFirmy),
                                                        std::to_string(user), std::to_string(kIdObiektu), "5",
                                                        "0");
  }

  std::string Labels() const { return In("etykiety"); }
  // Removing and recreating the folder also clears names already taken; otherwise the next call
  // could save under a counter name such as "... (1).pdf".
  void EmptyLabelFolder() const {
    fs::remove_all(Native(Labels()));
    MakeFolder("etykiety");
  }
  // The next call of a test: nothing recorded, nothing selected unless `keepSelection`.
  void Again(bool keepSelection = true) {
    // Clears the selection of every user. Parcels, labels, parameters and settings stay as they
    // were, so a test that changes one of those must set it again itself.
    if (!keepSelection) server_.exec_sql("DELETE FROM ZAZNACZONE");
    server_.clear_calls();
    scripted::Reset();
  }
  // Writes the setting without looking at the path, which lets tests store a folder that does not
  // exist.
  void UseLabelFolder(const std::string& folder) {
    server_.set_user_setting(kIdUzytkownika, "PdfKatalog", folder, kIdFirmy);
  }
  // A selected parcel with its label.
  void Parcel(int id, const std::string& operatorCode, const std::string& kontrahent, const std::string& nr,
              std::optional<std::string> label, const std::string& format = "pdf") {
    // The dispatch number is derived from the id, 40 + id, and the date is fixed. Parcel 17
    // therefore gets 57, the number expected later in "etykieta_zbiorcza_57 - 2024-05-06.zpl".
    server_.add_parcel(id, operatorCode, kontrahent, nr, 40 + id, "2024-05-06");
    server_.select_parcel(kIdUzytkownika, id);
    // No value and an empty string are different set-ups: std::nullopt stores no label for the
    // parcel, while "" stores an empty document. Tests use both, and the export must treat both as
    // a missing label.
    if (label) server_.set_label(id, ToBytes(*label), format);
  }
  // Two ShipX parcels of a company that asks for one combined label.
  void CombinedShipxSelection() {
    server_.set_company_parameter(kIdFirmy, "SHIPXZbiorczeEtykiety", "Tak");
    Parcel(1, "SHIPX", "Nowak", "NR1", "%PDF 1");
    Parcel(2, "SHIPX", "Kowalski", "NR2", "%PDF 2");
  }
  // The label folder stored as the user's setting, if any.
  std::vector<std::string> StoredLabelFolder() {
    // The query does not filter by user, so a comparison with a one-element list also proves that
    // a new choice replaced the old value instead of adding a second row.
    std::vector<std::string> values;
    for (const auto& r : server_.exec_sql("SELECT WARTOSC FROM PARAM_KONF WHERE KOD = 'PdfKatalog'"))
      values.push_back(r.at(0).value_or("NULL"));
    return values;
  }
  // The parcel ids the label procedure was asked for, in order.
  std::vector<std::string> FetchedIds() {
    // Read from the server's record of calls, so it shows what was requested even when no label
    // came back. The id "0" stands for the combined label of the whole selection.
    std::vector<std::string> ids;
    for (const auto& c : server_.calls()) {
      if (c.procedure != "AUK_PobierzEtykiete") continue;
      for (const auto& p : c.params)
        if (p.name == "@id_paczki") ids.push_back(p.value.value_or("NULL"));
    }
    return ids;
  }
  std::string TodayShort() const { return platform::ShortDate(platform::LocalNow()); }

  tds_standin::TestServer server_;
  const testing_support::ScopedEnv polish_{"LC_ALL", "pl_PL.UTF-8"};
  // Optional because the path is known only once SetUp has made the scratch folder.
  std::optional<testing_support::ScopedEnv> tmpdir_;
};

TEST_F(LabelDownload, NoSelectionNoDialog) {
  // With a valid folder stored, a missing setting cannot be what brings up a dialog here.
  UseLabelFolder(Labels());
  EXPECT_EQ(Call(), "");
  EXPECT_TRUE(scripted::Events().empty());
  EXPECT_TRUE(FetchedIds().empty());
}

TEST_F(LabelDownload, NoToTheGroupQuestionFetchesNothing) {
  UseLabelFolder(Labels());
  Parcel(1, "SHIPX", "Nowak", "NR1", "%PDF 1");
  Parcel(2, "SHIPX", "Kowalski", "NR2", "%PDF 2");
  scripted::QueueNo();
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(Texts(), std::vector<std::string>{kGrupowo});
  EXPECT_TRUE(FetchedIds().empty());
  EXPECT_TRUE(FilesBelow(Labels()).empty());
}

TEST_F(LabelDownload, CombinedShipxLabelThenTheFolderQuestion) {
  UseLabelFolder(Labels());
  server_.set_company_parameter(kIdFirmy, "SHIPXZbiorczeEtykiety", "Tak");
  Parcel(1, "SHIPX", "Nowak", "NR1", "%PDF 1");
  Parcel(2, "DPD", "Kowalski", "NR2", "%PDF 2");
  // The combined document is stored under parcel id 0, the id the export asks for in combined
  // mode.
  server_.set_label(0, ToBytes("%PDF zbiorcza"), "PDF");
  scripted::QueueYes();
  scripted::QueueYes();
  EXPECT_EQ(Call(), "");

  EXPECT_EQ(FetchedIds(), std::vector<std::string>{"0"}) << "one document for the whole selection";
  const std::string name = "etykieta_zbiorcza-" + TodayShort() + ".pdf";
  EXPECT_EQ(FilesBelow(Labels()), std::set<std::string>{name});
  EXPECT_EQ(ReadAll(Labels() + "\\" + name), "%PDF zbiorcza");
  EXPECT_EQ(Kinds(), (std::vector<EventKind>{EventKind::Pytanie, EventKind::Pytanie, EventKind::ShellOpen}));
  // Three events: the two questions, then the folder path handed to the shell because the second
  // answer was yes.
  EXPECT_EQ(Texts(), (std::vector<std::string>{kGrupowo, kFolder, Labels()}));

  // The same day again: the first free counter, and no to the folder question opens nothing.
  Again();
  scripted::QueueYes();
  scripted::QueueNo();
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(FilesBelow(Labels()),
            (std::set<std::string>{name, "etykieta_zbiorcza-" + TodayShort() + " (1).pdf"}));
  EXPECT_EQ(Texts(), (std::vector<std::string>{kGrupowo, kFolder}));
}

TEST_F(LabelDownload, CombinedLabelChecksTheFolderBeforeTheFetch) {
  CombinedShipxSelection();
  server_.set_label(0, ToBytes("%PDF zbiorcza"), "pdf");

  // No folder set and the chooser cancelled: nothing is fetched or stored.
  scripted::QueueYes();
  scripted::QueueNothing();
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(Kinds(), (std::vector<EventKind>{EventKind::Pytanie, EventKind::WybierzFolder}));
  EXPECT_TRUE(FetchedIds().empty());
  EXPECT_TRUE(StoredLabelFolder().empty());

  // A folder that was deleted asks as well; the chosen one gets the label and is stored.
  UseLabelFolder(In("usuniety"));
  Again();
  scripted::QueueYes();
  scripted::QueueFolder(Labels());
  scripted::QueueNo();
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(Kinds(),
            (std::vector<EventKind>{EventKind::Pytanie, EventKind::WybierzFolder, EventKind::Pytanie}));
  EXPECT_EQ(FilesBelow(Labels()), std::set<std::string>{"etykieta_zbiorcza-" + TodayShort() + ".pdf"});
  // The missing path stored before the call has been overwritten by the chosen folder, not kept
  // beside it.
  EXPECT_EQ(StoredLabelFolder(), std::vector<std::string>{Labels()});
  EXPECT_TRUE(FilesBelow(In("tmp")).empty()) << "the combined label never goes to a temporary folder";
}

TEST_F(LabelDownload, NoCombinedLabelEndsTheCallQuietly) {
  UseLabelFolder(Labels());
  CombinedShipxSelection();
  for (const char* why : {"no label", "an empty document"}) {
    SCOPED_TRACE(why);
    Again();
    // The order of the two cases matters: the first pass needs id 0 to have no label at all, and
    // the label stored in the second pass is not taken away again.
    if (std::string(why) == "an empty document") server_.set_label(0, ToBytes(""), "pdf");
    scripted::QueueYes();
    EXPECT_EQ(Call(), "");
    EXPECT_EQ(FetchedIds(), std::vector<std::string>{"0"}) << "no label one by one instead";
    EXPECT_EQ(Texts(), std::vector<std::string>{kGrupowo});
    EXPECT_TRUE(FilesBelow(Labels()).empty());
  }
}

// The two comparisons differ in strictness. The first row's carrier code is trimmed first, so "
// SHIPX\t" still counts, while the company's value must be exactly "Tak", so " Tak " and "tak"
// both fall back to fetching parcels 1 and 2 one by one.
TEST_F(LabelDownload, CombinedLabelOnlyForShipxAndExactlyTak) {
  struct Row {
    const char* why;
    const char* firstOperator;
    const char* value;
    bool combined;
  } rows[] = {
      {"the switch as the company sets it", "SHIPX", "Tak", true},
      {"the first row's code is trimmed", " SHIPX\t", "Tak", true},
      {"lower case is not Tak", "SHIPX", "tak", false},
      {"the stored value is not trimmed", "SHIPX", " Tak ", false},
      {"only the first row's carrier counts", "DPD", "Tak", false},
  };
  UseLabelFolder(Labels());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // Drops the previous row's selection, since this row selects parcels 1 and 2 again with
    // another carrier code.
    Again(false);
    server_.set_company_parameter(kIdFirmy, "SHIPXZbiorczeEtykiety", row.value);
    Parcel(1, row.firstOperator, "Nowak", "NR1", "%PDF 1");
    Parcel(2, "SHIPX", "Kowalski", "NR2", "%PDF 2");
    // The combined label is available in every row, so a row that expects "1", "2" proves that it
    // was not asked for, not merely that it was absent.
    server_.set_label(0, ToBytes("%PDF zbiorcza"), "pdf");
    scripted::QueueYes();
    scripted::QueueNo();
    EXPECT_EQ(Call(), "");
    const std::vector<std::string> expected =
        row.combined ? std::vector<std::string>{"0"} : std::vector<std::string>{"1", "2"};
    EXPECT_EQ(FetchedIds(), expected);
    EXPECT_EQ(Texts(), (std::vector<std::string>{kGrupowo, kFolder}));
    EmptyLabelFolder();
  }
}

TEST_F(LabelDownload, OneByOneSavesEveryPdfUnderItsName) {
  // The setting ends in a backslash. The files must still land directly in the folder, and the
  // shell is given the path as it was stored, backslash included.
  UseLabelFolder(Labels() + "\\");
  Parcel(1, "SHIPX", "Zakład Usług Różnych", "620001", "%PDF jeden");
  Parcel(2, "SHIPX", "", "620002", "%PDF dwa", "PDF");
  // The format text "pdfa" still yields a ".pdf" file. The three parcels also cover the naming
  // steps: customer and number, number with internal id when the customer is empty, and internal
  // id alone when both are.
  Parcel(3, "SHIPX", "", "", "%PDF trzy", "pdfa");
  scripted::QueueYes();
  scripted::QueueYes();
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(FilesBelow(Labels()), (std::set<std::string>{"Zakład Usług Różnych - 620001.pdf",
                                                         "620002nr wewn 2.pdf", "Nr wewn 3.pdf"}));
  EXPECT_EQ(ReadAll(Labels() + "\\Nr wewn 3.pdf"), "%PDF trzy");
  EXPECT_EQ(Texts(), (std::vector<std::string>{kGrupowo, kFolder, Labels() + "\\"}));
}

TEST_F(LabelDownload, AMissingLabelStopsTheLoopThere) {
  UseLabelFolder(Labels());
  Parcel(1, "SHIPX", "Nowak", "NR1", "%PDF 1");
  Parcel(2, "SHIPX", "Kowalski", "NR2", "%PDF 2");
  Parcel(3, "SHIPX", "Wiśniewski", "NR3", std::nullopt);
  // Parcel 4 has a good label, so its absence from the fetched ids shows that the loop ended at
  // parcel 3 rather than skipping it.
  Parcel(4, "SHIPX", "Wójcik", "NR4", "%PDF 4");
  scripted::QueueYes();
  // The folder question still comes after the early stop, because two PDFs were saved before it.
  scripted::QueueNo();
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(FetchedIds(), (std::vector<std::string>{"1", "2", "3"})) << "nothing after the missing label";
  EXPECT_EQ(FilesBelow(Labels()), (std::set<std::string>{"Nowak - NR1.pdf", "Kowalski - NR2.pdf"}));
  EXPECT_EQ(Texts(), (std::vector<std::string>{kGrupowo, kFolder}));

  // An empty document counts as missing too: nothing to save or open.
  server_.set_label(3, ToBytes(""), "pdf");
  Again();
  scripted::QueueYes();
  scripted::QueueNo();
  EXPECT_EQ(Call(), "");
  // The first call's files are still in the folder, so only the requests are compared here.
  EXPECT_EQ(FetchedIds(), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(LabelDownload, OnlyTheLastPdfWriteDecidesTheFolderQuestion) {
  UseLabelFolder(Labels());
  Parcel(1, "SHIPX", "Nowak", "NR1", "%PDF 1");
  Parcel(2, "SHIPX", "Kowalski", "NR2", "%PDF 2");
  // A folder standing where the second file would go: that write fails, even for root.
  MakeFolder("etykiety\\Kowalski - NR2.pdf");
  // One answer only: the folder question must not come. The first PDF was saved, but the last
  // write failed, and that result decides.
  scripted::QueueYes();
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(ReadAll(Labels() + "\\Nowak - NR1.pdf"), "%PDF 1");
  EXPECT_EQ(Texts(), std::vector<std::string>{kGrupowo}) << "the failed write is silent";
}

// In a one-by-one download a stored folder that no longer exists leads to a temporary one, without
// a chooser. An unset folder, or a missing one in combined mode, brings up the chooser instead.
TEST_F(LabelDownload, ADeletedFolderGivesATemporaryFolderWithoutAsking) {
  UseLabelFolder(In("usuniety"));
  Parcel(1, "SHIPX", "Nowak", "NR1", "%PDF 1");
  Parcel(2, "SHIPX", "Kowalski", "NR2", "%PDF 2");
  scripted::QueueYes();
  scripted::QueueYes();
  EXPECT_EQ(Call(), "");

  // One folder <guid>/<idUzytkownika> of this call holds both labels.
  const auto files = FilesBelow(In("tmp"));
  // Has to be fatal: the next lines dereference files.begin(), which is undefined for an empty
  // set.
  ASSERT_EQ(files.size(), 2u);
  const fs::path first = fs::path(*files.begin());
  // The names are relative to the TMPDIR folder, so the first path component is the folder
  // generated for this call. 36 characters is a GUID in text form without braces: 32 hex digits
  // and 4 hyphens.
  const std::string guid = first.begin()->string();
  EXPECT_EQ(guid.size(), 36u);
  EXPECT_EQ(files, (std::set<std::string>{guid + "/7/Kowalski - NR2.pdf", guid + "/7/Nowak - NR1.pdf"}));
  EXPECT_EQ(Kinds(), (std::vector<EventKind>{EventKind::Pytanie, EventKind::Pytanie, EventKind::ShellOpen}))
      << "no folder chooser";
  // Both sides go through Native because the opened path may use the other separator.
  EXPECT_EQ(Native(Texts()[2]), Native(In("tmp")) + "/" + guid + "/7") << "the temporary folder is opened";
  EXPECT_FALSE(fs::exists(Native(In("usuniety"))));
}

TEST_F(LabelDownload, NoFolderSetAsksOnceAndStoresTheChoice) {
  Parcel(1, "SHIPX", "Nowak", "NR1", "%PDF 1");
  Parcel(2, "SHIPX", "Kowalski", "NR2", "%PDF 2");
  scripted::QueueYes();
  // One folder answer for two PDFs: the choice made for the first label must serve the second one
  // too.
  scripted::QueueFolder(Labels());
  scripted::QueueNo();
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(Kinds(),
            (std::vector<EventKind>{EventKind::Pytanie, EventKind::WybierzFolder, EventKind::Pytanie}));
  EXPECT_EQ(FilesBelow(Labels()), (std::set<std::string>{"Nowak - NR1.pdf", "Kowalski - NR2.pdf"}));

  // A cancelled choice ends the call before anything is written.
  server_.exec_sql("DELETE FROM PARAM_KONF");
  // With the label folder gone as well, a PDF could only have ended up in the temporary folder,
  // which is checked below.
  fs::remove_all(Native(Labels()));
  Again();
  scripted::QueueYes();
  scripted::QueueNothing();
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(Kinds(), (std::vector<EventKind>{EventKind::Pytanie, EventKind::WybierzFolder}));
  EXPECT_TRUE(FilesBelow(In("tmp")).empty());
}

// Polish Post files are named from the dispatch number and date, others from customer and parcel
// number. The carrier code must match exactly here, so the trailing space in the second row
// selects the ordinary name. In the third row the separators are dropped from the date: "..", "\",
// "..", "/", "06", "/", "05" becomes "....0605", which stays a plain file name inside the folder.
TEST_F(LabelDownload, SingleParcelNames) {
  struct Row {
    const char* why;
    const char* operatorCode;
    const char* dataNadania;
    const char* expected;
  } rows[] = {
      {"Polish Post: named after the dispatch", "POCZTAPOL", "2024-05-06",
       "etykieta_zbiorcza_881 - 2024-05-06.pdf"},
      {"the code is compared untrimmed", "POCZTAPOL ", "2024-05-06", "Zakład Usług - 620017.pdf"},
      {"a dispatch date cannot lead the file out of the folder", "POCZTAPOL", "..\\../06/05",
       "etykieta_zbiorcza_881 - ....0605.pdf"},
  };
  UseLabelFolder(Labels());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // Each row registers parcel 17 anew with its own carrier code and date, so the old selection
    // has to go first.
    Again(false);
    server_.add_parcel(17, row.operatorCode, "Zakład Usług", "620017", 881, row.dataNadania);
    server_.select_parcel(kIdUzytkownika, 17);
    server_.set_label(17, ToBytes("%PDF siedemnaście"), "PDF");
    scripted::QueueYes();
    EXPECT_EQ(Call(), "");
    const std::string file = Labels() + "\\" + row.expected;
    EXPECT_EQ(ReadAll(file), "%PDF siedemnaście");
    EXPECT_EQ(FilesBelow(Labels()).size(), 1u);
    EXPECT_EQ(Texts(), (std::vector<std::string>{kPlik, file})) << "no group question for one parcel";
    EXPECT_EQ(Kinds().back(), EventKind::ShellOpen);
    EmptyLabelFolder();
  }
}

// For a single parcel the folder is settled before the label counts: the chooser appears even
// though there is no label to save.
TEST_F(LabelDownload, SingleParcelChecksTheFolderFirst) {
  // No folder set and no label: the chooser still comes, and its choice is stored.
  Parcel(17, "SHIPX", "Nowak", "NR17", std::nullopt);
  scripted::QueueFolder(Labels());
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(Kinds(), std::vector<EventKind>{EventKind::WybierzFolder});
  const auto stored = server_.exec_sql("SELECT WARTOSC FROM PARAM_KONF WHERE KOD = 'PdfKatalog'");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0][0], Labels());

  // A cancelled chooser with a PDF label: nothing is written and nothing is asked.
  server_.exec_sql("DELETE FROM PARAM_KONF");
  server_.set_label(17, ToBytes("%PDF"), "pdf");
  Again();
  scripted::QueueNothing();
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(Kinds(), std::vector<EventKind>{EventKind::WybierzFolder});
  // Looks through the whole scratch folder, so neither the label folder nor the temporary one may
  // hold a file.
  EXPECT_TRUE(FilesBelow(Folder()).empty());

  // No to the file question opens nothing.
  UseLabelFolder(Labels());
  Again();
  scripted::QueueNo();
  EXPECT_EQ(Call(), "");
  // The single text is the question itself; a shell open would have added the path as a second
  // one.
  EXPECT_EQ(Texts(), std::vector<std::string>{kPlik});
}

TEST_F(LabelDownload, AnIdThatDoesNotConvertShowsOneInformationBox) {
  UseLabelFolder(Labels());
  Parcel(1, "SHIPX", "Nowak", "NR1", "%PDF 1");
  // Beyond int32: the label procedure cannot take it.
  server_.exec_sql(
      "INSERT INTO AUK_PACZKA (ID_PACZKI, KOD_OPERATORA, KONTRAHENT, NR_PACZKI) VALUES (3000000000, 'SHIPX', "
      "'Duży', 'NR3')");
  // Session 7 is kIdUzytkownika, so the row joins that user's selection. The id 3000000000 exceeds
  // the int32 maximum of 2147483647.
  server_.exec_sql("INSERT INTO ZAZNACZONE (ID_SESJI, ID) VALUES (7, 3000000000)");
  scripted::QueueYes();
  EXPECT_EQ(Call(), "");
  // The error ends the call at once: the folder question is not asked, although the first PDF was
  // saved before it.
  EXPECT_EQ(Kinds(), (std::vector<EventKind>{EventKind::Pytanie, EventKind::Informacja}));
  EXPECT_EQ(Texts()[1],
            "Wystąpił błąd:\r\nWartość „3000000000” kolumny ID_PACZKI nie jest liczbą całkowitą.");
  EXPECT_EQ(FilesBelow(Labels()), std::set<std::string>{"Nowak - NR1.pdf"}) << "what was saved stays";

  // The only parcel: the failure comes before any other dialog.
  server_.exec_sql("DELETE FROM ZAZNACZONE WHERE ID = 1");
  Again();
  // With one parcel there is no group question, so no answer is queued and the information box is
  // the only event.
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(Kinds(), std::vector<EventKind>{EventKind::Informacja});
  // rfind with position 0 can match only at the start, so this is a "starts with" check.
  EXPECT_EQ(Texts()[0].rfind("Wystąpił błąd:\r\n", 0), 0u);
}

TEST_F(LabelDownload, DatabaseFailures) {
  UseLabelFolder(Labels());
  Parcel(1, "SHIPX", "Nowak", "NR1", "%PDF 1");
  Parcel(2, "SHIPX", "Kowalski", "NR2", "%PDF 2");
  Parcel(3, "SHIPX", "Wiśniewski", "NR3", "%PDF 3");
  Parcel(4, "SHIPX", "Wójcik", "NR4", "%PDF 4");

  // The third fetch fails inside the server: the gateway reports it as no label, so the loop stops
  // there and what came before is offered.
  server_.exec_sql("ALTER TABLE AUK_ETYKIETA RENAME TO AUK_ETYKIETA_DANE");
  // The view takes over the table's name, so the label procedure reads through it unchanged. For
  // parcel 3 json() gets text that is not valid JSON and raises an error while the row is read;
  // CASE leaves the other rows alone.
  server_.exec_sql(
      "CREATE VIEW AUK_ETYKIETA AS SELECT ID_PACZKI, CASE WHEN ID_PACZKI = 3 THEN json('awaria') ELSE "
      "ETYKIETA "
      "END AS ETYKIETA, FORMAT FROM AUK_ETYKIETA_DANE");
  scripted::QueueYes();
  scripted::QueueNo();
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(FetchedIds(), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(FilesBelow(Labels()), (std::set<std::string>{"Nowak - NR1.pdf", "Kowalski - NR2.pdf"}));
  EXPECT_EQ(Texts(), (std::vector<std::string>{kGrupowo, kFolder}));

  // Every fetch dropped by the server: nothing saved, nothing offered.
  EmptyLabelFolder();
  // The fault stays in force for every fetch until it is cleared, so the loop ends at the first
  // parcel and one yes is enough.
  server_.drop_connection("AUK_PobierzEtykiete", tds_standin::DropPoint::BeforeAnswer);
  Again();
  scripted::QueueYes();
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(Texts(), std::vector<std::string>{kGrupowo});
  EXPECT_TRUE(FilesBelow(Labels()).empty());

  // The selection cannot be read: the gateway's own message box, and nothing else.
  server_.server().clear_faults();
  server_.fail("KS_ListaPaczekDoPobraniaEtykiety", 50000, "Sesja użytkownika wygasła");
  Again();
  // The result stays empty although the selection failed: the error reaches the user through the
  // message box, not through the return value.
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(Kinds(), std::vector<EventKind>{EventKind::MessageBox});
  EXPECT_NE(Texts()[0].find("Sesja użytkownika wygasła"), std::string::npos);
}

// Two users whose label folder is the same (a shared network folder) download at once: labels of
// the same names, each user's own bytes. Every label ends in a file of its own, whole, and no file
// is taken by both calls.
TEST_F(LabelDownload, TwoDownloadsSharingAFolderKeepEveryLabel) {
  // Both users get the same customer and numbers, so each wanted name, such as "Sklep - NR1.pdf",
  // is wanted twice. The ids 701 to 725 and 801 to 825 go into the label bytes, which makes all 50
  // documents distinct.
  constexpr int kDrugi = 8, kEtykiet = 25, kRund = 12;
  std::multiset<std::string> expected;
  for (const int user : {kIdUzytkownika, kDrugi}) {
    server_.set_user_setting(user, "PdfKatalog", Labels(), kIdFirmy);
    for (int i = 1; i <= kEtykiet; ++i) {
      const int id = user * 100 + i;
      const std::string label = "%PDF " + std::to_string(id);
      server_.add_parcel(id, "DPD", "Sklep", "NR" + std::to_string(i), 1, "2024-05-06");
      server_.select_parcel(user, id);
      server_.set_label(id, ToBytes(label), "pdf");
      expected.insert(label);
    }
  }
  // A clash depends on how the two calls interleave, so the download is repeated to give it many
  // chances.
  for (int round = 0; round < kRund; ++round) {
    SCOPED_TRACE(round);
    Again();
    EmptyLabelFolder();
    // Both questions of both calls, in whatever order the calls ask them.
    for (int i = 0; i < 4; ++i) scripted::QueueYes();
    // Each thread writes its own element and the results are read after join, so no lock is
    // needed.
    std::string results[2];
    std::thread other([&] { results[1] = CallAs(kDrugi); });
    results[0] = CallAs(kIdUzytkownika);
    other.join();
    EXPECT_EQ(results[0], "");
    EXPECT_EQ(results[1], "");
    // Compared by content, not by name, since which call gets the plain name and which a counter
    // is open. An overwritten label would be missing, one saved twice would be counted twice, and
    // a torn file would match no expected text.
    std::multiset<std::string> found;
    for (const std::string& name : FilesBelow(Labels())) found.insert(ReadAll(Labels() + "\\" + name));
    ASSERT_EQ(found, expected) << "every label once, in a file of its own";
  }
}

// ZPL labels go to the thermal printer: a raw queue of a private print server.
class LabelDownloadZpl : public LabelDownload {
 protected:
  // One print server serves the whole suite, so its queue keeps the jobs of earlier tests;
  // printedBefore_ exists to tell them apart.
  static void SetUpTestSuite() {
    cups_ = std::make_unique<testing_support::CupsServer>(std::vector<std::string>{kQueue});
  }
  static void TearDownTestSuite() { cups_.reset(); }
  void SetUp() override {
    LabelDownload::SetUp();
    server_.set_user_setting(kIdUzytkownika, "DrukTermEtykPaczek", kQueue, kIdFirmy);
    printedBefore_ = cups_->Jobs(kQueue).size();
  }
  // The documents the queue printed during this test, in order (bounded wait for `count`).
  std::vector<std::string> Printed(std::size_t count) {
    std::vector<std::string> docs;
    // The wait is for the queue's total, not for this test's share: with 3 earlier jobs and count
    // 2 it waits for 5, and the loop returns jobs 3 and 4. A surplus job already in the list is
    // returned as well and makes the comparison fail.
    const auto jobs = cups_->WaitForJobs(kQueue, printedBefore_ + count);
    for (std::size_t i = printedBefore_; i < jobs.size(); ++i) docs.push_back(jobs[i].bytes);
    return docs;
  }
  // Every byte value, so that nothing on the way may change or drop any.
  static std::string Zpl(const std::string& name) {
    std::string z = "^XA^FD" + name + "^FS";
    // The zero byte is among them, so the label must be carried with its length and not as a C
    // string.
    for (int b = 0; b < 256; ++b) z += static_cast<char>(b);
    return z + "^XZ";
  }

  static constexpr char kQueue[] = "ZPL1";
  static inline std::unique_ptr<testing_support::CupsServer> cups_;
  std::size_t printedBefore_ = 0;
};

TEST_F(LabelDownloadZpl, MixedLabelsSavePdfsPrintZplsAndAskNothingMore) {
  UseLabelFolder(Labels());
  Parcel(1, "DPD", "Nowak", "NR1", "%PDF 1");
  Parcel(2, "DPD", "Kowalski", "NR2", Zpl("dwa"), "zpl");
  Parcel(3, "DPD", "Wiśniewski", "NR3", "%PDF 3");
  // An empty format is handled as ZPL here: the file gets ".zpl" and is printed.
  Parcel(4, "DPD", "Wójcik", "NR4", Zpl("cztery"), "");
  // Only the group question is answered. Once a label is printed the folder question is dropped,
  // even though PDFs were saved too.
  scripted::QueueYes();
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(Printed(2), (std::vector<std::string>{Zpl("dwa"), Zpl("cztery")})) << "byte for byte, in order";
  EXPECT_EQ(FilesBelow(Labels()), (std::set<std::string>{"Nowak - NR1.pdf", "Kowalski - NR2.zpl",
                                                         "Wiśniewski - NR3.pdf", "Wójcik - NR4.zpl"}));
  EXPECT_EQ(ReadAll(Labels() + "\\Wiśniewski - NR3.pdf"), "%PDF 3");
  EXPECT_EQ(Texts(), std::vector<std::string>{kGrupowo}) << "no folder question once labels were printed";
}

TEST_F(LabelDownloadZpl, ThePrintersMessageIsTheResultAndIsNotShown) {
  // Differs from the real queue "ZPL1" in case alone, which is enough for the printer to count as
  // unavailable.
  server_.set_user_setting(kIdUzytkownika, "DrukTermEtykPaczek", "Zpl1", kIdFirmy);
  UseLabelFolder(Labels());
  Parcel(1, "DPD", "Nowak", "NR1", Zpl("jeden"), "ZPL");
  Parcel(2, "DPD", "Kowalski", "NR2", Zpl("dwa"), "ZPL");
  scripted::QueueYes();
  EXPECT_EQ(
      Call(),
      "Drukarka wprowadzona w konfiguracji użytkownika [Zpl1] nie jest dostępna.\r\nWyczyść nazwę drukarki "
      "w konfiguracji i ponownie wywołaj pobranie etykiet aby wybrać z listy nową drukarkę");
  // The printer's message is left to the caller: it is returned, and no dialog shows it.
  EXPECT_EQ(Texts(), std::vector<std::string>{kGrupowo});
  EXPECT_EQ(FilesBelow(Labels()).size(), 2u) << "the files stay for a later print";
  EXPECT_TRUE(Printed(0).empty());
}

TEST_F(LabelDownloadZpl, ACombinedZplLabelStaysInTheFolderAndIsPrinted) {
  UseLabelFolder(Labels());
  server_.set_company_parameter(kIdFirmy, "SHIPXZbiorczeEtykiety", "Tak");
  Parcel(1, "SHIPX", "Nowak", "NR1", Zpl("jeden"), "zpl");
  Parcel(2, "SHIPX", "Kowalski", "NR2", Zpl("dwa"), "zpl");
  server_.set_label(0, ToBytes(Zpl("zbiorcza")), "zpl");
  scripted::QueueYes();
  EXPECT_EQ(Call(), "");
  // One job for two parcels: their own labels, "jeden" and "dwa", are neither fetched in place of
  // the combined one nor printed.
  EXPECT_EQ(Printed(1), std::vector<std::string>{Zpl("zbiorcza")});
  EXPECT_EQ(FilesBelow(Labels()), std::set<std::string>{"etykieta_zbiorcza-" + TodayShort() + ".zpl"});
  EXPECT_EQ(Texts(), std::vector<std::string>{kGrupowo});
}

TEST_F(LabelDownloadZpl, ASingleZplLabelIsPrintedAndNotOffered) {
  UseLabelFolder(Labels());
  Parcel(17, "POCZTAPOL", "Nowak", "NR17", Zpl("siedemnaście"), "zpl");
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(Printed(1), std::vector<std::string>{Zpl("siedemnaście")});
  // The Polish Post name applies to ZPL as well; only the extension differs.
  EXPECT_EQ(FilesBelow(Labels()), std::set<std::string>{"etykieta_zbiorcza_57 - 2024-05-06.zpl"});
  EXPECT_TRUE(scripted::Events().empty());
}

// Without a usable label folder a ZPL label is still printed, from the call's temporary folder:
// the label folder is for PDF files, and a ZPL label written nowhere would be lost unprinted.
TEST_F(LabelDownloadZpl, WithoutALabelFolderZplLabelsPrintFromTheTemporaryFolder) {
  UseLabelFolder(In("usuniety"));
  Parcel(1, "DPD", "Nowak", "NR1", Zpl("jeden"), "zpl");
  Parcel(2, "DPD", "Kowalski", "NR2", Zpl("dwa"), "zpl");
  scripted::QueueYes();
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(Printed(2), (std::vector<std::string>{Zpl("jeden"), Zpl("dwa")}));
  EXPECT_EQ(Texts(), std::vector<std::string>{kGrupowo}) << "no chooser for ZPL labels";
  const auto files = FilesBelow(In("tmp"));
  ASSERT_EQ(files.size(), 2u);
  // The set is sorted, so Kowalski comes before Nowak.
  EXPECT_EQ(fs::path(*files.begin()).filename(), "Kowalski - NR2.zpl");

  // One parcel, no folder set, the chooser cancelled: printed all the same.
  server_.exec_sql("DELETE FROM PARAM_KONF WHERE KOD = 'PdfKatalog'");
  Again(false);
  Parcel(3, "DPD", "Wiśniewski", "NR3", Zpl("trzy"), "zpl");
  // Moves the baseline past the two jobs of the first call. Printed(2) has already waited for
  // them, so they are in the count.
  printedBefore_ = cups_->Jobs(kQueue).size();
  // A single parcel brings up the chooser whatever its label turns out to be, whereas the group
  // download above asked for no folder for ZPL labels.
  scripted::QueueNothing();
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(Kinds(), std::vector<EventKind>{EventKind::WybierzFolder});
  EXPECT_EQ(Printed(1), std::vector<std::string>{Zpl("trzy")});
}

// Printing waits until the loop is through. The first ZPL label is already written when the PDF
// needs a folder, but cancelling there ends the call before anything is sent to the queue.
TEST_F(LabelDownloadZpl, ACancelledChooserForALaterPdfPrintsNothing) {
  Parcel(1, "DPD", "Nowak", "NR1", Zpl("jeden"), "zpl");
  Parcel(2, "DPD", "Kowalski", "NR2", "%PDF 2");
  Parcel(3, "DPD", "Wiśniewski", "NR3", Zpl("trzy"), "zpl");
  scripted::QueueYes();
  scripted::QueueNothing();
  EXPECT_EQ(Call(), "") << "not the printer's result";
  EXPECT_EQ(Kinds(), (std::vector<EventKind>{EventKind::Pytanie, EventKind::WybierzFolder}));
  EXPECT_EQ(FetchedIds(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(FilesBelow(In("tmp")).size(), 1u) << "the ZPL file written before stays";

  // The same selection with a folder chosen prints both ZPL labels, after the PDF was saved.
  Again();
  scripted::QueueYes();
  scripted::QueueFolder(Labels());
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(Printed(2), (std::vector<std::string>{Zpl("jeden"), Zpl("trzy")}))
      << "nothing of the first call, which printed nothing";
  // "Nowak - NR1.zpl" is not among them: it was written before the folder was chosen and so went
  // to the temporary folder, while the ZPL label after the PDF went to the chosen one.
  EXPECT_EQ(FilesBelow(Labels()), (std::set<std::string>{"Kowalski - NR2.pdf", "Wiśniewski - NR3.zpl"}));
}

}  // namespace
}  // namespace paczki
