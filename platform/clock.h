#pragma once
// Millisecond tick count and the high-resolution counter.
//
// The tick count is a wrapping 32-bit millisecond clock, as game time is kept
// in 32-bit milliseconds everywhere. Tests may add an offset (to exercise the
// 2^32 wrap) or freeze the clock and step it by hand.
#include <cstdint>

namespace plat {

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t TickCount();

// Ticks of the high-resolution counter (nanoseconds here) and their frequency.
uint64_t HighResCounter();
uint64_t HighResFrequency();

// Test controls. The offset is added to every tick count read.
void SetTickOffset(uint32_t offset);

// A frozen clock returns the value last set until stepped or thawed; while
// frozen the high-resolution counter moves with it (1 ms = 1e6 ticks).
void FreezeClock(uint32_t tickCount);
void StepClock(uint32_t milliseconds);
void ThawClock();
bool IsClockFrozen();
// Waits in real time, at most realTimeoutMs, until at least count timed waits
// are counting the clock: a test that steps a thread's timeout must know the
// thread's wait began before the step, or the step is lost on it.
bool AwaitClockWaits(uint32_t count, uint32_t realTimeoutMs);

// Sleeps the calling thread (never used by tests to synchronise). While the
// clock is frozen it steps the clock by that much instead and returns at once.
void SleepMs(uint32_t milliseconds);

// The wall clock in whole seconds since 1970 (what the C runtime's time()
// gives). Tests may freeze it at a value of their own; thawing restores the
// real clock.
int64_t WallClockSeconds();
void FreezeWallClock(int64_t seconds);
void ThawWallClock();

}  // namespace plat
