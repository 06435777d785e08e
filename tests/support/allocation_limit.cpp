/*
 * Routes the global operator new forms through one malloc wrapper that refuses sizes above a
 * per-thread limit, which a scoped object sets and later puts back.
 */
#include "tests/support/allocation_limit.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

thread_local std::size_t g_largest = SIZE_MAX;

void* Allocate(std::size_t size) noexcept {
  // The limit itself still passes: with 4096 set, 4096 bytes are allocated and 4097 give null.
  if (size > g_largest) return nullptr;
  // malloc(0) may return null, which the throwing forms would take for a failure.
  return std::malloc(size ? size : 1);
}

}  // namespace

namespace paczki::testing_support {

LimitAllocations::LimitAllocations(std::size_t largest) : previous_(g_largest) {
  g_largest = largest;
}
LimitAllocations::~LimitAllocations() {
  // Nested limits must end in reverse order, or a stale one stays set.
  g_largest = previous_;
}

}  // namespace paczki::testing_support

// Every form, the array ones too: a sanitizer's runtime has its own of those, which call no others.
void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
// No limit applies here, so blocks obtained before it was set can be freed.
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
