// The test binary's operator new: the C library's allocator, counted while a
// counter is armed.
#include "tests/objectengine/allocationcount.h"

#include <cstdlib>
#include <new>

namespace kestest {

std::atomic<bool>& AllocationCountingArmed() {
  static std::atomic<bool> armed{false};
  return armed;
}

std::atomic<size_t>& AllocationCount() {
  static std::atomic<size_t> count{0};
  return count;
}

}  // namespace kestest

namespace {

void* Allocate(std::size_t size) {
  if (kestest::AllocationCountingArmed().load(std::memory_order_relaxed)) kestest::AllocationCount().fetch_add(1);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
// The non-throwing forms too: their memory comes back through the plain
// deletes below (std::get_temporary_buffer, for one, pairs them so).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (kestest::AllocationCountingArmed().load(std::memory_order_relaxed)) kestest::AllocationCount().fetch_add(1);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
