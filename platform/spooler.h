#pragma once
// The print spooler's raw job, step by step as the spooler takes it: open the printer, start a
// document, start a page, write, end the page, end the document, close. Each step answers true or
// false as the spooler did; nothing throws. What a step means on each system:
//
//   step            Windows (winspool, ANSI)               POSIX (libcups)
//   Open            OpenPrinterA, the name in the ANSI     cupsGetNamedDest: the queue must exist;
//                   code page, no printer defaults         a connection of its own to the server
//   BeginDocument   StartDocPrinterA, level 1              cupsCreateJob + cupsStartDocument
//   BeginPage       StartPagePrinter                       (nothing to do)
//   Write           WritePrinter                           cupsWriteRequestData
//   FinishPage      EndPagePrinter                         (nothing to do)
//   FinishDocument  EndDocPrinter                          cupsFinishDocument
//   (destructor)    ClosePrinter                           an unfinished job is cancelled
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace paczki::platform {

class SpooledPrinter {
 public:
  // `name` in UTF-8 as the caller wants it sent (the caller normalises). Nothing when the spooler
  // does not know the printer or refuses to open it.
  static std::optional<SpooledPrinter> Open(const std::string& name);

  ~SpooledPrinter();
  SpooledPrinter(SpooledPrinter&&) noexcept;
  SpooledPrinter& operator=(SpooledPrinter&&) noexcept;
  SpooledPrinter(const SpooledPrinter&) = delete;
  SpooledPrinter& operator=(const SpooledPrinter&) = delete;

  // The fields of the spooler's level-1 document information: the job's name (UTF-8), an output
  // file (null: to the printer) and the data type ("RAW": the bytes go to the printer untouched).
  // POSIX serves a null output file and "RAW" only, and answers false otherwise.
  bool BeginDocument(const char* pDocName, const char* pOutputFile, const char* pDataType);
  bool BeginPage();
  // Hands up to `dwCount` bytes to the spooler; `dwWritten` is how many it took.
  bool Write(const void* pBuf, std::uint32_t dwCount, std::uint32_t& dwWritten);
  bool FinishPage();
  bool FinishDocument();

  struct State;

 private:
  explicit SpooledPrinter(std::unique_ptr<State> state) noexcept;
  std::unique_ptr<State> state_;
};

}  // namespace paczki::platform
