/*
 * Stands in for the user in tests: nothing is shown, and dialog calls are written to a record
 * instead. A test queues its answers first, then runs the code under test. A question or chooser
 * takes the answer at the front of the queue and records what it returned. Windows and message
 * boxes only add an event. Queue and record are shared by the whole process under one mutex, so a
 * test calls Reset to start free of what an earlier one left behind.
 */
#include "host/scripted/script.h"

#include <deque>
#include <mutex>
#include <optional>

#include "host/DovoDialogs.h"
#include "host/Komunikaty.h"
#include "host/Utils.h"
#include "host/desktop.h"

namespace paczki::host::scripted {
namespace {

struct State {
  std::mutex mutex;
  std::deque<Answer> answers;
  std::vector<Event> events;
};

// Built on first use, which C++ makes safe even when two threads arrive together, so no static
// initialisation order matters.
State& state() {
  static State s;
  return s;
}

void Record(Event e) {
  std::lock_guard lock(state().mutex);
  state().events.push_back(std::move(e));
}

// The next queued answer; a dialog with nothing queued is answered "no" / "cancelled", which
// the test sees in the record.
std::optional<Answer> Take() {
  // One lock covers the empty check and the removal, so two dialogs on different threads cannot
  // take the same answer.
  std::lock_guard lock(state().mutex);
  if (state().answers.empty()) return std::nullopt;
  // Moved out before pop_front, which destroys the element.
  Answer a = std::move(state().answers.front());
  state().answers.pop_front();
  return a;
}

}  // namespace

void QueueAnswer(Answer answer) {
  std::lock_guard lock(state().mutex);
  state().answers.push_back(std::move(answer));
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on
// recording.
std::vector<Event> Events() {
  std::lock_guard lock(state().mutex);
  return state().events;
}

std::size_t PendingAnswers() {
  std::lock_guard lock(state().mutex);
  return state().answers.size();
}

// Clears both lists in one step. Window objects that still exist keep their own closed flags.
void Reset() {
  std::lock_guard lock(state().mutex);
  state().answers.clear();
  state().events.clear();
}

const char* KindName(EventKind kind) {
  switch (kind) {
    case EventKind::Pytanie:
      return "Pytanie";
    case EventKind::Informacja:
      return "Informacja";
    case EventKind::WybierzFolder:
      return "WybierzFolder";
    case EventKind::WybierzDrukarke:
      return "WybierzDrukarke";
    case EventKind::MessageBox:
      return "MessageBox";
    case EventKind::ShellOpen:
      return "ShellOpen";
    case EventKind::ModalSetText:
      return "ModalSetText";
    case EventKind::ModalShow:
      return "ModalShow";
    case EventKind::ModalShowDialog:
      return "ModalShowDialog";
    case EventKind::ModalClose:
      return "ModalClose";
    case EventKind::ProgressReset:
      return "ProgressReset";
    case EventKind::ProgressShow:
      return "ProgressShow";
    case EventKind::ProgressTick:
      return "ProgressTick";
    case EventKind::ProgressClose:
      return "ProgressClose";
  }
  // Reached only by a value outside the enumerators, for instance one made by a cast.
  return "?";
}

std::string EventsAsText() {
  std::string out;
  // Events() takes the lock itself. Holding it here as well would deadlock, since std::mutex is
  // not recursive.
  for (const Event& e : Events()) {
    out += KindName(e.kind);
    // Empty fields keep their separators: a progress Reset(3) gives "ProgressReset|||3|".
    out += '|' + e.text + '|' + e.caption + '|' + std::to_string(e.number) + '|' + e.answer + '\n';
  }
  return out;
}

}  // namespace paczki::host::scripted

namespace paczki::host {

using scripted::AnswerKind;
using scripted::Event;
using scripted::EventKind;

bool Komunikaty::Pytanie(const std::string& tekst) {
  auto a = scripted::Take();
  // Anything but a Yes at the front counts as no, and it is used up all the same: a queued Folder
  // answer is gone after this question.
  const bool yes = a && a->kind == AnswerKind::Yes;
  scripted::Record({EventKind::Pytanie, tekst, {}, 0, yes ? "Tak" : "Nie"});
  return yes;
}

void Komunikaty::Informacja(const std::string& tekst) {
  scripted::Record({EventKind::Informacja, tekst, {}, 0, {}});
}

// The test answers with a folder of its own; where a real chooser would start is not its concern.
std::optional<std::string> Komunikaty::WybierzFolder(const std::string& /*folderStartowy*/) {
  auto a = scripted::Take();
  std::optional<std::string> folder;
  // An answer of another kind is consumed and acts as a cancel. The record shows an empty answer
  // both for a cancel and for an empty folder value.
  if (a && a->kind == AnswerKind::Folder) folder = a->value;
  scripted::Record({EventKind::WybierzFolder, {}, {}, 0, folder.value_or("")});
  return folder;
}

std::optional<std::string> Utils::WybierzDrukarke() const {
  auto a = scripted::Take();
  std::optional<std::string> printer;
  if (a && a->kind == AnswerKind::Printer) printer = a->value;
  scripted::Record({EventKind::WybierzDrukarke, {}, {}, 0, printer.value_or("")});
  return printer;
}

namespace desktop {

void SystemMessageBox(const std::string& text, const std::string& caption, Icon icon) {
  scripted::Record({EventKind::MessageBox, text, caption, icon == Icon::Error ? 1 : 0, {}});
}

// Reports success for any path, without looking at it.
bool ShellOpen(const std::string& path) {
  scripted::Record({EventKind::ShellOpen, path, {}, 0, {}});
  return true;
}

}  // namespace desktop

namespace DovoDialogs {

struct fmDovoModal::Impl {
  // Makes closing count once per object: Close followed by Dispose leaves a single ModalClose.
  // Show does not clear it.
  bool closed = false;
};

fmDovoModal::fmDovoModal() : impl_(std::make_unique<Impl>()) {}
fmDovoModal::~fmDovoModal() = default;

fmDovoModal& fmDovoModal::SetText(const std::string& message, const std::string& caption) {
  scripted::Record({EventKind::ModalSetText, message, caption, 0, {}});
  return *this;
}
void fmDovoModal::Show() {
  scripted::Record({EventKind::ModalShow, {}, {}, 0, {}});
}
// Returns at once and takes no answer from the queue.
void fmDovoModal::ShowDialog() {
  scripted::Record({EventKind::ModalShowDialog, {}, {}, 0, {}});
}
void fmDovoModal::Close() {
  if (impl_->closed) return;
  impl_->closed = true;
  scripted::Record({EventKind::ModalClose, {}, {}, 0, {}});
}
void fmDovoModal::Dispose() {
  Close();
}

struct fmProgress::Impl {
  bool closed = false;
};

fmProgress::fmProgress() : impl_(std::make_unique<Impl>()) {}
fmProgress::~fmProgress() = default;
void fmProgress::Reset(int n) {
  // The number is recorded as passed in, negative values included.
  scripted::Record({EventKind::ProgressReset, {}, {}, n, {}});
}
void fmProgress::Show() {
  scripted::Record({EventKind::ProgressShow, {}, {}, 0, {}});
}
void fmProgress::Tick() {
  scripted::Record({EventKind::ProgressTick, {}, {}, 0, {}});
}
void fmProgress::Close() {
  // The same once-only rule as in the message window, so Dispose after Close adds no second
  // ProgressClose.
  if (impl_->closed) return;
  impl_->closed = true;
  scripted::Record({EventKind::ProgressClose, {}, {}, 0, {}});
}
void fmProgress::Dispose() {
  Close();
}

}  // namespace DovoDialogs
}  // namespace paczki::host
