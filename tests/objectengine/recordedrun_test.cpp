// A recorded run of the whole engine step: 500 moving boxes and spheres over
// 24 steps, inline and on one and four physics workers. The digests below
// were taken from the engine before its pair bookkeeping and workers were
// reworked for speed; every later version must give them bit for bit, since
// the pass's pair order and the order of its responses are part of what a
// session sees. The worker counts differ among themselves by that order
// alone: inline, each response is seen by the next pair's test; with
// workers, every test sees the pass's starting state and the responses come
// worker by worker (pairs 0, n, 2n, ... of worker 0 first), so one worker
// answers in pair order and four in another. (Answered in pair order, four
// workers give one worker's digests bit for bit.)
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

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
  struct Recorded {
    int workers;
    uint64_t motion;
    uint64_t callbacks;
    int hits;
  };
  Result Run(int workers, const movingworld::Mix& mix) {
    movingworld::World world(engine, 500, 2024, mix);
    engine.SetNumWorkerThreads(workers);
    movingworld::Digest motion;
    for (int step = 0; step < 24; ++step) {
      world.Step();
      world.AddMotion(motion);
    }
    engine.SetNumWorkerThreads(0);
    return {motion.value, world.Callbacks(), world.Hits()};
  }
  void Replay(const std::vector<Recorded>& recorded, const movingworld::Mix& mix = {}) {
    for (const Recorded& want : recorded) {
      const Result got = Run(want.workers, mix);
      char line[96];
      std::snprintf(line, sizeof line, "{%d, 0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull, %d}", want.workers, got.motion,
                    got.callbacks, got.hits);
      SCOPED_TRACE(std::string("this run: ") + line);
      EXPECT_EQ(got.hits, want.hits);
      EXPECT_EQ(got.motion, want.motion);
      EXPECT_EQ(got.callbacks, want.callbacks);
    }
  }
};

TEST_F(RecordedRun, PhysicsWorkerThreadsReplayTheRecordedStepsBitForBit) {
  Replay({
      {0, 0x251ed4dceff016f9ull, 0x48d44cb7d0ed18edull, 550},
      {1, 0xa12a8ea9cbb1c649ull, 0x283b9cd642659b60ull, 572},
      {4, 0x90ddcdf6a1b903a2ull, 0xf1d6163e294f60f7ull, 580},
  });
}

// The same world with what a session's objects do besides: proximity
// callbacks that move and turn the other object in the middle of the pass
// (perhaps after a pair of it went to a worker), objects whose own step
// steers by another object's state, and children, whose step reads their
// ship's. These digests were taken from the engine before its workers
// overlapped the pass and took on steps.
TEST_F(RecordedRun, PhysicsWorkerThreadsReplayAMixedWorldBitForBit) {
  movingworld::Mix mix;
  mix.stirring = true;
  mix.steeringEvery = 16;
  mix.childEvery = 12;
  Replay(
      {
          {0, 0xe0f4468b8d56d3c6ull, 0xa34e79312005f6a0ull, 542},
          {1, 0x7d031f756c4e89fcull, 0xe2c6e373ef2b4a20ull, 496},
          {4, 0xa731a7d23a373a3dull, 0xd37c3be87bb5bc35ull, 494},
      },
      mix);
}

}  // namespace
