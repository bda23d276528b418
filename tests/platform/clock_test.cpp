/*
 * Checks the tick count, the high-resolution counter and the wall clock, frozen and running. The
 * tests share the clock's state, so each first makes a ClockReset, whose destructor restores it
 * even when a test ends early.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

struct ClockReset {
  ~ClockReset() {
    plat::ThawClock();
    plat::ThawWallClock();
    plat::SetTickOffset(0);
  }
};

TEST(Clock, FrozenClockStepsAndWrapsThroughOffset) {
  ClockReset reset;
  plat::SetTickOffset(0xFFFFFFF0u);
  // Starts 16 below the 32-bit limit, so a step of 32 lands on 0x10. The high-resolution counter
  // must not wrap with it: it gains the full 32 ms.
  plat::FreezeClock(0xFFFFFFF0u);
  EXPECT_TRUE(plat::IsClockFrozen());
  EXPECT_EQ(plat::TickCount(), 0xFFFFFFF0u);
  uint64_t hr0 = plat::HighResCounter();
  plat::StepClock(32);
  EXPECT_EQ(plat::TickCount(), 0x10u);  // wrapped
  EXPECT_EQ(plat::HighResCounter() - hr0, 32u * plat::HighResFrequency() / 1000u);
}

TEST(Clock, ASleepOnAFrozenClockStepsItAtOnce) {
  ClockReset reset;
  plat::FreezeClock(1000);
  plat::SleepMs(33);
  plat::SleepMs(0);
  EXPECT_EQ(plat::TickCount(), 1033u);
  EXPECT_TRUE(plat::IsClockFrozen());
}

TEST(Clock, RealClockIsMonotonic) {
  ClockReset reset;
  uint64_t a = plat::HighResCounter();
  uint64_t b = plat::HighResCounter();
  EXPECT_LE(a, b);
  EXPECT_EQ(plat::HighResFrequency(), 1000000000u);
  uint32_t t0 = plat::TickCount();
  uint32_t t1 = plat::TickCount();
  // The unsigned difference read as signed stays right even if the tick count wraps between the
  // two reads.
  EXPECT_LE(static_cast<int32_t>(t1 - t0), 1000);
  EXPECT_GE(static_cast<int32_t>(t1 - t0), 0);
}

TEST(Clock, TheWallClockFreezesApartFromTheTickCount) {
  ClockReset reset;
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  const int64_t real = plat::WallClockSeconds();
  EXPECT_GE(real, before);
  EXPECT_LE(real, static_cast<int64_t>(std::time(nullptr)));
  plat::FreezeWallClock(1234567890);
  plat::FreezeClock(5);
  plat::StepClock(5000);
  EXPECT_EQ(plat::WallClockSeconds(), 1234567890) << "stepping the tick count leaves the wall clock";
  plat::ThawWallClock();
  EXPECT_GE(plat::WallClockSeconds(), before);
}

}  // namespace
