#pragma once
// The text of a failure that was caught: the failure's own message, and one text for a failure that
// carries none, the same wherever it is caught.
#include <exception>
#include <new>
#include <string>

namespace paczki {

inline constexpr char kUnknownFailure[] = "Nieznany błąd.";
// The message of running out of memory, short enough to need no memory of its own.
inline constexpr char kOutOfMemory[] = "Brak pamięci.";
// What the host shows before a failure's message, wherever a workflow reports one.
inline constexpr char kFailurePrefix[] = "Wystąpił błąd:\r\n";

// The message of the failure `e`: kOutOfMemory for running out of memory (whose what() is the
// runtime's own English), what() of another std::exception, else kUnknownFailure.
inline std::string FailureText(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return kUnknownFailure;
  }
}

// kFailurePrefix followed by the message of the failure `e`.
inline std::string PrefixedFailureText(const std::exception_ptr& e) {
  return kFailurePrefix + FailureText(e);
}

}  // namespace paczki
