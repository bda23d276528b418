/*
 * Moves a millisecond source by hand and checks the exact game time that comes out.
 * g_fixed_timestep picks the source: 0 reads the platform clock, -1 reads g_fixed_time as it
 * stands, and a positive step adds itself to g_fixed_time on Tick. Now looks ahead from the last
 * Tick, while Tick stores the new time and frame length. SyncToServer either jumps to the server's
 * time or sets a drift that later Ticks pay out one millisecond at a time.
 */
#include "gk/gameclock.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace {

// Every test starts from a frozen platform clock and the real-time mode.
class GameClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::FreezeClock(100000);
    g_fixed_timestep = 0;
    g_fixed_time = 0;
  }
  void TearDown() override {
    plat::ThawClock();
    g_fixed_timestep = 0;
    g_fixed_time = 0;
    // A test may have published a clock on its own stack, so the pointer must not outlive it.
    g_game_clock = nullptr;
  }
};

TEST_F(GameClockTest, RealTimeTicksAndNowBetweenTicks) {
  GameClock clock;
  EXPECT_EQ(clock.lastTickSource, 100000u);
  EXPECT_EQ(clock.time, 0);
  plat::StepClock(40);
  EXPECT_EQ(clock.Now(), 40);
  clock.Tick();
  EXPECT_EQ(clock.time, 40);
  EXPECT_EQ(clock.frameDelta, 40);
  EXPECT_FLOAT_EQ(clock.frameSeconds, 0.04f);
  clock.Reset(5000);
  EXPECT_EQ(clock.Now(), 5000);
  EXPECT_EQ(clock.frameDelta, 0);
  plat::StepClock(7);
  EXPECT_EQ(clock.Now(), 5007);
  EXPECT_EQ(GetGameTimeMs(), 0);  // nothing published
  g_game_clock = &clock;
  EXPECT_EQ(GetGameTimeMs(), 5007);
}

TEST_F(GameClockTest, FrozenAndFixedModes) {
  g_fixed_timestep = -1;
  g_fixed_time = 777;
  GameClock clock;
  EXPECT_EQ(clock.lastTickSource, 777u);
  // With -1 only g_fixed_time counts: the 2000 ms stepped below leave time at 1000.
  clock.Reset(1000);
  plat::StepClock(1000);
  clock.Tick();
  plat::StepClock(1000);
  clock.Tick();
  EXPECT_EQ(clock.time, 1000);
  EXPECT_EQ(clock.frameDelta, 0);
  EXPECT_EQ(g_fixed_time, 777);

  g_fixed_timestep = 32;
  for (int i = 1; i <= 3; ++i) {
    plat::StepClock(i * 5);  // whatever the real time does
    clock.Tick();
    EXPECT_EQ(clock.time, 1000 + 32 * i);
    EXPECT_EQ(clock.frameDelta, 32);
  }
  EXPECT_EQ(g_fixed_time, 777 + 96);
  EXPECT_EQ(clock.Now(), clock.time);  // Now never advances the override
}

TEST_F(GameClockTest, TimeWrapsAtThirtyTwoBits) {
  plat::SetTickOffset(0xFFFFFFF0u - 100000u);  // the source is 16 ms before the wrap
  GameClock clock;
  // Both the source and the signed time are 16 ms from their wrap, so one 32 ms step crosses both.
  // The unsigned difference 0x10 - 0xFFFFFFF0 is still 32.
  clock.Reset(0x7FFFFFF0);
  plat::StepClock(32);
  EXPECT_EQ(clock.Now(), static_cast<int32_t>(0x80000010u));
  clock.Tick();
  EXPECT_EQ(clock.frameDelta, 32);
  EXPECT_EQ(clock.time, static_cast<int32_t>(0x80000010u));
  plat::SetTickOffset(0);
}

