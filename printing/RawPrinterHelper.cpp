#include "printing/RawPrinterHelper.h"

#include <limits>
#include <stdexcept>

#include "common/bytes.h"
#include "platform/codepage.h"
#include "platform/file_read.h"
#include "platform/normalization.h"
#include "platform/spooler.h"
#include "platform/trace.h"

namespace paczki::printing {

bool RawPrinterHelper::SendBytesToPrinter(const std::string& szPrinterName, const std::uint8_t* pBytes,
                                          std::int32_t dwCount) {
  if (dwCount < 0 || (dwCount > 0 && !pBytes)) return false;
  std::string name;
  try {
    name = platform::NormalizeNfc(szPrinterName);
  } catch (const std::runtime_error& e) {
    // No text the system can normalise is the name of a printer.
    PACZKI_TRACE(Error, "print job not sent: the printer's name does not normalise: ", e.what());
    return false;
  }
  namespace trace = platform::trace;
  const trace::Stopwatch watch;
  std::optional<platform::SpooledPrinter> drukarka = platform::SpooledPrinter::Open(name);
  const bool printed =
      drukarka && ZadanieWydruku(*drukarka, kDokument, pBytes, static_cast<std::uint32_t>(dwCount));
  if (printed)
    PACZKI_TRACE(Info, "print job ", trace::Quoted{kDokument.pDocName}, " on printer ", trace::Quoted{name},
                 ": ", dwCount, " bytes handed to the spooler in ", watch);
  else
    PACZKI_TRACE(Error, "print job ", trace::Quoted{kDokument.pDocName}, " on printer ", trace::Quoted{name},
                 " (", dwCount, " bytes) not printed: ",
                 drukarka ? "a step of the job was refused" : "the printer cannot be opened");
  return printed;
}

bool RawPrinterHelper::SendFileToPrinter(const std::string& szPrinterName, const std::string& szFileName) {
  // The limit keeps the size within the signed 32-bit count it is cast to below.
  const Bytes data = platform::ReadWholeFile(szFileName, std::numeric_limits<std::int32_t>::max());
  return SendBytesToPrinter(szPrinterName, data.data(), static_cast<std::int32_t>(data.size()));
}

bool RawPrinterHelper::SendStringToPrinter(const std::string& szPrinterName, const std::string& szString) {
  const std::string ansi = platform::Utf8ToAnsi(szString);
  // Measured after the conversion because lengths change: "ł" takes two bytes in UTF-8 but one in
  // Windows-1250.
  if (ansi.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
  return SendBytesToPrinter(szPrinterName, reinterpret_cast<const std::uint8_t*>(ansi.data()),
                            static_cast<std::int32_t>(ansi.size()));
}

}  // namespace paczki::printing
