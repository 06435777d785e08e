#pragma once
// Splitting a fuzzer's input into texts, shared by the targets.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace paczki::fuzz {

// The input cut at each "\n" into at most `most` texts (the last one keeps the rest).
inline std::vector<std::string> Split(const std::uint8_t* data, std::size_t size, std::size_t most) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n' && parts.size() < most)
      parts.emplace_back();
    else
      parts.back() += static_cast<char>(data[i]);
  }
  return parts;
}

// An invariant broken: said plainly, then abort so that libFuzzer keeps the input.
[[noreturn]] inline void Broken(const std::string& what) {
  std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
  std::abort();
}

inline void Check(bool ok, const std::string& what) {
  if (!ok) Broken(what);
}

}  // namespace paczki::fuzz
