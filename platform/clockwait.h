#pragma once
// How timed waits follow the platform clock. A timed wait registers while it
// blocks; whenever a test freezes, steps or thaws the clock, every registered
// wait is woken to look at the new time, and StepClock returns only once each
// has acknowledged that time (or ended), so a test that steps past a deadline
// knows the wait has seen it.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plat::clockwait {

struct Waiter {
  std::mutex* lock = nullptr;  // the waiting object's own lock and condition
  std::condition_variable* cond = nullptr;
  uint64_t acknowledged = 0;  // the last clock move this waiter has looked at
  bool counting = false;      // its time has begun
};

// Registers a wait; answers the current move number (already acknowledged).
// Never called with the waiter's lock held (nor Acknowledge, Unregister).
uint64_t Register(Waiter* waiter);
void Acknowledge(Waiter* waiter, uint64_t move);
// The wait's time has begun: moves from here on count against it.
void Counting(Waiter* waiter);
// True once at least count registered waits are counting (real-time bound).
bool AwaitCounting(uint32_t count, uint32_t realTimeoutMs);
void Unregister(Waiter* waiter);
// The number of the last clock move, read before the clock itself.
uint64_t CurrentMove();
// Changes on every freeze and thaw (odd while one is under way): readings
// of the high-resolution counter taken under different numbers do not
// belong to one time line.
uint64_t Epoch();
void BeginEpochChange();

// Called by the clock after it moved: wakes every registered wait and, when
// waitForAcknowledge, returns once each has looked (bounded by real time).
void ClockMoved(bool newEpoch, bool waitForAcknowledge);

}  // namespace plat::clockwait
