#pragma once
// Counts the allocations made through operator new, on any thread, while a
// counter is armed. The test binary replaces the global operator new for it.
#include <atomic>
#include <cstddef>

namespace kestest {

std::atomic<bool>& AllocationCountingArmed();
std::atomic<size_t>& AllocationCount();

// Counts while it lives.
class CountAllocations {
 public:
  CountAllocations() {
    AllocationCount().store(0);
    AllocationCountingArmed().store(true);
  }
  ~CountAllocations() { AllocationCountingArmed().store(false); }
  size_t Count() const { return AllocationCount().load(); }
};

}  // namespace kestest
