#pragma once
// Memory that runs short for large blocks only: while a LimitAllocations lives, every operator new
// of its thread asking for more than the limit throws std::bad_alloc, and smaller ones still
// succeed, as on a machine whose memory cannot give one more page of points but can still make a
// message. A program that uses it links paczki_test_allocation_limit, whose operator new replaces
// the runtime's for the whole program (other threads, and this one without a limit, allocate as
// usual).
#include <cstddef>

namespace paczki::testing_support {

class LimitAllocations {
 public:
  explicit LimitAllocations(std::size_t largest);
  ~LimitAllocations();
  LimitAllocations(const LimitAllocations&) = delete;
  LimitAllocations& operator=(const LimitAllocations&) = delete;

 private:
  std::size_t previous_;
};

}  // namespace paczki::testing_support
