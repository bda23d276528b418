/*
 * Turns a raw millisecond source into a steered clock. Tick folds the source time since the last
 * reading into time and applies any correction that is due, while Now adds the same difference
 * without storing it. SyncToServer either rewrites the clock at once or sets a step direction and
 * interval, which take effect only in later ticks.
 */
#include "gk/gameclock.h"

#include <cmath>
#include <mutex>

#include "platform/clock.h"

int64_t g_fixed_timestep = 0;
int64_t g_fixed_time = 0;
GameClock* g_game_clock = nullptr;
std::atomic<int64_t> g_high_res_frequency{0};
std::atomic<int32_t> g_high_res_state{0};

namespace {

constexpr int32_t kJumpThreshold = 2500;
constexpr float kMaxDrift = 0.01f;

// Times wrap at 2^32: sums and differences are taken in unsigned arithmetic
// and read back as signed values.
int32_t WrapAdd(int32_t a, uint32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + b); }
int32_t WrapDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

}  // namespace

uint32_t ClockSourceTime() {
  if (g_fixed_timestep != 0) return static_cast<uint32_t>(g_fixed_time);
  return plat::TickCount();
}

GameClock::GameClock() : lastTickSource(ClockSourceTime()) {}

void GameClock::Reset(int32_t value) {
  lastTickSource = ClockSourceTime();
  time = value;
  frameDelta = 0;
  frameSeconds = 0.0f;
}

void GameClock::Tick() {
  // The shared step is added before the source is read, so this tick already sees it; at -1 the
  // source stays put.
  if (g_fixed_timestep != 0 && g_fixed_timestep != -1) g_fixed_time += g_fixed_timestep;
  uint32_t source = ClockSourceTime();
  uint32_t d = source - lastTickSource;
  lastTickSource = source;
  time = WrapAdd(time, d);
  stepAccumulator = WrapAdd(stepAccumulator, d);
  frameDelta = static_cast<int32_t>(d);
  // At most one correction is made per tick and the surplus carries over: with interval 100,
  // accumulator 95 and d 16, the sum 111 exceeds 100, time moves 17 or 15 ms and 11 remain.
  if (stepDirection != 0 && stepInterval != 0 && stepAccumulator > stepInterval) {
    time = WrapAdd(time, static_cast<uint32_t>(stepDirection));
    frameDelta = WrapAdd(static_cast<int32_t>(d), static_cast<uint32_t>(stepDirection));
    stepAccumulator = WrapAdd(stepAccumulator, 0u - static_cast<uint32_t>(stepInterval));
  }
  frameSeconds = static_cast<float>(static_cast<double>(frameDelta) / 1000.0);
}

int32_t GameClock::Now() const { return WrapAdd(time, ClockSourceTime() - lastTickSource); }

void GameClock::SyncToServer(uint32_t serverTime, uint32_t roundTrip) {
  int32_t local = Now();
  // The server's stamp is taken to be half a round trip old: serverTime 10000, roundTrip 80 and
  // local 10030 give an error of +10, so the clock lags.
  uint32_t half = roundTrip / 2;
  int32_t error = WrapDiff(serverTime + half, static_cast<uint32_t>(local));
  if (error < -kJumpThreshold || error > kJumpThreshold) {
    lastTickSource = ClockSourceTime();
    time = static_cast<int32_t>(serverTime + half);
    frameDelta = 0;
    frameSeconds = 0.0f;
    driftRate = 0.0f;
    stepDirection = 0;
    stepAccumulator = 0;
    return;
  }
  uint32_t elapsed = lastSyncTime == 0 ? 0u : static_cast<uint32_t>(local) - static_cast<uint32_t>(lastSyncTime);
  lastSyncTime = local;
  averageError = std::fabs(static_cast<float>(error) * 0.01f) + averageError * 0.99f;
  driftRate = static_cast<float>(error) * 0.000003f * static_cast<float>(elapsed) + driftRate * 0.999f;
  if (driftRate > kMaxDrift) driftRate = kMaxDrift;
  if (driftRate < -kMaxDrift) driftRate = -kMaxDrift;
  // With no earlier drift, error 10 over 100 ms gives 0.003, so one step every 333 ms; the limits
  // keep the interval between about 100 and 1000000 ms.
  if (std::fabs(driftRate) < 0.000001f) {
    stepDirection = 0;
  } else {
    stepDirection = driftRate > 0.0f ? 1 : -1;
    stepInterval = static_cast<int32_t>(std::fabs(1.0f / driftRate));
  }
  if (stepInterval == 0) stepDirection = 0;
}

int32_t GetGameTimeMs() { return g_game_clock ? g_game_clock->Now() : 0; }

uint64_t ReadHighResCounter() {
  static std::once_flag once;
  std::call_once(once, [] {
    uint64_t frequency = plat::HighResFrequency();
    // The frequency is stored before the state, so a thread that acquires a nonzero state also
    // sees the frequency.
    g_high_res_frequency.store(static_cast<int64_t>(frequency), std::memory_order_release);
    g_high_res_state.store(frequency != 0 ? 1 : -1, std::memory_order_release);
  });
  if (g_high_res_state.load(std::memory_order_acquire) == 1) return plat::HighResCounter();
  return static_cast<uint64_t>(plat::TickCount()) * 1000u;
}
