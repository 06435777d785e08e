// Raw printing: the spooler's steps of one job (against a spooler of the test's own, which can
// take fewer bytes per write than asked, as no real spooler does on demand), and the real thing
// through libcups to a private CUPS server.
#include "printing/RawPrinterHelper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/normalization.h"
#include "platform/system_error.h"
#include "tests/support/cups_server.h"

namespace paczki::printing {
namespace {

using testing_support::CupsServer;

// A spooler whose every step answers as told and records what it was asked.
struct StepSpooler {
  // Answer of BeginDocument. With false the expected steps stop right there: a document that was
  // never begun gets neither a page nor an end.
  bool document = true;
  bool page = true;
  // The most bytes one Write accepts. The default is the largest 32-bit count, so a write then
  // takes everything it is given.
  std::uint32_t takesPerWrite = std::numeric_limits<std::uint32_t>::max();
  // Counted from zero over all Write calls of the job, so 4 fails the fifth call; -1 can never
  // equal the counter, which starts at 0.
  int failingWrite = -1;  // the index of a write that fails, -1 for none
  bool finishDocument = true;

  std::vector<std::string> steps;
  std::string received;
  int writes = 0;

  bool BeginDocument(const char* name, const char* output, const char* type) {
    // The word "file" appears only for a non-null output. The expected texts lack it, so they also
    // check that the job names no output file.
    steps.push_back(std::string("doc ") + name + (output ? " file" : "") + " " + type);
    return document;
  }
  bool BeginPage() {
    steps.push_back("page");
    return page;
  }
  bool Write(const void* data, std::uint32_t count, std::uint32_t& written) {
    // Recorded before the outcome is known, so a failing write leaves the same trace as a
    // successful one.
    steps.push_back("write");
    // Set before the failure check, so a failed write reports no bytes instead of leaving the
    // caller's old count in place.
    written = 0;
    if (writes++ == failingWrite) return false;
    // May be less than count while the call still returns true. The caller has to advance by
    // `written`, not by what it asked for: 1000 bytes at 7 a call need 143 writes, the last one of
    // 6 bytes.
    written = std::min(count, takesPerWrite);
    received.append(static_cast<const char*>(data), written);
    return true;
  }
  bool FinishPage() {
    steps.push_back("end page");
    return true;
  }
  bool FinishDocument() {
    steps.push_back("end doc");
    return finishDocument;
  }
};

struct StepCase {
  const char* why;
  // A template of the answers; each run works on a copy, because the steps change the spooler's
  // records.
  StepSpooler spooler;
  std::size_t size;
  bool result;
  std::vector<std::string> steps;  // without repeated writes: "write" stands for one or more
  bool everyByte;                  // the spooler received the whole buffer
};

// Joins only neighbouring writes, so the 143 writes of the 7-byte case become one "write", while a
// write after any other step would still show up as a second entry.
std::vector<std::string> Folded(const std::vector<std::string>& steps) {
  std::vector<std::string> out;
  for (const auto& s : steps)
    if (out.empty() || s != "write" || out.back() != "write") out.push_back(s);
  return out;
}

TEST(RawJob, StepsAndResultAsTheSpoolerAnswers) {
  // The steps of every job whose document and page both began, including the ones whose writes
  // fail: ending the page and the document does not depend on the writes.
  const std::vector<std::string> full{"doc Trevik Dovo etykiety RAW", "page", "write", "end page", "end doc"};
  auto with = [](auto change) {
    StepSpooler s;
    change(s);
    return s;
  };
  const StepCase cases[] = {
      {"one write takes all", {}, 1000, true, full, true},
      {"a spooler taking 7 bytes a call still gets the whole label (a short write is no success)",
       with([](StepSpooler& s) { s.takesPerWrite = 7; }), 1000, true, full, true},
      {"a write that takes nothing is a failure, not a loop",
       with([](StepSpooler& s) { s.takesPerWrite = 0; }), 1000, false, full, false},
      {"a write failing half way: false, and the page and document are still ended", with([](StepSpooler& s) {
         // Four writes of 100 bytes succeed and the fifth fails, so 400 of the 1000 bytes have
         // arrived when the job gives up.
         s.takesPerWrite = 100;
         s.failingWrite = 4;
       }),
       1000, false, full, false},
      {"a refused document: nothing else",
       with([](StepSpooler& s) { s.document = false; }),
       1000,
       false,
       {"doc Trevik Dovo etykiety RAW"},
       false},
      {"a refused page: no write, the document is ended",
       with([](StepSpooler& s) { s.page = false; }),
       1000,
       false,
       {"doc Trevik Dovo etykiety RAW", "page", "end doc"},
       false},
      {"a failed end of document after a whole write is still true",
       with([](StepSpooler& s) { s.finishDocument = false; }), 1000, true, full, true},
      {"an empty buffer is one write of nothing, whose answer is the result", {}, 0, true, full, true},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.why);
    StepSpooler spooler = c.spooler;
    std::string label(c.size, '\0');
    // Since 7 is odd, the pattern runs through all 256 byte values, NUL included, before it
    // repeats. A lost, doubled or swapped chunk of 7 bytes therefore changes the text compared
    // below.
    for (std::size_t i = 0; i < label.size(); ++i) label[i] = static_cast<char>(i * 7 + 3);
    EXPECT_EQ(RawPrinterHelper::ZadanieWydruku(spooler, RawPrinterHelper::kDokument,
                                               reinterpret_cast<const std::uint8_t*>(label.data()),
                                               static_cast<std::uint32_t>(label.size())),
              c.result);
    EXPECT_EQ(Folded(spooler.steps), c.steps);
    if (c.everyByte) {
      EXPECT_EQ(spooler.received, label);
    }
  }
}

TEST(Normalization, FormC) {
  const std::string composed = "Łódź";
  // The bytes CC 81 are the combining acute accent in UTF-8. The literal is split because a hex
  // escape would take the following "d" as one more digit. "Ł" has no decomposition, so it is the
  // same in both forms.
  const std::string decomposed =
      "Ło\xCC\x81"
      "dz\xCC\x81";
  EXPECT_EQ(platform::NormalizeNfc(decomposed), composed);
  EXPECT_EQ(platform::NormalizeNfc(composed), composed);
  EXPECT_EQ(platform::NormalizeNfc("ZPL1"), "ZPL1");
  EXPECT_EQ(platform::NormalizeNfc(""), "");
}

class RawPrinter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One server serves the whole suite, so jobs of earlier tests stay in its counts. Tests take a
    // count first and compare with that, never with an absolute number.
    cups_ =
        std::make_unique<CupsServer>(std::vector<std::string>{"ZPL1"}, CupsServer::Options{{"Odmowa"}, {}});
  }
  static void TearDownTestSuite() { cups_.reset(); }

  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folder,
    // which TearDown deletes whole.
    folder_ = std::filesystem::path(::testing::TempDir()) / ("paczki-raw-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string File(const std::string& name, const std::string& content) {
    const auto path = folder_ / name;
    // The temporary stream is closed at the end of this statement, so the content is on file
    // before the path is handed to the printing call.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  static inline std::unique_ptr<CupsServer> cups_;
  std::filesystem::path folder_;
};

