// The trace's call sites: each kind of failure the exports can meet leaves its reason, in the server's
// or the system's own words, in the trace (a table of cases against the TDS and ShipX stand-ins, the
// file system, the spooler and a reader that cannot start); nothing is written while the trace is
// off; a token in the ShipX address never shows, in the trace or in the failure's text.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "documents/PlikiEtykiet.h"
#include "exports/ExportedFunc.h"
#include "points/RestRequester.h"
#include "printing/PdfPrinting.h"
#include "printing/RawPrinterHelper.h"
#include "refresh_fixture.h"
#include "tests/support/trace_capture.h"

namespace paczki::points::testing {
namespace {

using exports::ExportedFunc;
using testing_support::TraceOf;

class TraceSites : public RefreshTest {
 protected:
  void SetUp() override {
    RefreshTest::SetUp();
    // Stores 0 as SHIPX's test mode, then serves a small set of points, so a refresh fails through
    // the fault its case sets and not through missing data.
    server_.set_operator("SHIPX", 0);
    shipx_.set_pages(shipx_standin::GeneratePages(RealPage(), 10, 500));
  }

  // Returns the text the host would get. Most cases drop it, because they judge the trace and not
  // the answer.
  std::string Refresh() {
    return ExportedFunc::PaczkiPobierzPunktyOdbioru(server_.connection_string(), std::string("7"));
  }
  // Takes the connection string as an argument so that a case can aim the same call at a server
  // that does not answer.
  std::string Protocol(const std::string& connectionString) {
    return ExportedFunc::PaczkiPobierzProtokolOdbioru(connectionString, std::string("1"), std::string("2"),
                                                      std::string("3"), std::string("4"), std::string("5"));
  }

  // One row of the table. The reasons are looked up one by one, so neither their order nor their
  // being on the same line is checked.
  struct Case {
    const char* why;
    // Runs after the test has cleared the faults, so a case has to set its fault in here; one set
    // while the table is built would be wiped before the call.
    std::function<void()> run;
    std::vector<std::string> reason;  // each must be in the trace
  };

