#pragma once
// The scripted desktop backend for tests: the test queues the user's answers, the library's
// dialogs take them in order, and everything that was shown can be read back in order.
#include <string>
#include <vector>

namespace paczki::host::scripted {

enum class EventKind {
  Pytanie,          // text
  Informacja,       // text
  WybierzFolder,    // (answer in `answer`)
  WybierzDrukarke,  // (answer in `answer`)
  MessageBox,       // text, caption, icon (0 none, 1 error)
  ShellOpen,        // text = path
  ModalSetText,     // text, caption
  ModalShow,
  ModalShowDialog,
  ModalClose,
  ProgressReset,  // number
  ProgressShow,
  ProgressTick,
  ProgressClose,
};

struct Event {
  EventKind kind;
  std::string text;
  std::string caption;
  int number = 0;
  std::string answer;
};

enum class AnswerKind { Yes, No, Folder, Printer, Nothing };

struct Answer {
  AnswerKind kind;
  std::string value;
};

void QueueAnswer(Answer answer);
inline void QueueYes() {
  QueueAnswer({AnswerKind::Yes, {}});
}
inline void QueueNo() {
  QueueAnswer({AnswerKind::No, {}});
}
inline void QueueFolder(std::string path) {
  QueueAnswer({AnswerKind::Folder, std::move(path)});
}
inline void QueuePrinter(std::string name) {
  QueueAnswer({AnswerKind::Printer, std::move(name)});
}
// A chooser cancelled by the user.
inline void QueueNothing() {
  QueueAnswer({AnswerKind::Nothing, {}});
}

std::vector<Event> Events();
// Answers queued but not taken; a test that ends with some left asked for a dialog that never came.
std::size_t PendingAnswers();
void Reset();

const char* KindName(EventKind kind);
// One line per event ("Pytanie|text|caption|number|answer"), for tests that read the record
// across a process or DLL boundary.
std::string EventsAsText();

}  // namespace paczki::host::scripted