TEST_F(RawPrinter, ALabelLargerThanOneWriteArrivesWhole) {
  std::string label(60 * 1024, '\0');
  // A fixed seed gives the same bytes on every run. They cover arbitrary values, so a text
  // conversion or a stop at a NUL would show.
  std::mt19937 random(8);
  for (char& c : label) c = static_cast<char>(random());
  const std::size_t before = cups_->Jobs("ZPL1").size();
  EXPECT_TRUE(RawPrinterHelper::SendFileToPrinter("ZPL1", File("duza.zpl", label)));
  const auto jobs = cups_->WaitForJobs("ZPL1", before + 1);
  ASSERT_EQ(jobs.size(), before + 1);
  // Compared as a bool so that a mismatch does not print 60 KB of binary data.
  EXPECT_TRUE(jobs.back().bytes == label);
  EXPECT_EQ(jobs.back().title, "Trevik Dovo etykiety");
}

TEST_F(RawPrinter, TextGoesInTheAnsiCodePage) {
  const std::size_t before = cups_->Jobs("ZPL1").size();
  // The four Polish letters take two bytes each in UTF-8 and one each in Windows-1250, so 22 bytes
  // go in and 18 must arrive.
  EXPECT_TRUE(RawPrinterHelper::SendStringToPrinter("ZPL1", "^XA^FDZażółć^FS^XZ"));
  const auto jobs = cups_->WaitForJobs("ZPL1", before + 1);
  ASSERT_EQ(jobs.size(), before + 1);
  EXPECT_EQ(jobs.back().bytes, "^XA^FDZa\xBF\xF3\xB3\xE6^FS^XZ") << "Windows-1250, no terminating NUL";
}