TEST_F(GameClockTest, LargeErrorsJumpSmallOnesSteer) {
  struct Case {
    int32_t error;
    bool jumps;
  } cases[] = {{2501, true}, {2500, false}, {-2500, false}, {-2501, true}};
  for (const Case& c : cases) {
    GameClock clock;
    clock.Reset(10000);
    // Gives 1000 ms elapsed at time 10000. The 77 and the direction 1 are marks that show which
    // fields a jump leaves alone and which it clears.
    clock.lastSyncTime = 9000;
    clock.stepInterval = 77;
    clock.stepDirection = 1;
    // Round trip 11 gives half 5: server + 5 - 10000 = error.
    clock.SyncToServer(static_cast<uint32_t>(10000 + c.error - 5), 11);
    if (c.jumps) {
      EXPECT_EQ(clock.time, 10000 + c.error) << c.error;
      EXPECT_EQ(clock.stepDirection, 0);
      EXPECT_EQ(clock.driftRate, 0.0f);
      EXPECT_EQ(clock.lastSyncTime, 9000);  // untouched by a jump
      EXPECT_EQ(clock.stepInterval, 77);
    } else {
      EXPECT_EQ(clock.time, 10000) << c.error;
      EXPECT_EQ(clock.lastSyncTime, 10000);
      EXPECT_NEAR(clock.averageError, std::abs(c.error) * 0.01f, 1e-3);
      // elapsed 1000 ms: 0.000003 x 1000 x 2500 = 7.5, clamped to 1 %.
      EXPECT_FLOAT_EQ(clock.driftRate, c.error > 0 ? 0.01f : -0.01f);
      // A drift of 1 % is one millisecond in every 100.
      EXPECT_EQ(clock.stepInterval, 100);
      EXPECT_EQ(clock.stepDirection, c.error > 0 ? 1 : -1);
    }
  }
}

TEST_F(GameClockTest, SteeringAddsOneMillisecondPerInterval) {
  g_fixed_timestep = -1;
  g_fixed_time = 0;
  GameClock clock;
  clock.Reset(5000);
  clock.SyncToServer(5000, 0);  // first steering sync: nothing elapsed yet
  EXPECT_EQ(clock.lastSyncTime, 5000);
  EXPECT_EQ(clock.stepDirection, 0);

  g_fixed_time = 1333;
  clock.Tick();
  // Starts the count from zero, so the 1333 ms just ticked don't bring the first correction
  // forward.
  clock.stepAccumulator = 0;
  // error 1 ms over 1333 ms: drift 0.003999, one extra ms every 250 ms.
  clock.SyncToServer(6333 + 1, 0);
  EXPECT_NEAR(clock.driftRate, 0.004f, 1e-5);
  EXPECT_EQ(clock.stepInterval, 250);
  EXPECT_EQ(clock.stepDirection, 1);

  int32_t before = clock.time;
  // The accumulator has to exceed the interval, not just reach it.
  g_fixed_time += 250;  // accumulator exactly 250: no correction
  clock.Tick();
  EXPECT_EQ(clock.time, before + 250);
  EXPECT_EQ(clock.stepAccumulator, 250);
  g_fixed_time += 1;  // 251: one extra millisecond, 1 left
  clock.Tick();
  // 250 + 1 real milliseconds + 1 correction; the correction also counts in frameDelta.
  EXPECT_EQ(clock.time, before + 252);
  EXPECT_EQ(clock.frameDelta, 2);
  EXPECT_EQ(clock.stepAccumulator, 1);
  EXPECT_FLOAT_EQ(clock.frameSeconds, 0.002f);
}

TEST_F(GameClockTest, ElapsedCountsFromTheLastSteeringSyncAcrossAJump) {
  g_fixed_timestep = -1;
  GameClock clock;
  clock.Reset(1000);
  clock.SyncToServer(1000, 0);
  EXPECT_EQ(clock.lastSyncTime, 1000);
  clock.SyncToServer(90000, 0);  // jump
  EXPECT_EQ(clock.time, 90000);
  // The jump left lastSyncTime at 1000. 0.000003 x 89000 x 10 = 2.67 is clamped to 0.01; counting
  // from the jump would give zero elapsed and no drift.
  clock.SyncToServer(90000 + 10, 0);  // elapsed 89000 from the last steering sync
  EXPECT_FLOAT_EQ(clock.driftRate, 0.01f);
}

TEST(HighResCounter, MonotonicWithPublishedFrequency) {
  uint64_t a = ReadHighResCounter();
  EXPECT_EQ(g_high_res_state.load(), 1);
  EXPECT_GT(g_high_res_frequency.load(), 0);
  uint64_t prev = a;
  for (int i = 0; i < 1000; ++i) {
    uint64_t now = ReadHighResCounter();
    // Two quick reads may return the same value, so equality passes.
    ASSERT_GE(now, prev);
    prev = now;
  }
}

}  // namespace
