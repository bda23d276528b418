// A recorded run of the whole engine step: 500 moving boxes and spheres over
// 24 steps, inline and on one and four physics workers. The digests below
// were taken from the engine before its pair bookkeeping and workers were
// reworked for speed; every later version must give them bit for bit, since
// the pass's pair order and the order of its responses are part of what a
// session sees.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "tests/objectengine/movingworld.h"
#include "tests/objectengine/oefixture.h"

namespace {

class RecordedRun : public kestest::EngineTest {
 protected:
  struct Result {
    uint64_t motion;
    uint64_t callbacks;
    int hits;
  };
  Result Run(int workers) {
    movingworld::World world(engine, 500, 2024);
    engine.SetNumWorkerThreads(workers);
    movingworld::Digest motion;
    for (int step = 0; step < 24; ++step) {
      world.Step();
      world.AddMotion(motion);
    }
    engine.SetNumWorkerThreads(0);
    return {motion.value, world.Callbacks(), world.Hits()};
  }
};

TEST_F(RecordedRun, PhysicsWorkerThreadsReplayTheRecordedStepsBitForBit) {
  struct Recorded {
    int workers;
    uint64_t motion;
    uint64_t callbacks;
    int hits;
  };
  const Recorded recorded[] = {
      {0, 0x251ed4dceff016f9ull, 0x48d44cb7d0ed18edull, 550},
      {1, 0xa12a8ea9cbb1c649ull, 0x283b9cd642659b60ull, 572},
      {4, 0x90ddcdf6a1b903a2ull, 0xf1d6163e294f60f7ull, 580},
  };
  for (const Recorded& want : recorded) {
    const Result got = Run(want.workers);
    char line[96];
    std::snprintf(line, sizeof line, "{%d, 0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull, %d}", want.workers, got.motion,
                  got.callbacks, got.hits);
    SCOPED_TRACE(std::string("this run: ") + line);
    EXPECT_EQ(got.hits, want.hits);
    EXPECT_EQ(got.motion, want.motion);
    EXPECT_EQ(got.callbacks, want.callbacks);
  }
}

}  // namespace
