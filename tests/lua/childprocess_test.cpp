// The forked-child runner's bounds: under a processor-time bound a child
// that keeps working is not judged hung by the wall clock, one that spins
// is ended by its processor time, and one that blocks by the time it
// gains none.
#include "tests/lua/childprocess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <string>

namespace {

// Spins until the process has used the given processor time.
void SpinFor(long long ms) {
  timespec start{}, now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
  do {
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  } while ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 < ms);
}

// The runner's clock is stepped, by twice the idle bound at each look at
// the child's processor time: a judge by the clock alone would end the child
// at its first look. The child is seen working at every look (its processor
// time grows), and ends once it has been looked at ten times; no machine's
// speed changes what the runner sees.
TEST(ChildProcess, AChildThatKeepsWorkingOutlastsTheIdleBound) {
  constexpr int kIdleMs = 20;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::chrono::steady_clock::time_point now{};
  long long looks = 0;
  luatest::ChildWatch watch;
  watch.now = [&] { return now; };
  watch.processorTicks = [&](pid_t) {
    now += std::chrono::milliseconds(2 * kIdleMs);
    if (++looks == 10) {
      EXPECT_EQ(write(go[1], "g", 1), 1);
    }
    return looks;
  };
  const luatest::ChildResult result = luatest::RunInChild(
      [&] {
        char c = 0;
        return std::string(read(go[0], &c, 1) == 1 ? "done" : "no word");
      },
      kIdleMs, 20000, watch);
  close(go[0]);
  close(go[1]);
  EXPECT_TRUE(result.finished) << result.status;
  EXPECT_EQ(result.output, "done");
  EXPECT_GE(looks, 10);
}

TEST(ChildProcess, AChildThatSpinsIsEndedByItsProcessorTime) {
  const luatest::ChildResult result = luatest::RunInChild(
      [] {
        for (;;) SpinFor(1000);
        return std::string();
      },
      60000, 1000);
  EXPECT_FALSE(result.finished);
  EXPECT_NE(result.status.find("CPU time"), std::string::npos) << result.status;
}

TEST(ChildProcess, AChildThatBlocksIsKilledOnceItUsesNoProcessorTime) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const luatest::ChildResult result = luatest::RunInChild(
      [&] {
        char c = 0;
        return std::string(read(fds[0], &c, 1) > 0 ? "read" : "no read");
      },
      300, 60000);
  close(fds[0]);
  close(fds[1]);
  EXPECT_FALSE(result.finished);
  EXPECT_NE(result.status.find("no processor time"), std::string::npos) << result.status;
}

}  // namespace
