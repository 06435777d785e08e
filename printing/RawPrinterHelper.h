#pragma once
// Raw printing: a buffer, a file or a text sent to a named printer as one print job whose bytes
// the spooler passes on untouched (the thermal printers take ZPL as it is).
#include <cstdint>
#include <string>

namespace paczki::printing {

class RawPrinterHelper {
 public:
  RawPrinterHelper() = delete;

  // The spooler's level-1 document information in its ANSI form: three NUL-terminated texts.
  struct DOCINFOA {
    const char* pDocName = nullptr;     // the job name shown in the printer's queue
    const char* pOutputFile = nullptr;  // null: to the printer, not to a file
    const char* pDataType = nullptr;    // "RAW": no driver rendering
  };
  // What every job of this library carries.
  static constexpr DOCINFOA kDokument{"Trevik Dovo etykiety", nullptr, "RAW"};

  // `dwCount` bytes from `pBytes` as one job on `szPrinterName` (UTF-8; put into normalization
  // form C before the spooler sees it). True only when every byte was handed to the spooler; a
  // printer that will not open, a document or page that will not start, a failed write, and a
  // negative `dwCount` give false. Nothing throws but a failed allocation.
  static bool SendBytesToPrinter(const std::string& szPrinterName, const std::uint8_t* pBytes,
                                 std::int32_t dwCount);

  // The whole file as one job; the result of SendBytesToPrinter. A file that is missing, cannot be
  // read or is longer than 2,147,483,647 bytes throws platform::SystemError with the platform's
  // message, and no printer is opened.
  static bool SendFileToPrinter(const std::string& szPrinterName, const std::string& szFileName);

  // The text in the system's ANSI code page, without a terminating NUL, as one job.
  static bool SendStringToPrinter(const std::string& szPrinterName, const std::string& szString);

  // The steps of one job on an opened printer: a document, inside it a page, inside it every
  // byte; the page is ended if it started, the document if it started. True only when every byte
  // was handed over. A spooler may take fewer bytes than asked in one write: the rest goes in
  // further writes until all is taken, or a write fails or takes nothing (then false). The
  // answers of ending the page and the document do not change the result: the bytes are the
  // spooler's by then. `Printer` is platform::SpooledPrinter, or a test's spooler with its members.
  template <typename Drukarka>
  static bool ZadanieWydruku(Drukarka& drukarka, const DOCINFOA& doc, const std::uint8_t* pBytes,
                             std::uint32_t dwCount);

 private:
  template <typename Drukarka>
  static bool ZapiszWszystko(Drukarka& drukarka, const std::uint8_t* pBytes, std::uint32_t dwCount);
};

template <typename Drukarka>
bool RawPrinterHelper::ZadanieWydruku(Drukarka& drukarka, const DOCINFOA& doc, const std::uint8_t* pBytes,
                                      std::uint32_t dwCount) {
  if (!drukarka.BeginDocument(doc.pDocName, doc.pOutputFile, doc.pDataType)) return false;
  bool success = false;
  if (drukarka.BeginPage()) {
    success = ZapiszWszystko(drukarka, pBytes, dwCount);
    drukarka.FinishPage();
  }
  drukarka.FinishDocument();
  return success;
}

template <typename Drukarka>
bool RawPrinterHelper::ZapiszWszystko(Drukarka& drukarka, const std::uint8_t* pBytes, std::uint32_t dwCount) {
  // At least one write, so that an empty buffer gets the spooler's answer to a write of nothing.
  std::uint32_t zapisane = 0;
  do {
    const std::uint32_t pozostalo = dwCount - zapisane;
    std::uint32_t zapisano = 0;
    if (!drukarka.Write(pBytes + zapisane, pozostalo, zapisano)) return false;
    if (zapisano == 0 && pozostalo > 0) return false;  // no progress: another call would spin
    zapisane += zapisano < pozostalo ? zapisano : pozostalo;
  } while (zapisane < dwCount);
  return true;
}

}  // namespace paczki::printing