TEST_F(RawPrinter, WhatTheSpoolerRefusesIsFalse) {
  const std::string label = File("a.zpl", "^XA^XZ");
  const std::size_t submitted = cups_->JobsSubmitted();
  EXPECT_FALSE(RawPrinterHelper::SendFileToPrinter("Brak_Drukarki", label)) << "an unknown printer";
  EXPECT_FALSE(RawPrinterHelper::SendFileToPrinter("", label)) << "no name: not the default printer";
  // Checked before the refusing queue is tried, so the count speaks only for the two names that
  // did not open.
  EXPECT_EQ(cups_->JobsSubmitted(), submitted) << "nothing is sent to a printer that did not open";
  EXPECT_FALSE(RawPrinterHelper::SendFileToPrinter("Odmowa", label)) << "a queue refusing jobs";
  const std::uint8_t byte = 0;
  // The pointer is valid, so the count alone must cause the refusal; read as unsigned, -1 would
  // mean 4294967295 bytes from a one-byte buffer.
  EXPECT_FALSE(RawPrinterHelper::SendBytesToPrinter("ZPL1", &byte, -1)) << "a negative count";
}

// A file problem is thrown as a SystemError, whereas a refusal by the spooler is returned as
// false; callers have to handle both.
TEST_F(RawPrinter, AFileThatCannotBeReadThrowsAndOpensNothing) {
  const std::size_t submitted = cups_->JobsSubmitted();
  const std::string missing = (folder_ / "brak.zpl").string();
  try {
    RawPrinterHelper::SendFileToPrinter("ZPL1", missing);
    ADD_FAILURE() << "no exception";
  } catch (const platform::SystemError& e) {
    EXPECT_EQ(std::string(e.what()), platform::SystemErrorText(ENOENT, "open", missing));
  }
  EXPECT_THROW(RawPrinterHelper::SendFileToPrinter("ZPL1", folder_.string()), platform::SystemError)
      << "a folder is no file";
  // One byte more than a 32-bit signed count holds (sparse: no disk is used).
  const auto huge = folder_ / "duzy.zpl";
  std::ofstream(huge, std::ios::binary).close();
  // The size is 2147483648, one above the signed maximum of 2147483647. resize_file needs an
  // existing file, hence the empty one created first.
  std::filesystem::resize_file(huge, std::uintmax_t{1} << 31);
  try {
    RawPrinterHelper::SendFileToPrinter("ZPL1", huge.string());
    ADD_FAILURE() << "no exception for a file too long for one job";
  } catch (const platform::SystemError& e) {
    EXPECT_EQ(e.Code(), static_cast<std::uint32_t>(EFBIG));
  }
  EXPECT_EQ(cups_->JobsSubmitted(), submitted);
}

TEST_F(RawPrinter, AnEmptyFileIsAJobOfNothing) {
  // The zero-length write succeeds; the server then has no document for the job, and no label is
  // printed.
  const std::size_t before = cups_->Jobs("ZPL1").size();
  EXPECT_TRUE(RawPrinterHelper::SendFileToPrinter("ZPL1", File("pusty.zpl", "")));
  // The empty file yields no job to wait for, so this second label serves as the marker: once it
  // has arrived, a count of before + 1 shows that the first call added nothing.
  EXPECT_TRUE(RawPrinterHelper::SendFileToPrinter("ZPL1", File("po.zpl", "^XA^XZ")));
  EXPECT_EQ(cups_->WaitForJobs("ZPL1", before + 1).back().bytes, "^XA^XZ");
  EXPECT_EQ(cups_->Jobs("ZPL1").size(), before + 1);
}

}  // namespace
}  // namespace paczki::printing
