#include "platform/spooler.h"

#include <windows.h>
// winspool.h needs the types of windows.h.
#include <winspool.h>

#include <string>

#include "platform/codepage.h"
#include "platform/system_error.h"
#include "platform/trace.h"
#include "platform/win32/handles.h"

namespace paczki::platform {
namespace {

using UniquePrinter = win32::UniqueAny<HANDLE, &ClosePrinter>;

// A step's answer as the spooler gave it; a refusal goes to the trace in the system's words.
bool Answer(BOOL ok, const char* call, const std::string& printer) {
  if (ok) return true;
  const std::uint32_t code = LastErrorCode();
  PACZKI_TRACE(Error, "spooler: ", call, " refused on printer ", trace::Quoted{printer}, ": ",
               SystemErrorText(code, call), " [system error ", code, "]");
  return false;
}

}  // namespace

struct SpooledPrinter::State {
  UniquePrinter printer;
  std::string name;
};

SpooledPrinter::SpooledPrinter(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}
SpooledPrinter::~SpooledPrinter() = default;
SpooledPrinter::SpooledPrinter(SpooledPrinter&&) noexcept = default;
SpooledPrinter& SpooledPrinter::operator=(SpooledPrinter&&) noexcept = default;

std::optional<SpooledPrinter> SpooledPrinter::Open(const std::string& name) {
  // The ANSI call, as the host's other programs open printers: a name the code page cannot spell
  // opens whatever its substitutes spell, which the spooler then knows or not.
  std::string ansi = Utf8ToAnsi(name);
  auto state = std::make_unique<State>();
  state->name = name;
  if (!Answer(OpenPrinterA(ansi.data(), state->printer.put(), nullptr), "OpenPrinterA", name)) {
    // What a failed open leaves in the out-parameter is no handle to close.
    state->printer.release();
    return std::nullopt;
  }
  return SpooledPrinter(std::move(state));
}

bool SpooledPrinter::BeginDocument(const char* pDocName, const char* pOutputFile, const char* pDataType) {
  std::string name = pDocName ? Utf8ToAnsi(pDocName) : std::string();
  std::string output = pOutputFile ? Utf8ToAnsi(pOutputFile) : std::string();
  std::string type = pDataType ? pDataType : "";
  DOC_INFO_1A info{pDocName ? name.data() : nullptr, pOutputFile ? output.data() : nullptr,
                   pDataType ? type.data() : nullptr};
  return Answer(StartDocPrinterA(state_->printer.get(), 1, reinterpret_cast<LPBYTE>(&info)) != 0,
                "StartDocPrinterA", state_->name);
}

bool SpooledPrinter::BeginPage() {
  return Answer(StartPagePrinter(state_->printer.get()), "StartPagePrinter", state_->name);
}

bool SpooledPrinter::Write(const void* pBuf, std::uint32_t dwCount, std::uint32_t& dwWritten) {
  DWORD written = 0;
  const BOOL ok = WritePrinter(state_->printer.get(), const_cast<void*>(pBuf), dwCount, &written);
  dwWritten = written;
  return Answer(ok, "WritePrinter", state_->name);
}

bool SpooledPrinter::FinishPage() {
  return Answer(EndPagePrinter(state_->printer.get()), "EndPagePrinter", state_->name);
}

bool SpooledPrinter::FinishDocument() {
  return Answer(EndDocPrinter(state_->printer.get()), "EndDocPrinter", state_->name);
}

}  // namespace paczki::platform
