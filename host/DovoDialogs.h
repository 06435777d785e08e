#pragma once
// The host's message window and progress window. Each backend (Win32 windows, scripted for tests,
// console) supplies the Impl.
#include <memory>
#include <string>

namespace paczki::host::DovoDialogs {

class fmDovoModal {
 public:
  fmDovoModal();
  ~fmDovoModal();
  fmDovoModal(const fmDovoModal&) = delete;
  fmDovoModal& operator=(const fmDovoModal&) = delete;

  fmDovoModal& SetText(const std::string& message, const std::string& caption);
  // Non-modal: returns at once; showing again after SetText keeps the window up with the new text.
  void Show();
  // Modal: returns when the user has closed the window.
  void ShowDialog();
  void Close();
  void Dispose();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

class fmProgress {
 public:
  fmProgress();
  ~fmProgress();
  fmProgress(const fmProgress&) = delete;
  fmProgress& operator=(const fmProgress&) = delete;

  void Reset(int n);
  void Show();
  void Tick();
  // A second close does nothing.
  void Close();
  void Dispose();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace paczki::host::DovoDialogs
