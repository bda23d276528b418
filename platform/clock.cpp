#include "platform/clock.h"

#include <atomic>
#include <ctime>
#include <thread>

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
  g_frozenNs.store(static_cast<uint64_t>(raw) * 1000000ull, std::memory_order_release);
  g_frozen.store(true, std::memory_order_release);
}

void StepClock(uint32_t milliseconds) {
  g_frozenNs.fetch_add(static_cast<uint64_t>(milliseconds) * 1000000ull, std::memory_order_acq_rel);
}

void ThawClock() { g_frozen.store(false, std::memory_order_release); }

bool IsClockFrozen() { return g_frozen.load(std::memory_order_acquire); }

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

}  // namespace plat
