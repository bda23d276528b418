#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "platform/clockwait.h"

namespace plat {
namespace {

std::atomic<uint32_t> g_tickOffset{0};
std::atomic<bool> g_frozen{false};
std::atomic<uint64_t> g_frozenNs{0};
std::atomic<bool> g_wallFrozen{false};
std::atomic<int64_t> g_frozenWallSeconds{0};

uint64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

uint32_t TickCount() {
  uint64_t ns = g_frozen.load(std::memory_order_acquire) ? g_frozenNs.load(std::memory_order_acquire) : MonotonicNs();
  return static_cast<uint32_t>(ns / 1000000ull) + g_tickOffset.load(std::memory_order_relaxed);
}

uint64_t HighResCounter() {
  if (g_frozen.load(std::memory_order_acquire)) return g_frozenNs.load(std::memory_order_acquire);
  return MonotonicNs();
}

uint64_t HighResFrequency() { return 1000000000ull; }

void SetTickOffset(uint32_t offset) { g_tickOffset.store(offset, std::memory_order_relaxed); }

void FreezeClock(uint32_t tickCount) {
  // Store the frozen time so that TickCount() reads exactly tickCount with the
  // current offset taken out.
  uint32_t raw = tickCount - g_tickOffset.load(std::memory_order_relaxed);
  clockwait::BeginEpochChange();
  g_frozenNs.store(static_cast<uint64_t>(raw) * 1000000ull, std::memory_order_release);
  g_frozen.store(true, std::memory_order_release);
  clockwait::ClockMoved(true, true);
}

void StepClock(uint32_t milliseconds) {
  g_frozenNs.fetch_add(static_cast<uint64_t>(milliseconds) * 1000000ull, std::memory_order_acq_rel);
  clockwait::ClockMoved(false, true);
}

void ThawClock() {
  clockwait::BeginEpochChange();
  g_frozen.store(false, std::memory_order_release);
  clockwait::ClockMoved(true, true);
}

bool IsClockFrozen() { return g_frozen.load(std::memory_order_acquire); }

bool AwaitClockWaits(uint32_t count, uint32_t realTimeoutMs) { return clockwait::AwaitCounting(count, realTimeoutMs); }

void SleepMs(uint32_t milliseconds) {
  // A frozen clock is time a test steps by hand: a sleep is that step, taken
  // at once, so code that paces itself by sleeping runs without waiting.
  if (g_frozen.load(std::memory_order_acquire)) {
    StepClock(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int64_t WallClockSeconds() {
  if (g_wallFrozen.load(std::memory_order_acquire)) return g_frozenWallSeconds.load(std::memory_order_acquire);
  return static_cast<int64_t>(std::time(nullptr));
}

void FreezeWallClock(int64_t seconds) {
  g_frozenWallSeconds.store(seconds, std::memory_order_release);
  g_wallFrozen.store(true, std::memory_order_release);
}

void ThawWallClock() { g_wallFrozen.store(false, std::memory_order_release); }

namespace clockwait {
namespace {

// A clock move waits this long at most for the timed waits to look: a
// bound against a wait whose thread cannot run, never a pace. Minutes: a
// thread that a loaded machine leaves waiting for a processor still looks
// before the move goes on, so the test that moved the clock sees what the
// wait made of it.
constexpr auto kAcknowledgeBound = std::chrono::minutes(3);

struct Registry {
  std::mutex lock;
  std::condition_variable acknowledged;
  std::unordered_set<Waiter*> waiters;
  std::atomic<uint64_t> move{0};
  std::atomic<uint64_t> epoch{0};
};

Registry& TheRegistry() {
  static auto* registry = new Registry();
  return *registry;
}

}  // namespace

uint64_t Register(Waiter* waiter) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  waiter->acknowledged = r.move.load(std::memory_order_acquire);
  r.waiters.insert(waiter);
  return waiter->acknowledged;
}

void Acknowledge(Waiter* waiter, uint64_t move) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  if (move > waiter->acknowledged) waiter->acknowledged = move;
  r.acknowledged.notify_all();
}

void Counting(Waiter* waiter) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  waiter->counting = true;
  r.acknowledged.notify_all();
}

bool AwaitCounting(uint32_t count, uint32_t realTimeoutMs) {
  Registry& r = TheRegistry();
  std::unique_lock<std::mutex> guard(r.lock);
  return r.acknowledged.wait_for(guard, std::chrono::milliseconds(realTimeoutMs), [&] {
    uint32_t counting = 0;
    for (const Waiter* waiter : r.waiters) counting += waiter->counting ? 1 : 0;
    return counting >= count;
  });
}

void Unregister(Waiter* waiter) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.waiters.erase(waiter);
  r.acknowledged.notify_all();
}

uint64_t CurrentMove() { return TheRegistry().move.load(std::memory_order_acquire); }

uint64_t Epoch() { return TheRegistry().epoch.load(std::memory_order_acquire); }

void BeginEpochChange() { TheRegistry().epoch.fetch_add(1, std::memory_order_acq_rel); }

void ClockMoved(bool newEpoch, bool waitForAcknowledge) {
  Registry& r = TheRegistry();
  std::unique_lock<std::mutex> guard(r.lock);
  if (newEpoch) r.epoch.fetch_add(1, std::memory_order_acq_rel);
  const uint64_t move = r.move.fetch_add(1, std::memory_order_acq_rel) + 1;
  // Each wait's own lock is taken to notify it, so a wait that is about to
  // block cannot miss the move (the registry lock is never taken by a
  // thread that holds its wait's lock).
  for (Waiter* waiter : r.waiters) {
    std::lock_guard<std::mutex> inner(*waiter->lock);
    waiter->cond->notify_all();
  }
  if (!waitForAcknowledge) return;
  r.acknowledged.wait_for(guard, kAcknowledgeBound, [&] {
    for (Waiter* waiter : r.waiters)
      if (waiter->acknowledged < move) return false;
    return true;
  });
}

}  // namespace clockwait

}  // namespace plat
