#include "platform/spooler.h"

#include <cups/cups.h>

#include <cstring>
#include <string>

#include "platform/handle.h"
#include "platform/trace.h"

namespace paczki::platform {
namespace {

void FreeDest(cups_dest_t* dest) {
  cupsFreeDests(1, dest);
}
using UniqueHttp = UniqueAny<http_t*, &httpClose>;
using UniqueDest = UniqueAny<cups_dest_t*, &FreeDest>;

bool Succeeded(ipp_status_t status) {
  return status <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

// A refused step, in the print server's words.
bool Refused(const char* call, const std::string& printer) {
  PACZKI_TRACE(Error, "spooler: ", call, " refused on printer ", trace::Quoted{printer}, ": ",
               cupsLastErrorString(), " [IPP status ", static_cast<int>(cupsLastError()), "]");
  return false;
}

}  // namespace

// Every job has a connection of its own to the server, as every Windows job has a printer handle
// of its own; a job created and never finished is cancelled on the way out, or it would wait in
// the queue for its document for good.
struct SpooledPrinter::State {
  UniqueHttp http;
  std::string name;
  int job = 0;
  bool finished = false;

  ~State() {
    if (job != 0 && !finished) cupsCancelJob2(http.get(), name.c_str(), job, 0);
  }
};

SpooledPrinter::SpooledPrinter(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}
SpooledPrinter::~SpooledPrinter() = default;
SpooledPrinter::SpooledPrinter(SpooledPrinter&&) noexcept = default;
SpooledPrinter& SpooledPrinter::operator=(SpooledPrinter&&) noexcept = default;

std::optional<SpooledPrinter> SpooledPrinter::Open(const std::string& name) {
  if (name.empty()) return std::nullopt;  // cupsGetNamedDest would answer with the default queue
  auto state = std::make_unique<State>();
  state->http.reset(
      httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr));
  if (!state->http) {
    Refused("httpConnect2", name);
    return std::nullopt;
  }
  // The queue must exist before a job is made: cupsCreateJob of an unknown queue answers 0 only
  // after the whole document would have been streamed.
  const UniqueDest dest(cupsGetNamedDest(state->http.get(), name.c_str(), nullptr));
  if (!dest) {
    Refused("cupsGetNamedDest", name);
    return std::nullopt;
  }
  state->name = name;
  return SpooledPrinter(std::move(state));
}

bool SpooledPrinter::BeginDocument(const char* pDocName, const char* pOutputFile, const char* pDataType) {
  if (state_->job != 0 || pOutputFile || !pDataType || std::strcmp(pDataType, "RAW") != 0) return false;
  const char* title = pDocName ? pDocName : "";
  state_->job = cupsCreateJob(state_->http.get(), state_->name.c_str(), title, 0, nullptr);
  if (state_->job == 0) return Refused("cupsCreateJob", state_->name);
  if (cupsStartDocument(state_->http.get(), state_->name.c_str(), state_->job, title, CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE)
    return Refused("cupsStartDocument", state_->name);
  PACZKI_TRACE(Debug, "spooler: job ", state_->job, " on printer ", trace::Quoted{state_->name});
  return true;
}

bool SpooledPrinter::BeginPage() {
  return state_->job != 0;
}

bool SpooledPrinter::Write(const void* pBuf, std::uint32_t dwCount, std::uint32_t& dwWritten) {
  dwWritten = 0;
  if (state_->job == 0 || state_->finished) return false;
  // Nothing to hand over is done at once, as WritePrinter answers it (libcups refuses a write of
  // no bytes).
  if (dwCount == 0) return true;
  if (cupsWriteRequestData(state_->http.get(), static_cast<const char*>(pBuf), dwCount) !=
      HTTP_STATUS_CONTINUE)
    return Refused("cupsWriteRequestData", state_->name);
  dwWritten = dwCount;
  return true;
}

bool SpooledPrinter::FinishPage() {
  return state_->job != 0;
}

bool SpooledPrinter::FinishDocument() {
  if (state_->job == 0 || state_->finished) return false;
  if (!Succeeded(cupsFinishDocument(state_->http.get(), state_->name.c_str())))
    return Refused("cupsFinishDocument", state_->name);
  state_->finished = true;
  return true;
}

}  // namespace paczki::platform
