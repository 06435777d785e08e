// The pickup protocol export from end to end: the real gateway over unixODBC + FreeTDS against the
// TDS test server, the host's dialogs answered by the scripted backend, files on disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "db/ProcedurySkladowane.h"
#include "documents/PlikiEtykiet.h"
#include "exports/ExportedFunc.h"
#include "host/AppContext.h"
#include "host/Utils.h"
#include "host/scripted/script.h"
#include "tds_standin/server.h"
#include "tests/native/documents/scratch.h"
#include "tests/support/allocation_limit.h"

namespace paczki {
namespace {

namespace scripted = host::scripted;
using scripted::EventKind;
using testing_support::Kinds;
using testing_support::Native;
using testing_support::ReadAll;
using testing_support::ToBytes;

// Three different numbers, so that ids passed in the wrong order would miss the settings and
// protocols stored under them.
constexpr int kIdFirmy = 3, kIdUzytkownika = 7, kIdObiektu = 11;

// Runs the export against a test server, with a scratch folder on disk. A test first stores the
// user's folder and protocol and queues the dialog answers, then calls Call() and checks the
// returned text, the recorded events and the files.
class Protocol : public testing_support::ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    scripted::Reset();
  }
  void TearDown() override {
    EXPECT_EQ(scripted::PendingAnswers(), 0u) << "a dialog the test expected never came";
    ScratchFolder::TearDown();
  }

  // The ids go in as text, as the export takes them. The result is the error text; it is empty on
  // success, but also when there is no protocol or the file could not be written, so tests look at
  // events and files too.
  std::string Call(const std::string& connection) {
    return exports::ExportedFunc::PaczkiPobierzProtokolOdbioru(connection, std::to_string(kIdFirmy),
                                                               std::to_string(kIdUzytkownika),
                                                               std::to_string(kIdObiektu), "5", "0");
  }
  std::string Call() { return Call(server_.connection_string()); }

  // Uses today's date, as the export does. The two agree because ScratchFolder::SetUp waits out
  // midnight before the test starts.
  std::string ProtocolFile(const std::string& folder) const {
    return documents::NazwaProtokoluOdbioru(folder, platform::LocalNow());
  }
  // Reads the table directly instead of through the gateway under test; a missing row and a NULL
  // value both count as no folder.
  std::string StoredFolder() {
    const auto rows = server_.exec_sql(
        "SELECT WARTOSC FROM PARAM_KONF WHERE TYP = 'u' AND ID_OBIEKTU = ? AND KOD = 'PdfKatalog' AND "
        "ID_FIRMY = ?",
        {std::int64_t{kIdUzytkownika}, std::int64_t{kIdFirmy}});
    return rows.empty() || !rows[0][0] ? "" : *rows[0][0];
  }

  tds_standin::TestServer server_;
  // Lasts for the whole test, so the date in the file name has the same form when the export
  // builds it and when ProtocolFile does.
  const testing_support::ScopedEnv polish_{"LC_ALL", "pl_PL.UTF-8"};
};

TEST_F(Protocol, NoProtocolNoDialog) {
  EXPECT_EQ(Call(), "");
  EXPECT_TRUE(scripted::Events().empty()) << "not even the folder chooser, though no folder is set";

  // The label folder is read before the protocol is fetched.
  std::vector<std::string> order;
  // The folder is read by a statement and the protocol by a procedure call, so each is recognised
  // by a different field of the record.
  for (const auto& c : server_.calls()) {
    if (c.statement.find("AP_Func_PobierzParamKonf") != std::string::npos) order.push_back("PdfKatalog");
    if (c.procedure == "AUK_PobierzProtokolOdbioru") order.push_back("protokol");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"PdfKatalog", "protokol"}));
}

TEST_F(Protocol, AnEmptyDocumentCountsAsNoProtocol) {
  // The stored folder does not exist, so the chooser would open if the folder were checked before
  // the document's length.
  server_.set_user_setting(kIdUzytkownika, "PdfKatalog", In("usuniety"), kIdFirmy);
  server_.set_protocol(kIdUzytkownika, kIdObiektu, std::vector<std::uint8_t>{});
  EXPECT_EQ(Call(), "");
  EXPECT_TRUE(scripted::Events().empty()) << "no chooser and no question for a document of no bytes";
  EXPECT_TRUE(std::filesystem::is_empty(root_));
}

TEST_F(Protocol, UnreachableDatabaseGivesTheClientsMessage) {
  // Nothing is expected to listen on port 1 of the local machine, so connecting fails without a
  // server having to be stopped.
  const std::string dead = "Server=127.0.0.1,1;Database=Paczki;User Id=paczki;Password=x;";
  const std::string result = Call(dead);
  EXPECT_NE(result, "");
  EXPECT_TRUE(scripted::Events().empty());

  // The same text the gateway reports for the failed read.
  const host::AppContext context(dead, 5, 0, kIdFirmy, kIdUzytkownika, kIdObiektu, 0);
  db::ProcedurySkladowane proc(context);
  std::string error;
  EXPECT_FALSE(proc.PobierzProtokolOdbioru(error));
  EXPECT_EQ(result, error);
}