  std::vector<Case> Cases() {
    // The folder is not created here, so opening a file in it fails with system error 2. The
    // lambda copies the path because this local is gone when the case runs.
    const std::filesystem::path missing =
        std::filesystem::temp_directory_path() / "paczki-brak-folderu" / "x";
    // Fragments stop at words such as "failed after ", since the elapsed time that follows differs
    // from run to run.
    return {
        {"the database unreachable",
         [this] { Protocol("Data Source=127.0.0.1,1;User ID=u;Password=p;Connect Timeout=2"); },
         {"ERROR login to server \"127.0.0.1,1\", database \"\", user \"u\" failed after ",
          "SQLDriverConnectW: Unable to connect", "ERROR function AP_Func_PobierzParamKonf failed after "}},
        {"a procedure failing with its number",
         [this] {
           server_.fail("AUK_PobierzProtokolOdbioru", 50001, "Brak protokołu dla obiektu 3");
           Protocol(server_.connection_string());
         },
         {"ERROR procedure AUK_PobierzProtokolOdbioru failed after ", "error 50001",
          "Brak protokołu dla obiektu 3 (handed to the caller as its error text)"}},
        {"a bulk load refused",
         [this] {
           // The fault is tied to the statement that opens a bulk load, so the refusal comes with
           // the server's own number and text.
           server_.fail("insert bulk", 4815,
                        "Received an invalid column length from the bcp client for colid 4.");
           Refresh();
         },
         {"ERROR the delete and bulk load of SHIPX's points into dbo.AUK_PACZKOMATY failed after ",
          "error 4815", "Received an invalid column length from the bcp client for colid 4.",
          "ERROR CallApi failed, nothing loaded: "}},
        {"an HTTP refusal (an error status)",
         [this] {
           // An answer did arrive, so the GET line stays at INFO with its status; the failure
           // shows in the separate Polish message.
           shipx_.fail_page(1, shipx_standin::Fault::Status(503));
           Refresh();
         },
         {"INFO  GET " + shipx_.base_url() + "/v1/points?page=1&per_page=500: 503, ",
          "Usługa ShipX odpowiedziała błędem HTTP 503."}},
        {"an HTTP bound (the page's deadline)",
         [this] {
           shipx_.fail_page(1, shipx_standin::Fault::Slowly(std::chrono::milliseconds(3000)));
           const ScopedEnv bounds("PACZKI_SHIPX_GRANICE", "strona_ms=300");
           Refresh();
         },
         {"ERROR GET " + shipx_.base_url() + "/v1/points?page=1&per_page=500 ended after ",
          ": the deadline passed: "}},
        {"no connection, in the client's own words",
         [] {
           // Nothing is expected to listen on port 1 of the loopback address, so the connection is
           // refused, which curl reports as its error 7.
           const ScopedEnv nowhere("PACZKI_SHIPX_URL", "http://127.0.0.1:1");
           ExportedFunc::PaczkiPobierzPunktyOdbioru(std::string("Data Source=127.0.0.1,1;Connect Timeout=1"),
                                                    std::string("7"));
         },
         {"ERROR GET http://127.0.0.1:1/v1/points?page=1&per_page=500 ended after ",
          ": no connection: \"curl 7: "}},
        {"a file that cannot be written, with its nested cause",
         [missing] {
           try {
             // The three bytes do not matter, since the file cannot even be opened. The exception
             // is swallowed because the case judges the trace alone.
             documents::ZapiszPlikEtykietyV3(platform::OnlyName(missing.string()), Bytes{1, 2, 3});
           } catch (const std::exception&) {
           }
         },
         {"ERROR file \"" + missing.string() + "\" not written: No such file or directory (open: ",
          "[system error 2]"}},
        {"a printer that is not there",
         [] {
           // The length passed below must agree with this array, and it comes back as "(3 bytes)"
           // in the expected line.
           const Bytes zpl{'^', 'X', 'A'};
           printing::RawPrinterHelper::SendBytesToPrinter("BrakTakiejDrukarki", zpl.data(), 3);
         },
         {" refused on printer \"BrakTakiejDrukarki\": ",
          "ERROR print job \"Trevik Dovo etykiety\" on printer \"BrakTakiejDrukarki\" (3 bytes) not "
          "printed"}},
        {"a PDF reader that cannot start",
         [] {
           // A path that does not exist makes the spawn itself fail, and the trace must still
           // quote the command line that was tried.
           const ScopedEnv reader("PACZKI_PDF_READER", "/nonexistent/AcroRd32");
           try {
             printing::PdfPrinting::PrintPDF("etykieta.pdf", std::string("PDF1"));
           } catch (const std::exception&) {
           }
         },
         {"ERROR program not started: No such file or directory (posix_spawnp: /nonexistent/AcroRd32) "
          "[system "
          "error 2]; its command line: \"/nonexistent/AcroRd32\"  /n /t "}},
        {"a carrier that failed, whose text the next carrier's overwrites",
         [this] {
           server_.set_apaczka_points("INPOST", "to nie jest JSON");
           // The 10 matches the ten points SetUp generates: the answer looks like a success, so
           // the trace is where the carrier's failure can be seen.
           EXPECT_EQ(Refresh(), "10") << "the host's design keeps only the last carrier's text";
         },
         {"WARN  refresh: apaczka carrier INPOST failed (the next carrier's import overwrites its text): ",
          "Błąd składni JSON"}},
        {"a row left out of the load, with its code",
         [this] {
           // The code has 21 characters (11 letters, 9 digits and the X), one more than the
           // column's 20, so the row is dropped and named in the trace.
           const std::string point =
               R"("APKLONGCODE123456789X":{"type":"PUDO","name":"x","address":{"line1":"x","street":"Polna",)"
               R"("house_number":"5","postal_code":"00-950","country_code":"PL","city":"W"},)"
               R"("foreign_address_id":"APKLONGCODE123456789X"})";
           server_.set_apaczka_points("INPOST", R"({"response":{"points":{)" + point + "}}}");
           Refresh();
         },
         {"WARN  APACZKA row 0 (\"APKLONGCODE123456789X\") left out of the load: Tekst kolumny KOD_PUNKTU ma "
          "21 "
          "znaków, a kolumna mieści 20."}},
    };
  }
};

TEST_F(TraceSites, EachFailureLeavesItsReason) {
  for (Case& c : Cases()) {
    SCOPED_TRACE(c.why);
    host::scripted::Reset();
    server_.clear_faults();
    shipx_.clear_faults();
    // Two cases store INPOST data. Setting it back to none keeps one case's broken text out of the
    // next case's trace.
    server_.set_apaczka_points("INPOST", std::nullopt);
    const std::string trace = TraceOf(c.run);
    for (const std::string& reason : c.reason)
      EXPECT_NE(trace.find(reason), std::string::npos) << reason << "\n" << trace;
  }
}

TEST_F(TraceSites, OffNoCallSiteWrites) {
  // The process id in the name keeps test processes running at the same time off each other's
  // file.
  const std::filesystem::path err =
      std::filesystem::temp_directory_path() / ("paczki-sites-stderr-" + std::to_string(::getpid()));
  testing_support::CapturedStderr captured(err);
  for (Case& c : Cases()) {
    host::scripted::Reset();
    server_.clear_faults();
    shipx_.clear_faults();
    // A default Setting means the trace is off. The object lives for one turn of the loop, so it
    // covers exactly this case's run.
    const platform::trace::Call off(platform::trace::Setting{});
    c.run();
  }
  // Checked once after the loop, so a single line written by any of the cases fails the test.
  EXPECT_EQ(captured.Text(), "");
}

// A token in the service's address (the user information, as a proxy or gateway may want it) shows in
// no line, the messages the trace quotes included.
TEST_F(TraceSites, ATokenInTheShipXAddressNeverShows) {
  const std::string base = shipx_.base_url();
  const ScopedEnv withToken("PACZKI_SHIPX_URL",
                            "http://klient:Tq9xZk2w@" + base.substr(base.find("://") + 3));
  shipx_.fail_page(1, shipx_standin::Fault::Status(500));
  const std::string trace = TraceOf([&] { Refresh(); });
  EXPECT_EQ(trace.find("Tq9xZk2w"), std::string::npos) << trace;
  // Without this check an empty trace would pass the one above; the masked address proves that the
  // line was written.
  EXPECT_NE(trace.find("GET http://***@127.0.0.1:"), std::string::npos) << trace;
}

// Nor in the failure's text, which the host reads from Blad: the page's place names the address
// without it.
TEST_F(TraceSites, ATokenInTheShipXAddressNeverShowsInTheFailure) {
  const std::string base = shipx_.base_url();
  const ScopedEnv withToken("PACZKI_SHIPX_URL",
                            "http://klient:Tq9xZk2w@" + base.substr(base.find("://") + 3));
  shipx_.fail_page(1, shipx_standin::Fault::Status(500));
  // Uses the requester directly, because its failure text is read through Blad after CallApi
  // returns.
  RestRequester requester(500, server_.connection_string());
  requester.CallApi();
  EXPECT_EQ(requester.Blad().find("Tq9xZk2w"), std::string::npos) << requester.Blad();
  EXPECT_NE(requester.Blad().find("strona 1, http://***@127.0.0.1:"), std::string::npos) << requester.Blad();
}

}  // namespace
}  // namespace paczki::points::testing
