#include "objectengine/collisionpass.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/objectengine/allocationcount.h"
#include "tests/objectengine/worldfixture.h"

namespace {

using worldtest::MotionBits;
using worldtest::WorldObject;

class PassTest : public worldtest::WorldTest {
 protected:
  // Pair i: a ship (owner 1, serial first + i, box of half edge 1) at rest
  // 100 × i along x, and another owner's missile (a box of half edge 0.5)
  // 0.2 away, closing at 20: they meet in the first third of a step.
  void AddPairs(int count, uint16_t first = 1) {
    for (int i = 0; i < count; ++i) {
      const float x = 100.0f * static_cast<float>(first - 1 + i);
      setUp = [](WorldObject& o) { worldtest::MakeBox(o, 1); };
      ships.push_back(Add(1, static_cast<uint16_t>(first + i), 1, {x, 0, 0}));
      setUp = [](WorldObject& o) { worldtest::MakeBox(o, 0.5f); };
      missiles.push_back(Add(2, static_cast<uint16_t>(first + i), 2, {x + 1.7f, 0.3f, 0.1f}, {-20, 0, 0}));
    }
  }
  // Puts every pair back as AddPairs made it.
  void PutPairsBack() {
    for (size_t i = 0; i < ships.size(); ++i) {
      ships[i]->velocity = {};
      ships[i]->position = {100.0f * static_cast<float>(i), 0, 0};
      missiles[i]->position = ships[i]->position + Float3{1.7f, 0.3f, 0.1f};
      missiles[i]->velocity = {-20, 0, 0};
    }
  }
  // The ships that were hit, by pair index, in the order they heard of it.
  std::vector<int> ShipHits() const {
    std::vector<int> order;
    for (const std::string& line : callbacks.Of("hit")) {
      if (line.rfind("1:", 0) == 0) order.push_back(std::stoi(line.substr(2)) - 1);
    }
    return order;
  }
  // Twelve pairs that touch in every pass: the allocations of three passes
  // once two have warmed the pass up (every ship is hit in each).
  size_t AllocationsOfWarmPasses(int workers) {
    journaling = false;
    AddPairs(12);
    if (workers > 0) engine.SetNumWorkerThreads(workers);
    auto pass = [&] {
      for (WorldObject* ship : ships) ship->velocity = {};
      engine.Interact();
    };
    pass();
    pass();
    kestest::CountAllocations counting;
    for (int i = 0; i < 3; ++i) pass();
    return counting.Count();
  }
  std::vector<WorldObject*> ships, missiles;
};

TEST_F(PassTest, WithoutWorkersEveryPairIsAnsweredInOrder) {
  AddPairs(6);
  engine.Interact();
  EXPECT_EQ(ShipHits(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  for (int i = 0; i < 6; ++i) {
    // Only the local ship is pushed, away from the missile.
    EXPECT_LT(ships[i]->velocity.x, -1) << i;
    EXPECT_EQ(missiles[i]->velocity.x, -20) << i;
    EXPECT_EQ(missiles[i]->hits, 1);
  }
  EXPECT_EQ(engine.m_DeferAdds, 0);
  EXPECT_EQ(engine.m_DeferRemoves, 0);
}

// A big ship at rest between two missiles: the first hits it from +x and
// pushes it toward the second, which closes from −x. Tested after the first
// response, the second pair meets early in the step; tested against the
// state before the pass, at 59 % of it (0.15 to go at 8 per second).
class ChainTest : public PassTest {
 protected:
  void Build() {
    setUp = [](WorldObject& o) { worldtest::MakeBox(o, 2); };
    ship = Add(1, 1, 1, {0, 0, 0});
    setUp = [](WorldObject& o) { worldtest::MakeBox(o, 0.25f); };
    Add(2, 1, 2, {2.5f, 1, 0}, {-20, 0, 0});
    second = Add(2, 2, 2, {-2.4f, -1, 0}, {8, 0, 0});
  }
  const std::vector<std::string> kHits{"1:1 2:1", "2:1 1:1", "1:1 2:2", "2:2 1:1"};
  WorldObject* ship = nullptr;
  WorldObject* second = nullptr;
};

TEST_F(ChainTest, InlineEachResponseIsSeenByTheNextTest) {
  Build();
  engine.Interact();
  EXPECT_EQ(callbacks.Of("hit"), kHits);
  // Where the second missile stood at the time of impact.
  EXPECT_LT(second->positionAtHit.x, -2.3f);
  EXPECT_EQ(second->position.x, -2.4f);
}

TEST_F(PassTest, ObjectsThatLeftTheWorldLoseTheirPairs) {
  AddPairs(3);
  // The middle missile leaves the world behind the engine's back: the pass
  // takes it out of the tree and tests nothing with it.
  missiles[1]->valid = 0;
  engine.Interact();
  missiles[1]->valid = 1;
  EXPECT_EQ(ShipHits(), (std::vector<int>{0, 2}));
  EXPECT_FALSE(engine.m_Octree.Contains(&missiles[1]->octreeNode));
  EXPECT_EQ(engine.m_Octree.pairs.size(), 2u);
  // Ship 0's response removes its missile: queued until the pass ends.
  callbacks.lines.clear();
  ships[0]->velocity = {};
  ships[2]->velocity = {};
  ships[0]->onCollision = [](WorldObject*, Object* other) { other->RemoveFromWorld(); };
  missiles[0]->AddRef();
  engine.Interact();
  EXPECT_EQ(ShipHits(), (std::vector<int>{0, 2}));
  EXPECT_FALSE(missiles[0]->valid);
  EXPECT_EQ(engine.m_Octree.pairs.size(), 1u);
  missiles[0]->Release();
}

TEST_F(PassTest, APairACallbackTakesAwayOrPutsBackIsTakenAsItStandsAtItsTurn) {
  AddPairs(4);
  octree& tree = engine.m_Octree;
  // Ship 0's response takes missile 2 out of the tree: pair 2, later in the
  // pass, is gone by its turn.
  ships[0]->onCollision = [&](WorldObject*, Object*) { tree.Remove(&missiles[2]->octreeNode); };
  engine.Interact();
  EXPECT_EQ(ShipHits(), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(tree.pairs.size(), 3u);
  // Out and back in at once: pair 3 is erased and added again, and is
  // tested once.
  tree.Insert(&missiles[2]->octreeNode);
  PutPairsBack();
  callbacks.lines.clear();
  ships[0]->onCollision = [&](WorldObject*, Object*) {
    tree.Remove(&missiles[3]->octreeNode);
    tree.Insert(&missiles[3]->octreeNode);
  };
  engine.Interact();
  EXPECT_EQ(ShipHits(), (std::vector<int>{0, 1, 2, 3}));
  // Pair 1 given to another missile of the same keys before its turn: the
  // pass tests the pair as it stands then, with the other missile.
  PutPairsBack();
  callbacks.lines.clear();
  ships[0]->onCollision = [&](WorldObject*, Object*) {
    tree.pairs.Add(OctreePairKey(&ships[1]->octreeNode, &missiles[1]->octreeNode),
                   {&ships[1]->octreeNode, &missiles[3]->octreeNode});
  };
  engine.Interact();
  EXPECT_EQ(ShipHits(), (std::vector<int>{0, 2, 3}));
}

// ---- the physics workers ----

TEST_F(PassTest, PhysicsWorkerThreadsDealRoundRobinAndAnswerByWorker) {
  AddPairs(10);
  engine.SetNumWorkerThreads(4);
  engine.Interact();
  // Workers 0 and 1 took three pairs, 2 and 3 two.
  EXPECT_EQ(ShipHits(), (std::vector<int>{0, 4, 8, 1, 5, 9, 2, 6, 3, 7}));
  // Every test saw the state from before the pass: the same push each.
  for (int i = 1; i < 10; ++i) EXPECT_EQ(MotionBits(*ships[i]).values[3], MotionBits(*ships[0]).values[3]);
}

TEST_F(ChainTest, PhysicsWorkerThreadsTestAgainstTheStateBeforeThePass) {
  Build();
  engine.SetNumWorkerThreads(1);
  engine.Interact();
  EXPECT_EQ(callbacks.Of("hit"), kHits);
  EXPECT_NEAR(second->positionAtHit.x, -2.4f + 0.586f * 0.032f * 8, 1e-3f);
}

TEST_F(PassTest, PhysicsWorkerThreadsAnswerAFullRingsPairAtOnce) {
  AddPairs(5);
  // One worker whose ring holds three pairs: pairs 3 and 4 are answered
  // inline during the deal, before the worker's three.
  auto workers = StartPhysicsWorkers<GKPhysicsWorkerThreadOf<4>>(1, engine.m_StepSeconds);
  RunCollisionPass(engine, workers.get(), 1);
  EXPECT_EQ(ShipHits(), (std::vector<int>{3, 4, 0, 1, 2}));
  // The records went back to the spares (the inline pairs gave theirs back
  // at once): the next pass takes no new one.
  EXPECT_EQ(engine.m_SpareRecords.size(), 4u);
  for (WorldObject* ship : ships) ship->velocity = {};
  RunCollisionPass(engine, workers.get(), 1);
  EXPECT_EQ(engine.m_SpareRecords.size(), 4u);
  EXPECT_EQ(ShipHits().size(), 10u);
}

// A proximity callback late in the pass moves the objects of pairs dealt
// before it: the workers' tests must give what tests of the objects as the
// pass left them give, though a worker may have tested a pair already.
TEST_F(PassTest, PhysicsWorkerThreadsTestPairsAsTheLastCallbackLeftThem) {
  AddPairs(6);
  // Pair 2's missile is at rest: it only reaches its ship once the callback
  // sends it on. Pair 0's missile is taken out of reach.
  missiles[2]->velocity = {};
  ships[4]->proximity = 1;
  ships[4]->onProximity = [this](WorldObject*, Object*) {
    if (engine.m_NumWorkers > 0) {
      // The worker has tested pair 0 (dealt and signalled first) before
      // its objects change.
      auto& worker = engine.m_Workers[0];
      for (int i = 0; i < 1000000 && worker.outWrite.load() == worker.outRead.load(); ++i) sched_yield();
    }
    missiles[0]->position.x += 30;
    missiles[2]->velocity = {-20, 0, 0};
  };
  struct Case {
    int workers;
    std::vector<int> hits;
  };
  // Inline, pairs 0 and 2 are answered before the callback.
  const Case cases[] = {{0, {0, 1, 3, 4, 5}}, {1, {1, 2, 3, 4, 5}}, {4, {4, 1, 5, 2, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.workers);
    PutPairsBack();
    missiles[2]->velocity = {};
    engine.SetNumWorkerThreads(c.workers);
    callbacks.lines.clear();
    engine.Interact();
    EXPECT_EQ(ShipHits(), c.hits);
  }
  engine.SetNumWorkerThreads(0);
}

// A pair whose objects are out of each other's reach when it comes up is
// given to no worker; a callback later in the pass brings them together,
// and the pair is then tested as the pass left it, in its worker's turn.
TEST_F(PassTest, PhysicsWorkerThreadsTestAPairPassedOverThatALaterCallbackBringsTogether) {
  AddPairs(6);
  const Float3 near = missiles[2]->position;
  ships[4]->proximity = 1;
  ships[4]->onProximity = [&](WorldObject*, Object*) {
    missiles[2]->position = near;
    missiles[2]->velocity = {-20, 0, 0};
  };
  struct Case {
    int workers;
    std::vector<int> hits;
  };
  // Inline, pair 2 is tested while still apart.
  const Case cases[] = {{0, {0, 1, 3, 4, 5}}, {1, {0, 1, 2, 3, 4, 5}}, {4, {0, 4, 1, 5, 2, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.workers);
    PutPairsBack();
    // Still in its cells (no re-insert), but beyond the ship's reach.
    missiles[2]->position = near + Float3{0, 1.5f, 1.5f};
    missiles[2]->velocity = {};
    ASSERT_EQ(engine.m_Octree.pairs.size(), 6u);
    engine.SetNumWorkerThreads(c.workers);
    callbacks.lines.clear();
    engine.Interact();
    EXPECT_EQ(ShipHits(), c.hits);
  }
  engine.SetNumWorkerThreads(0);
}

TEST_F(PassTest, PhysicsWorkerThreadsTakeTheEnginesCurrentStep) {
  // Made while the step is 0.032 s; the session then doubles it. A missile
  // 0.2 away closing at 5 reaches the ship only in a step of 0.064 s.
  engine.SetNumWorkerThreads(2);
  setUp = [](WorldObject& o) { worldtest::MakeBox(o, 1); };
  Add(1, 1, 1, {0, 0, 0});
  setUp = [](WorldObject& o) { worldtest::MakeBox(o, 0.5f); };
  Add(2, 1, 2, {1.7f, 0.3f, 0.1f}, {-5, 0, 0});
  engine.Interact();
  EXPECT_TRUE(ShipHits().empty());
  engine.m_StepSeconds = 0.064f;
  engine.Interact();
  EXPECT_EQ(ShipHits(), std::vector<int>{0});
}

// Random disjoint pairs, turning and tumbling: the same results bit for bit
// whether tested inline, on one worker or on four.
TEST_F(PassTest, PhysicsWorkerThreadsGiveTheInlineResultsBitForBit) {
  const unsigned seed = 5150;
  SCOPED_TRACE("seed " + std::to_string(seed));
  auto run = [&](int workers) {
    engine.Clear();
    engine.m_LocalOwner = 1;
    callbacks.lines.clear();
    std::mt19937 g(seed);
    auto u = [&g](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(g); };
    std::vector<WorldObject*> all;
    for (int i = 0; i < 40; ++i) {
      const Float3 at{50.0f * static_cast<float>(i), u(-1, 1), u(-1, 1)};
      auto tumble = [&](WorldObject& o, float half) {
        worldtest::MakeBox(o, half);
        o.localInverseInertia = Matrix3::Identity();
        o.orientation = {u(-1, 1), u(-1, 1), u(-1, 1), u(-1, 1)};
        NormalizeQuaternion(o.orientation);
        o.angularVelocity = {u(-3, 3), u(-3, 3), u(-3, 3)};
      };
      setUp = [&](WorldObject& o) { tumble(o, u(0.5f, 1.5f)); };
      all.push_back(Add(static_cast<uint16_t>(1 + g() % 2), static_cast<uint16_t>(1 + i), 1, at));
      setUp = [&](WorldObject& o) { tumble(o, u(0.3f, 1)); };
      all.push_back(Add(2, static_cast<uint16_t>(100 + i), 2, at + Float3{u(2, 3), u(-1, 1), u(-1, 1)},
                        {u(-40, -20), u(-3, 3), u(-3, 3)}));
    }
    engine.SetNumWorkerThreads(workers);
    engine.Interact();
    engine.SetNumWorkerThreads(0);
    std::vector<MotionBits> bits;
    for (WorldObject* o : all) bits.emplace_back(*o);
    return std::make_pair(bits, callbacks.Of("hit").size());
  };
  const auto inline0 = run(0);
  EXPECT_GT(inline0.second, 20u);
  const auto one = run(1);
  const auto four = run(4);
  ASSERT_EQ(one.first.size(), inline0.first.size());
  for (size_t i = 0; i < inline0.first.size(); ++i) {
    EXPECT_TRUE(one.first[i] == inline0.first[i]) << "object " << i << ", one worker";
    EXPECT_TRUE(four.first[i] == inline0.first[i]) << "object " << i << ", four workers";
  }
  EXPECT_EQ(one.second, inline0.second);
  EXPECT_EQ(four.second, inline0.second);
}

// Counts the threads started after it was made. A first thread is started
// and joined before the others are noted, so that anything a runtime starts
// alongside the first thread of a process is not counted.
class ThreadWatch {
 public:
  ThreadWatch() {
    std::thread([] {}).join();
    m_before = Tasks();
  }
  // The new threads once their count has settled: a joined thread may take
  // a moment to leave the list.
  size_t SettlingAt(size_t expected) const {
    size_t count = New();
    for (int tries = 0; tries < 100000 && count != expected; ++tries) {
      sched_yield();
      count = New();
    }
    return count;
  }

 private:
  static std::set<std::string> Tasks() {
    std::set<std::string> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
      while (dirent* e = readdir(dir)) {
        if (e->d_name[0] != '.') ids.insert(e->d_name);
      }
      closedir(dir);
    }
    return ids;
  }
  size_t New() const {
    size_t count = 0;
    for (const std::string& id : Tasks()) count += m_before.count(id) == 0;
    return count;
  }
  std::set<std::string> m_before;
};

TEST_F(PassTest, PhysicsWorkerThreadsAreJoinedWheneverTheyGo) {
  const ThreadWatch threads;
  AddPairs(4);
  size_t hits = 0;
  for (int count : {4, 2, 0, 3, 3, -1, 1}) {
    engine.SetNumWorkerThreads(count);
    EXPECT_EQ(engine.m_NumWorkers, count > 0 ? count : 0);
    EXPECT_EQ(threads.SettlingAt(engine.m_NumWorkers), size_t(engine.m_NumWorkers)) << count;
    for (WorldObject* ship : ships) ship->velocity = {};
    engine.Interact();
    hits += 4;
    EXPECT_EQ(ShipHits().size(), hits) << count;
  }
  engine.SetNumWorkerThreads(5);
  {
    ObjectEngine another;
    another.SetNumWorkerThreads(3);
    EXPECT_EQ(threads.SettlingAt(8), 8u);
  }
  EXPECT_EQ(threads.SettlingAt(5), 5u);
  engine.SetNumWorkerThreads(0);
  EXPECT_EQ(threads.SettlingAt(0), 0u);
}

TEST_F(PassTest, PhysicsWorkerThreadsChangedFromACallbackChangeAfterThePass) {
  AddPairs(3);
  engine.SetNumWorkerThreads(1);
  ships[0]->onCollision = [this](WorldObject*, Object*) { engine.SetNumWorkerThreads(2); };
  ships[1]->onCollision = [this](WorldObject*, Object*) { engine.SetNumWorkerThreads(3); };
  engine.Interact();
  EXPECT_EQ(ShipHits(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(engine.m_NumWorkers, 3);
  ships[0]->onCollision = nullptr;
  ships[1]->onCollision = nullptr;
  for (WorldObject* ship : ships) ship->velocity = {};
  engine.Interact();
  EXPECT_EQ(ShipHits(), (std::vector<int>{0, 1, 2, 0, 1, 2}));
}

TEST_F(PassTest, PhysicsWorkerThreadsAreCappedAtASaneCount) {
  const ThreadWatch threads;
  engine.SetNumWorkerThreads(1 << 30);
  EXPECT_EQ(engine.m_NumWorkers, ObjectEngine::kMaxPhysicsWorkers);
  EXPECT_EQ(threads.SettlingAt(ObjectEngine::kMaxPhysicsWorkers), size_t(ObjectEngine::kMaxPhysicsWorkers));
  EXPECT_NE(log.text.find("SetNumWorkerThreads: 1073741824 physics workers asked for, 64 started\n"),
            std::string::npos);
}

TEST_F(PassTest, PhysicsWorkerThreadsAllocateNothingOnceWarm) {
  EXPECT_EQ(AllocationsOfWarmPasses(3), 0u);
  for (WorldObject* ship : ships) EXPECT_EQ(ship->hits, 5);
}

TEST_F(PassTest, TheInlinePassAllocatesNothingOnceWarm) {
  // Every pair is answered at once: the contacts of each go into memory an
  // earlier pair left.
  EXPECT_EQ(AllocationsOfWarmPasses(0), 0u);
  for (WorldObject* ship : ships) EXPECT_EQ(ship->hits, 5);
}

}  // namespace
