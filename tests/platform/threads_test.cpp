/*
 * Runs thread bodies, events and the recursive mutex on real threads and checks what they leave
 * behind. A body writes its findings to locals of the test, and the test reads them after Join, so
 * they need no lock of their own. The affinity test compares processor sets as the running threads
 * themselves read them with the process's set.
 */
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <thread>

#include "platform/sync.h"
#include "platform/sysinfo.h"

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

cpu_set_t CallingThreadsProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  pthread_getaffinity_np(pthread_self(), sizeof set, &set);
  return set;
}

// A thread pinned to one processor starts threads that may run on all the
// process's processors, its own and a library's alike, and stays pinned.
TEST(Threads, APinIsThePinnedThreadsOwn) {
  const cpu_set_t process = plat::ProcessProcessors();
  // With a single processor the pin and the process's set are equal, so an inherited pin could not
  // be told from a widened set.
  if (CPU_COUNT(&process) < 2) GTEST_SKIP() << "one processor: a pin changes nothing";
  int lowest = 0;
  while (!CPU_ISSET(lowest, &process)) ++lowest;
  cpu_set_t pin;
  CPU_ZERO(&pin);
  CPU_SET(lowest, &pin);

  struct Seen {
    cpu_set_t started, library, afterScope;
    uint64_t queried = 0, system = 0;
    bool pinned = false;
  } seen{};
  plat::Thread pinned;
  ASSERT_TRUE(pinned.Start([&] {
    // This pins only the thread running the body. The checks after Join rest on the pin having
    // been applied.
    seen.pinned = plat::SetCurrentThreadAffinity(lowest);
    plat::Thread started;
    // On Linux a new thread inherits its creator's processor set, so without a correction in Start
    // this one would see only the pinned processor.
    started.Start([&] {
      seen.started = CallingThreadsProcessors();
      return 0u;
    });
    started.Join();
    {
      plat::ProcessAffinityScope processors;
      // A plain std::thread does not go through plat::Thread::Start, so it must be created while
      // the scope is alive to get the wider set.
      std::thread library([&] { seen.library = CallingThreadsProcessors(); });
      library.join();
    }
    seen.afterScope = CallingThreadsProcessors();
    plat::QueryAffinityMasks(&seen.queried, &seen.system);
    return 0u;
  }));
  pinned.Join();
  ASSERT_TRUE(seen.pinned);
  EXPECT_TRUE(CPU_EQUAL(&seen.started, &process)) << CPU_COUNT(&seen.started) << " processors";
  EXPECT_TRUE(CPU_EQUAL(&seen.library, &process)) << CPU_COUNT(&seen.library) << " processors";
  EXPECT_TRUE(CPU_EQUAL(&seen.afterScope, &pin)) << CPU_COUNT(&seen.afterScope) << " processors";
  uint64_t expected = 0;
  // Bit n stands for processor n: processors 0, 1 and 3 give 1 + 2 + 8 = 11. Processors from 64 up
  // have no bit in the mask.
  for (int cpu = 0; cpu < 64; ++cpu) expected |= CPU_ISSET(cpu, &process) ? uint64_t{1} << cpu : 0;
  EXPECT_EQ(seen.queried, expected);  // the process's, not the pinned thread's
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
  // The first wait consumes the initial set, so the second, with no time to wait, fails.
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
  // Set may run before the thread reaches Wait. The event then stays set until that wait takes it,
  // so either order ends.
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