TEST_F(Protocol, SavedInTheLabelFolderAndOfferedOnce) {
  server_.set_user_setting(kIdUzytkownika, "PdfKatalog", Folder(), kIdFirmy);
  server_.set_protocol(kIdUzytkownika, kIdObiektu, ToBytes("%PDF-1.4 protokół"));
  const std::string file = ProtocolFile(Folder());
  EXPECT_EQ(file, In("Protokół - " +
                     host::Utils().UsunZnakiSpecjalne(platform::ShortDate(platform::LocalNow())) + ".pdf"));

  // Answers are queued before the call, because the dialogs open and take them while it runs.
  scripted::QueueYes();
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(ReadAll(file), "%PDF-1.4 protokół");
  auto events = scripted::Events();
  ASSERT_EQ(Kinds(), (std::vector<EventKind>{EventKind::Pytanie, EventKind::ShellOpen}));
  EXPECT_EQ(events[0].text, "Czy otworzyć protokół?");
  EXPECT_EQ(events[1].text, file) << "the saved file is opened";

  // Clears the recorded events, so that Kinds() below lists those of the second call alone.
  scripted::Reset();
  scripted::QueueNo();
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(Kinds(), std::vector<EventKind>{EventKind::Pytanie}) << "no: nothing is opened";
}

TEST_F(Protocol, TheSameDayTwiceLeavesOneFileWithTheSecondProtocol) {
  // The stored folder ends with a backslash, yet the file is looked up under Folder() without one:
  // both must lead to the same path.
  server_.set_user_setting(kIdUzytkownika, "PdfKatalog", Folder() + "\\", kIdFirmy);
  server_.set_protocol(kIdUzytkownika, kIdObiektu, ToBytes("pierwszy, dłuższy protokół"));
  scripted::QueueNo();
  EXPECT_EQ(Call(), "");
  server_.set_protocol(kIdUzytkownika, kIdObiektu, ToBytes("drugi"));
  scripted::QueueNo();
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(ReadAll(ProtocolFile(Folder())), "drugi");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_), {}), 1);
}

TEST_F(Protocol, ADeletedFolderIsChosenStoredAndUsed) {
  server_.set_user_setting(kIdUzytkownika, "PdfKatalog", In("usuniety"), kIdFirmy);
  server_.set_protocol(kIdUzytkownika, kIdObiektu, ToBytes("%PDF protokół"));
  MakeFolder("wybrany");
  const std::string chosen = In("wybrany");

  // Answers are taken in the order queued: the folder for the chooser, then the no for the
  // question about opening the file.
  scripted::QueueFolder(chosen);
  scripted::QueueNo();
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(Kinds(), (std::vector<EventKind>{EventKind::WybierzFolder, EventKind::Pytanie}));
  EXPECT_EQ(ReadAll(ProtocolFile(chosen)), "%PDF protokół");
  EXPECT_EQ(StoredFolder(), chosen);

  // The next call starts from the stored folder: no chooser.
  scripted::Reset();
  scripted::QueueNo();
  EXPECT_EQ(Call(), "");
  EXPECT_EQ(Kinds(), std::vector<EventKind>{EventKind::Pytanie});
}

TEST_F(Protocol, ACancelledChoiceWritesToTheCurrentFolderAndStoresNothing) {
  server_.set_protocol(kIdUzytkownika, kIdObiektu, ToBytes("%PDF"));
  const auto previous = std::filesystem::current_path();
  // With no folder chosen the file gets a bare name, so the current folder is moved into the
  // scratch folder to catch it. It is put back before the checks, so a failed one cannot leave the
  // process there.
  std::filesystem::current_path(root_);
  scripted::QueueNothing();
  scripted::QueueNo();
  const std::string result = Call();
  std::filesystem::current_path(previous);
  EXPECT_EQ(result, "");
  EXPECT_EQ(Kinds(), (std::vector<EventKind>{EventKind::WybierzFolder, EventKind::Pytanie}));
  EXPECT_EQ(ReadAll(In(ProtocolFile(""))), "%PDF") << "the bare name, relative to the current folder";
  EXPECT_EQ(StoredFolder(), "");
}

TEST_F(Protocol, AFailedWriteAsksNothing) {
  server_.set_user_setting(kIdUzytkownika, "PdfKatalog", Folder(), kIdFirmy);
  server_.set_protocol(kIdUzytkownika, kIdObiektu, ToBytes("%PDF"));
  // A folder standing where the file would go: the write fails even for root.
  std::filesystem::create_directories(Native(ProtocolFile(Folder())));
  // The failed write is not reported in the result; only the missing question shows that nothing
  // was saved.
  EXPECT_EQ(Call(), "");
  EXPECT_TRUE(scripted::Events().empty());
}

TEST_F(Protocol, AFailedReadGivesTheDatabasesText) {
  server_.set_protocol(kIdUzytkownika, kIdObiektu, ToBytes("%PDF"));
  // The protocol is stored as well, so the error text can only come from the failing procedure and
  // not from an empty result.
  server_.fail("AUK_PobierzProtokolOdbioru", 50000, "Brak protokołu dla obiektu");
  const std::string result = Call();
  EXPECT_NE(result.find("Brak protokołu dla obiektu"), std::string::npos) << result;
  EXPECT_TRUE(scripted::Events().empty());
}

// Running out of memory reads "Brak pamięci.", as a failure's message everywhere: here a protocol
// of 4 MB cannot be had where smaller blocks still can.
TEST_F(Protocol, AProtocolTheMemoryCannotHoldIsBrakPamieci) {
  server_.set_user_setting(kIdUzytkownika, "PdfKatalog", Folder(), kIdFirmy);
  server_.set_protocol(kIdUzytkownika, kIdObiektu, std::vector<std::uint8_t>(4u << 20, 'p'));
  // Set after the server has its 4 MiB document, so that storing it is not limited. The cap of 1
  // MiB then fails the large block while the short message can still be built.
  const testing_support::LimitAllocations limit(1u << 20);
  EXPECT_EQ(Call(), "Brak pamięci.");
  EXPECT_TRUE(scripted::Events().empty());
}

}  // namespace
}  // namespace paczki
