// The engine's step on the physics workers: objects that step alone are
// stepped in runs spread over the workers, every other object on the game
// thread in step order, and each sees the others as one step after the
// other would leave them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/objectengine/movingworld.h"
#include "tests/objectengine/oefixture.h"

namespace {

using movingworld::MovingObject;

// Steps on the game thread (its class is a subclass of one that steps
// alone) and notes where its neighbours in step order stand at its step.
class Watcher : public MovingObject {
 public:
  using MovingObject::MovingObject;
  void Simulate() override {
    seenBefore = before ? before->position : Float3{};
    seenAfter = after ? after->position : Float3{};
    MovingObject::Simulate();
  }
  void Predict() override { Watcher::Simulate(); }
  Object* before = nullptr;
  Object* after = nullptr;
  Float3 seenBefore, seenAfter;
};

bool SameBits(const Float3& a, const Float3& b) { return std::memcmp(&a, &b, sizeof(Float3)) == 0; }

class StepRunTest : public kestest::EngineTest {
 protected:
  StepRunTest() { Prepare(engine); }
  static void Prepare(ObjectEngine& e) {
    e.m_LocalOwner = 1;
    e.m_StepMs = 64;
    e.m_StepSeconds = 0.064f;
  }
  // n objects of each owner (1, local, and 2) with serials 1 to n, fast
  // enough to leave their octree cells; one in `watchEvery` a watcher, the
  // others in runs long enough to be spread. The engine is the session's.
  void Build(int n, unsigned seed, int watchEvery) {
    ObjectEngine& e = *g_object_engine;
    std::mt19937 g(seed);
    auto u = [&g](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(g); };
    for (uint16_t owner : {uint16_t{1}, uint16_t{2}}) {
      for (int i = 1; i <= n; ++i) {
        MovingObject* o = i % watchEvery == watchEvery / 2 ? new Watcher(&digest) : new MovingObject(&digest);
        o->id = MakeObjectKey(owner, static_cast<uint16_t>(i));
        o->category = 1;
        o->radius = 0.5f;
        o->radiusSquared = 0.25f;
        o->position = {u(-200, 200), u(-200, 200), u(-200, 200)};
        o->velocity = {u(-150, 150), u(-150, 150), u(-150, 150)};
        o->angularVelocity = {u(-2, 2), u(-2, 2), u(-2, 2)};
        o->localInverseInertia = Matrix3::Identity();
        o->AddToWorld(false);
        objects.push_back(o);
        startOf[o] = o->position;
      }
    }
    // A watcher's neighbours within its own step set.
    for (MovingObject* o : objects) {
      auto* w = dynamic_cast<Watcher*>(o);
      if (!w) continue;
      const uint16_t s = w->Serial();
      w->before = e.GetObjectByID(MakeObjectKey(w->Owner(), static_cast<uint16_t>(s - 1)));
      w->after = e.GetObjectByID(MakeObjectKey(w->Owner(), static_cast<uint16_t>(s + 1)));
    }
    for (MovingObject* o : objects) start.push_back(o->position);
  }
  movingworld::Digest digest;
  std::vector<MovingObject*> objects;
  std::vector<Float3> start;
  std::map<const Object*, Float3> startOf;
};

TEST_F(StepRunTest, PhysicsWorkerThreadsStepEachObjectOnceInStepOrder) {
  Build(1500, 31, 500);
  engine.SetNumWorkerThreads(4);
  // The second half of a step alone: only the objects' own steps.
  engine.m_TimeMs += engine.m_StepMs;
  engine.Update();
  const float dt = engine.m_StepSeconds;
  int watchers = 0;
  for (size_t i = 0; i < objects.size(); ++i) {
    MovingObject* o = objects[i];
    SCOPED_TRACE(std::to_string(o->Owner()) + ":" + std::to_string(o->Serial()));
    // One step each, at its own velocity.
    EXPECT_TRUE(SameBits(o->position, start[i] + o->velocity * dt));
    EXPECT_EQ(o->time, engine.m_TimeMs);
    EXPECT_EQ(o->octreeMoveHeld, 0);
    EXPECT_EQ(o->octreeMovePending, 0);
    // Still in the tree (where, the next test compares).
    EXPECT_TRUE(engine.m_Octree.Contains(&o->octreeNode));
    if (auto* w = dynamic_cast<Watcher*>(o)) {
      ++watchers;
      EXPECT_FALSE(w->StepsAlone());
      // The one before it had stepped, the one after had not.
      EXPECT_TRUE(SameBits(w->seenBefore, w->before->position));
      EXPECT_TRUE(SameBits(w->seenAfter, startOf[w->after]));
    } else {
      EXPECT_TRUE(o->StepsAlone());
    }
  }
  EXPECT_EQ(watchers, 6);
  engine.SetNumWorkerThreads(0);
}

// The same steps, and the same octree, with and without workers.
TEST_F(StepRunTest, PhysicsWorkerThreadsLeaveTheStateOfSteppingOnTheGameThread) {
  auto run = [this](int workers) {
    // A fresh engine each time: the octree never shrinks its cube.
    ObjectEngine fresh;
    Prepare(fresh);
    g_object_engine = &fresh;
    objects.clear();
    start.clear();
    Build(1200, 77, 600);
    fresh.SetNumWorkerThreads(workers);
    for (int step = 0; step < 3; ++step) {
      fresh.m_TimeMs += fresh.m_StepMs;
      fresh.Update();
    }
    fresh.SetNumWorkerThreads(0);
    movingworld::Digest d;
    for (MovingObject* o : objects) {
      d.AddValue(o->position);
      d.AddValue(o->orientation);
      d.AddValue(o->octreeNode.cellMin);
      d.AddValue(o->octreeNode.cellSize);
    }
    d.AddValue(fresh.m_Octree.nodeCount);
    d.AddValue(fresh.m_Octree.inserts);
    d.AddValue(fresh.m_Octree.pairs.size());
    fresh.Clear();
    g_object_engine = &engine;
    return d.value;
  };
  const uint64_t inline0 = run(0);
  EXPECT_EQ(run(1), inline0);
  EXPECT_EQ(run(4), inline0);
}

}  // namespace
