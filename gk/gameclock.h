#pragma once
// The session's clock in 32-bit milliseconds. It advances once per frame with
// the real time, or by fixed steps, or not at all, and is steered toward the
// server's clock: small errors are absorbed by one extra or one dropped
// millisecond at a computed interval, large ones by a jump.
#include <atomic>
#include <cstdint>

// The time source of every clock: 0 real time, -1 frozen, n > 0 fixed steps
// of n ms; while it is not 0, g_fixed_time is the source time.
extern int64_t g_fixed_timestep;
extern int64_t g_fixed_time;

struct GameClock {
  int32_t lastSyncTime = 0;     // clock reading at the last steering sync; 0 none
  float driftRate = 0.0f;       // ms to add per ms, within [-0.01, 0.01]
  float averageError = 0.0f;    // smoothed absolute error of the syncs
  int32_t stepInterval = 0;     // ms between two one-millisecond corrections
  int32_t stepDirection = 0;    // -1, 0 or +1
  int32_t stepAccumulator = 0;  // ms gathered toward the next correction
  uint32_t lastTickSource = 0;  // source time at the last reset or tick
  int32_t time = 0;             // the frame time most code reads
  int32_t frameDelta = 0;       // ms the last tick advanced, correction included
  float frameSeconds = 0.0f;    // frameDelta / 1000

  GameClock();

  void Reset(int32_t value);
  void Tick();
  // The clock's value at this instant between ticks.
  int32_t Now() const;
  void SyncToServer(uint32_t serverTime, uint32_t roundTrip);
};

// The session's clock, published by the session while it lives.
extern GameClock* g_game_clock;

// The milliseconds from then to now on the clock, which wraps at 2^32 (its
// signed value passes 2^31 after 24.8 days, or at once when the server's
// clock is there): the difference is taken modulo 2^32 and read as signed,
// so two times less than 2^31 ms apart compare right across the wrap.
inline int32_t ElapsedMs(int32_t now, int32_t then) {
  return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(then));
}
// The time ms after (or before, for a negative ms) a time, wrapping alike.
inline int32_t AfterMs(int32_t time, int32_t ms) {
  return static_cast<int32_t>(static_cast<uint32_t>(time) + static_cast<uint32_t>(ms));
}

// The source time: the override time while one is set, else the real time.
uint32_t ClockSourceTime();

// Now() of the published clock; 0 while there is none.
int32_t GetGameTimeMs();

// The high-resolution counter. Its first reading publishes the frequency and
// the state (1 available, -1 not available: readings are then microseconds).
uint64_t ReadHighResCounter();
extern std::atomic<int64_t> g_high_res_frequency;
extern std::atomic<int32_t> g_high_res_state;
