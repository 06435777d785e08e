#pragma once
// Work that must run however a scope is left, written once where it is set up (WIL's scope_exit):
// the function runs when the guard goes, unless Release() was called first. It runs during
// unwinding too, so it must not throw; one that does ends the process, as a throwing destructor does.
#include <utility>

namespace paczki {

template <typename Fn>
class [[nodiscard]] ScopeExit {
 public:
  explicit ScopeExit(Fn fn) : fn_(std::move(fn)) {}
  ~ScopeExit() {
    if (active_) fn_();
  }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

  // The work is no longer needed (a step that was to be undone succeeded).
  void Release() noexcept { active_ = false; }

 private:
  Fn fn_;
  bool active_ = true;
};

}  // namespace paczki
