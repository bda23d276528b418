// Timed waits run on the platform clock: while a test holds it frozen, a
// wait ends only when the clock is stepped past its time-out, and the event
// tells how many threads are blocked in it.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/threads.h"
#include "tests/support/hangbound.h"

namespace {

constexpr uint32_t kWaitBound = kestest::kHangBoundMs;  // ms of real time: a safety bound only

class TimedEventThreads : public ::testing::Test {
 protected:
  void SetUp() override { plat::FreezeClock(7000); }
  void TearDown() override { plat::ThawClock(); }
};

// Starts Wait(timeout) on a thread; the result is -1 while it waits.
struct TimedWaiter {
  TimedWaiter(plat::Event& event, uint32_t timeoutMs) {
    thread.Start([this, &event, timeoutMs] {
      result.store(event.Wait(timeoutMs) ? 1 : 0, std::memory_order_release);
      return 0u;
    });
  }
  int Result() const { return result.load(std::memory_order_acquire); }
  std::atomic<int> result{-1};
  plat::Thread thread;
};

TEST_F(TimedEventThreads, AWaitTimesOutExactlyWhenTheFrozenClockIsSteppedPastIt) {
  for (bool manual : {false, true}) {
    SCOPED_TRACE(manual ? "manual reset" : "auto reset");
    plat::Event event(manual);
    TimedWaiter waiter(event, 2000);
    ASSERT_TRUE(event.AwaitBlockedWaiters(1, kWaitBound));
    EXPECT_EQ(event.BlockedWaiters(), 1u);
    // StepClock returns once the wait has looked at the new time.
    plat::StepClock(1000);
    plat::StepClock(999);
    EXPECT_EQ(waiter.Result(), -1);
    EXPECT_EQ(event.BlockedWaiters(), 1u);
    plat::StepClock(1);
    waiter.thread.Join();
    EXPECT_EQ(waiter.Result(), 0);
    EXPECT_EQ(event.BlockedWaiters(), 0u);
  }
}

TEST_F(TimedEventThreads, AWaitOnAnEventTheTestCannotSeeIsAwaitedThroughTheClock) {
  EXPECT_FALSE(plat::AwaitClockWaits(1, 0));
  plat::Event hidden;
  TimedWaiter waiter(hidden, 500);
  ASSERT_TRUE(plat::AwaitClockWaits(1, kWaitBound));
  EXPECT_FALSE(plat::AwaitClockWaits(2, 0));
  // Counting: the whole step is its.
  plat::StepClock(500);
  waiter.thread.Join();
  EXPECT_EQ(waiter.Result(), 0);
  EXPECT_FALSE(plat::AwaitClockWaits(1, 0));
}

TEST_F(TimedEventThreads, ASetWakesABlockedWaiterAtOnceAndIsTakenByIt) {
  plat::Event autoReset;
  TimedWaiter waiter(autoReset, 2000);
  ASSERT_TRUE(autoReset.AwaitBlockedWaiters(1, kWaitBound));
  autoReset.Set();
  // Released by the Set itself: no longer counted, and the Set is its.
  EXPECT_EQ(autoReset.BlockedWaiters(), 0u);
  EXPECT_FALSE(autoReset.IsSet());
  waiter.thread.Join();
  EXPECT_EQ(waiter.Result(), 1);
  EXPECT_FALSE(autoReset.Wait(0));

  // A manual-reset event releases every blocked thread and stays set.
  plat::Event manual(true);
  TimedWaiter first(manual, plat::kInfinite);
  TimedWaiter second(manual, 500);
  ASSERT_TRUE(manual.AwaitBlockedWaiters(2, kWaitBound));
  manual.Set();
  EXPECT_EQ(manual.BlockedWaiters(), 0u);
  first.thread.Join();
  second.thread.Join();
  EXPECT_EQ(first.Result(), 1);
  EXPECT_EQ(second.Result(), 1);
  EXPECT_TRUE(manual.IsSet());
}

TEST_F(TimedEventThreads, OnlyTimeOnOneTimeLineCounts) {
  // Begun on the running clock, the wait goes on when the clock is frozen
  // and counts only the steps from then on (plus what ran before).
  plat::ThawClock();
  plat::Event event;
  TimedWaiter waiter(event, 60000);
  ASSERT_TRUE(event.AwaitBlockedWaiters(1, kWaitBound));
  plat::FreezeClock(1);  // far behind the running clock: not time that passed
  plat::StepClock(50000);
  EXPECT_EQ(waiter.Result(), -1);
  plat::StepClock(10000);
  waiter.thread.Join();
  EXPECT_EQ(waiter.Result(), 0);
}

TEST_F(TimedEventThreads, AwaitingBlockedWaitersGivesUpAtItsBound) {
  plat::Event event;
  EXPECT_FALSE(event.AwaitBlockedWaiters(1, 0));
  EXPECT_TRUE(event.AwaitBlockedWaiters(0, 0));
}

}  // namespace
