#pragma once
// Locks and events.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plat {

using Mutex = std::mutex;
using RecursiveMutex = std::recursive_mutex;

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// A manual-reset event stays set until Reset; an auto-reset event lets one
// waiter through and resets itself.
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
  bool IsSet() const;

 private:
  mutable std::mutex m_lock;
  std::condition_variable m_cond;
  bool m_manual;
  bool m_set;
};

}  // namespace plat
