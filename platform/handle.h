#pragma once
// The one owner of every OS handle the library acquires: a move-only value that closes its handle
// when it goes, on every path, from the line that acquired it. Each handle kind is one line in the
// platform folder that uses it:
//
//   using UniqueFd = UniqueAny<int, &::close, -1>;
//   using UniqueFind = UniqueAny<HANDLE, &FindClose, &InvalidHandleValue>;
//
// Closing never changes the thread's error state (errno, and GetLastError on Windows), so a caller
// can still read the error of the call that failed before the handle went.
#include <type_traits>
#include <utility>

namespace paczki::platform {

// Keeps the thread's error state from its making to its end (platform/<os>/handle.cpp).
class KeptError {
 public:
  KeptError() noexcept;
  ~KeptError();
  KeptError(const KeptError&) = delete;
  KeptError& operator=(const KeptError&) = delete;

 private:
  int errno_;
  [[maybe_unused]] unsigned long system_;  // GetLastError on Windows (unread on POSIX)
};

// Traits: `type`, `Invalid()` (the value meaning "no handle") and `Close(type)`.
template <typename Traits>
class Unique {
 public:
  using pointer = typename Traits::type;

  Unique() noexcept = default;
  explicit Unique(pointer h) noexcept : handle_(h) {}
  ~Unique() { reset(); }
  Unique(Unique&& o) noexcept : handle_(o.release()) {}
  Unique& operator=(Unique&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  Unique(const Unique&) = delete;
  Unique& operator=(const Unique&) = delete;

  pointer get() const noexcept { return handle_; }
  bool valid() const noexcept { return handle_ != Traits::Invalid(); }
  explicit operator bool() const noexcept { return valid(); }

  // For an out-parameter of the acquiring call: the old handle is closed first.
  pointer* put() noexcept {
    reset();
    return &handle_;
  }
  pointer release() noexcept { return std::exchange(handle_, Traits::Invalid()); }
  void reset(pointer h = Traits::Invalid()) noexcept {
    const pointer old = std::exchange(handle_, h);
    if (old != Traits::Invalid()) {
      const KeptError kept;
      Traits::Close(old);
    }
  }

 private:
  pointer handle_ = Traits::Invalid();
};

// The traits of every handle whose close function takes the handle alone (its result, if any, is not
// looked at: there is nothing to do about a failed close of a handle that is going anyway). The "no
// handle" value is a constant, or a function that gives it where it is no constant expression
// (INVALID_HANDLE_VALUE).
template <typename T, auto CloseFn, auto InvalidValue = T{}>
struct HandleTraits {
  using type = T;
  static T Invalid() noexcept {
    if constexpr (std::is_invocable_v<decltype(InvalidValue)>)
      return InvalidValue();
    else
      return InvalidValue;
  }
  static void Close(T h) noexcept { static_cast<void>(CloseFn(h)); }
};

template <typename T, auto CloseFn, auto InvalidValue = T{}>
using UniqueAny = Unique<HandleTraits<T, CloseFn, InvalidValue>>;

}  // namespace paczki::platform
