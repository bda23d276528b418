#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/sync.h"

namespace {

TEST(Threads, ExitCodeNameAndAffinity) {
  plat::Event started(true);
  std::string seenName;
  plat::Thread t;
  ASSERT_TRUE(t.Start(
      [&] {
        seenName = plat::CurrentThreadName();
        started.Set();
        return 42u;
      },
      "Game Thread"));
  EXPECT_FALSE(t.Start([] { return 0u; }));  // one body at a time
  // Pinning is best effort: a processor number past the machine's count wraps.
  t.SetAffinity(plat::ProcessorCount() + 3);
  EXPECT_TRUE(started.Wait());
  EXPECT_EQ(t.Join(), 42u);
  EXPECT_TRUE(t.Finished());
  EXPECT_EQ(seenName, "Game Thread");
  EXPECT_GE(plat::ProcessorCount(), 1);
}

TEST(Events, ManualStaysSetAutoLetsOneThrough) {
  plat::Event manual(true, false);
  EXPECT_FALSE(manual.Wait(0));
  manual.Set();
  EXPECT_TRUE(manual.Wait(0));
  EXPECT_TRUE(manual.Wait(0));
  manual.Reset();
  EXPECT_FALSE(manual.IsSet());

  plat::Event autoReset(false, true);
  EXPECT_TRUE(autoReset.Wait(0));
  EXPECT_FALSE(autoReset.Wait(0));
}

TEST(Events, WakesWaiterOnAnotherThread) {
  plat::Event ev(false);
  std::atomic<int> woke{0};
  plat::Thread t;
  t.Start([&] {
    ev.Wait();
    woke = 1;
    return 0u;
  });
  ev.Set();
  t.Join();
  EXPECT_EQ(woke.load(), 1);
}

TEST(Mutexes, RecursiveMutexRelocks) {
  plat::RecursiveMutex m;
  std::lock_guard<plat::RecursiveMutex> a(m);
  std::lock_guard<plat::RecursiveMutex> b(m);
  SUCCEED();
}

}  // namespace
