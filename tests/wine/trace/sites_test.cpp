// The trace's call sites of the DLL's code under Wine, beside the native ShipX stand-ins: each kind of
// failure leaves its reason in the trace's log file in the system's own words (WinHTTP's code, the
// system's text and code of a file, the spooler's refusal, a program that cannot start), a redirect
// followed shows its target, and nothing is written while the trace is off.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "documents/PlikiEtykiet.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/process.h"
#include "printing/RawPrinterHelper.h"
#include "tests/support/trace_capture.h"

namespace {

using paczki::testing_support::TraceOf;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

paczki::platform::HttpResponse Get(const std::string& url, std::chrono::milliseconds deadline) {
  paczki::platform::HttpLimits limits;
  limits.deadline = deadline;
  limits.maxBody = 16 * 1024 * 1024;
  return paczki::platform::HttpGet(url, "Content-Type", "application/json", limits);
}

struct Case {
  const char* why;
  std::function<void()> run;
  std::vector<std::string> reason;  // each must be in the trace
};

std::vector<Case> Cases() {
  const std::string good = "http://127.0.0.1:" + Env("PACZKI_SHIPX_GOOD_PORT");
  const std::string status = "http://127.0.0.1:" + Env("PACZKI_SHIPX_STATUS_PORT");
  const std::string trickle = "http://127.0.0.1:" + Env("PACZKI_SHIPX_TRICKLE_PORT");
  const std::string moved = "http://127.0.0.1:" + Env("PACZKI_SHIPX_MOVED_PORT");
  const std::string page = "/v1/points?page=1&per_page=500";
  return {
      {"a page read whole",
       [=] { Get(good + page, std::chrono::seconds(30)); },
       {"INFO  GET " + good + page + ": 200, ", " as sent, encoding \"gzip\") in "}},
      {"an HTTP refusal (an error status)",
       [=] { Get(status + page, std::chrono::seconds(30)); },
       {"INFO  GET " + status + page + ": 503, "}},
      {"no connection, in WinHTTP's own words",
       [=] { Get("http://127.0.0.1:1" + page, std::chrono::seconds(30)); },
       {"ERROR GET http://127.0.0.1:1" + page + " ended after ", ": no connection: \"WinHTTP 12029"}},
      {"a bound: the deadline",
       [=] { Get(trickle + page, std::chrono::milliseconds(500)); },
       {"ERROR GET " + trickle + page + " ended after ", ": the deadline passed: "}},
      {"a redirect followed",
       [=] { Get(moved + page, std::chrono::seconds(30)); },
       {"INFO  GET " + moved + page +
        ": 301, redirected to http://127.0.0.1:" + Env("PACZKI_SHIPX_PLAIN_PORT")}},
      {"a file that cannot be written, with its nested cause",
       [] {
         try {
           paczki::documents::ZapiszPlikEtykietyV3(
               paczki::platform::OnlyName("C:\\brak-takiego-folderu\\a.pdf"), paczki::Bytes{1, 2, 3});
         } catch (const std::exception&) {
         }
       },
       {"ERROR file \"C:\\brak-takiego-folderu\\a.pdf\" not written: ", "CreateFileW: ", "[system error 3]"}},
      {"a printer that is not there",
       [] {
         const paczki::Bytes zpl{'^', 'X', 'A'};
         paczki::printing::RawPrinterHelper::SendBytesToPrinter("BrakTakiejDrukarki", zpl.data(), 3);
       },
       {"ERROR spooler: OpenPrinterA refused on printer \"BrakTakiejDrukarki\": ", "[system error 1801]",
        "ERROR print job \"Trevik Dovo etykiety\" on printer \"BrakTakiejDrukarki\" (3 bytes) not printed"}},
      {"a PDF reader that cannot start",
       [] {
         try {
           paczki::platform::StartProcess("\"C:\\brak\\AcroRd32.exe\"  /n /t \"C:\\a.pdf\" \"PDF1\" ");
         } catch (const std::exception&) {
         }
       },
       {"ERROR program not started: ", " (CreateProcessW) [system error ",
        "]; its command line: \"C:\\brak\\AcroRd32.exe\"  /n /t \"C:\\a.pdf\" \"PDF1\" "}},
  };
}

TEST(WineTraceSites, EachFailureLeavesItsReasonInTheSystemsWords) {
  ASSERT_FALSE(Env("PACZKI_SHIPX_GOOD_PORT").empty()) << "run through with-shipx-servers.sh";
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.why);
    const std::string trace = TraceOf(c.run);
    for (const std::string& reason : c.reason)
      EXPECT_NE(trace.find(reason), std::string::npos) << reason << "\n" << trace;
  }
}

// A call whose trace is off writes nothing, though the call around it traces to a file.
TEST(WineTraceSites, OffNothingIsWritten) {
  const std::string trace = TraceOf([] {
    const paczki::platform::trace::Call off(paczki::platform::trace::Setting{});
    for (const Case& c : Cases()) c.run();
  });
  EXPECT_EQ(trace, "");
}

}  // namespace
