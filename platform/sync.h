#pragma once
// Locks and events.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace plat {

using Mutex = std::mutex;
using RecursiveMutex = std::recursive_mutex;

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// A manual-reset event stays set until Reset; an auto-reset event lets one
// waiter through and resets itself.
//
// Time-outs are measured on the platform clock (platform/clock.h): while a
// test holds the clock frozen a timed wait ends only when the clock is
// stepped past its deadline, and StepClock returns once every timed wait
// has seen the new time.
class Event {
 public:
  explicit Event(bool manualReset = false, bool initiallySet = false)
      : m_manual(manualReset), m_set(initiallySet) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // True when the event was set within the time-out (milliseconds).
  bool Wait(uint32_t timeoutMs = kInfinite);
  // The same with a time-out in nanoseconds of the platform clock.
  bool WaitNs(uint64_t timeoutNs);
  // Waits until the high-resolution counter reaches deadline. The deadline
  // belongs to the clock's time line `epoch` (platform/clockwait.h): once
  // the clock has been frozen or thawed since, the wait ends at once.
  bool WaitUntilCounter(uint64_t deadline, uint64_t epoch);
  bool IsSet() const;

  // Threads blocked in Wait that no Set has released yet.
  uint32_t BlockedWaiters() const;
  // Waits until at least count threads are blocked in Wait; false when that
  // has not happened within realTimeoutMs of real time (a safety bound, not
  // a pace: the answer comes as soon as the count is reached).
  bool AwaitBlockedWaiters(uint32_t count, uint32_t realTimeoutMs) const;

 private:
  bool WaitFor(std::unique_lock<std::mutex>& guard, uint64_t limitNs);
  // Waits until set or until expired says the time is up; expired also
  // gives the real time left to wait on a running clock. begin, when given,
  // starts the time.
  bool TimedWait(std::unique_lock<std::mutex>& guard, const std::function<void()>& begin,
                 const std::function<bool(uint64_t* leftNs)>& expired);
  // True (and the release taken) when a Set has released this waiter.
  bool TakeRelease(uint64_t generation);

  mutable std::mutex m_lock;
  std::condition_variable m_cond;
  mutable std::condition_variable m_blockedChanged;
  bool m_manual;
  bool m_set;
  uint32_t m_blocked = 0;     // threads in Wait not yet released
  uint32_t m_releases = 0;    // auto-reset: Sets handed to blocked threads, not yet taken
  uint64_t m_generation = 0;  // manual-reset: counts the Sets that released blocked threads
};

}  // namespace plat
