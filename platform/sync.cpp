#include "platform/sync.h"

#include <chrono>
#include <optional>

#include "platform/clock.h"
#include "platform/clockwait.h"

namespace plat {

namespace {

// The time a timed wait has spent, in ticks of the high-resolution counter
// (nanoseconds). Only moves of one time line count: when the clock is
// frozen or thawed in between, the jump between the two readings is not
// time that passed.
class Elapsed {
 public:
  Elapsed() { Read(&m_epoch, &m_last); }
  uint64_t Update() {
    uint64_t epoch = 0, now = 0;
    if (Read(&epoch, &now) && epoch == m_epoch && now > m_last) m_total += now - m_last;
    m_epoch = epoch;
    m_last = now;
    return m_total;
  }

 private:
  static bool Read(uint64_t* epoch, uint64_t* now) {
    *epoch = clockwait::Epoch();
    *now = HighResCounter();
    return clockwait::Epoch() == *epoch && (*epoch & 1) == 0;
  }
  uint64_t m_epoch = 0;
  uint64_t m_last = 0;
  uint64_t m_total = 0;
};

constexpr uint64_t kNsPerMs = 1000000ull;

}  // namespace

void Event::Set() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_manual) {
    m_set = true;
    if (m_blocked > 0) {
      m_blocked = 0;
      ++m_generation;
    }
    m_cond.notify_all();
  } else if (m_blocked > 0) {
    // A blocked thread takes this Set; the event itself stays clear.
    ++m_releases;
    --m_blocked;
    m_cond.notify_all();
  } else {
    m_set = true;
  }
  m_blockedChanged.notify_all();
}

void Event::Reset() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_set = false;
}

bool Event::TakeRelease(uint64_t generation) {
  if (m_manual) return m_generation != generation;
  if (m_releases == 0) return false;
  --m_releases;
  return true;
}

bool Event::Wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> guard(m_lock);
  if (m_set) {
    if (!m_manual) m_set = false;
    return true;
  }
  if (timeoutMs == 0) return false;
  if (timeoutMs != kInfinite) return WaitFor(guard, static_cast<uint64_t>(timeoutMs) * kNsPerMs);
  const uint64_t generation = m_generation;
  ++m_blocked;
  m_blockedChanged.notify_all();
  m_cond.wait(guard, [&] { return TakeRelease(generation); });
  return true;
}

bool Event::WaitNs(uint64_t timeoutNs) {
  std::unique_lock<std::mutex> guard(m_lock);
  if (m_set) {
    if (!m_manual) m_set = false;
    return true;
  }
  if (timeoutNs == 0) return false;
  return WaitFor(guard, timeoutNs);
}

bool Event::WaitFor(std::unique_lock<std::mutex>& guard, uint64_t limit) {
  std::optional<Elapsed> elapsed;
  return TimedWait(
      guard, [&] { elapsed.emplace(); },
      [&](uint64_t* left) {
        const uint64_t spent = elapsed->Update();
        if (spent >= limit) return true;
        *left = limit - spent;
        return false;
      });
}

bool Event::WaitUntilCounter(uint64_t deadline, uint64_t epoch) {
  std::unique_lock<std::mutex> guard(m_lock);
  if (m_set) {
    if (!m_manual) m_set = false;
    return true;
  }
  return TimedWait(guard, nullptr, [&](uint64_t* left) {
    const uint64_t now = HighResCounter();
    if (clockwait::Epoch() != epoch || now >= deadline) return true;
    *left = deadline - now;
    return false;
  });
}

bool Event::TimedWait(std::unique_lock<std::mutex>& guard, const std::function<void()>& begin,
                      const std::function<bool(uint64_t* leftNs)>& expired) {
  // Registered with the clock before the time starts and before the thread
  // counts as blocked: a test that sees it blocked and then moves the clock
  // has moved it after the start, and the move waits for this wait to look.
  clockwait::Waiter waiter{&m_lock, &m_cond, 0};
  guard.unlock();
  uint64_t acknowledged = clockwait::Register(&waiter);
  guard.lock();
  if (m_set) {
    if (!m_manual) m_set = false;
    guard.unlock();
    clockwait::Unregister(&waiter);
    return true;
  }
  if (begin) begin();
  const uint64_t generation = m_generation;
  ++m_blocked;
  m_blockedChanged.notify_all();
  guard.unlock();
  clockwait::Counting(&waiter);
  guard.lock();

  bool released = false;
  for (;;) {
    if (TakeRelease(generation)) {
      released = true;
      break;
    }
    const uint64_t move = clockwait::CurrentMove();
    uint64_t left = 0;
    if (expired(&left)) {
      --m_blocked;
      m_blockedChanged.notify_all();
      break;
    }
    if (move > acknowledged) {
      // Tell the clock this wait has seen its move, then look again.
      guard.unlock();
      clockwait::Acknowledge(&waiter, move);
      acknowledged = move;
      guard.lock();
      continue;
    }
    if (IsClockFrozen())
      m_cond.wait(guard);
    else
      m_cond.wait_for(guard, std::chrono::nanoseconds(left));
  }
  guard.unlock();
  clockwait::Unregister(&waiter);
  return released;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_set;
}

uint32_t Event::BlockedWaiters() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_blocked;
}

bool Event::AwaitBlockedWaiters(uint32_t count, uint32_t realTimeoutMs) const {
  std::unique_lock<std::mutex> guard(m_lock);
  return m_blockedChanged.wait_for(guard, std::chrono::milliseconds(realTimeoutMs),
                                   [&] { return m_blocked >= count; });
}

}  // namespace plat
