// One collision pass over 2,000 moving boxes and spheres, inline and on one
// and four physics workers, beside a brute-force all-pairs test of the same
// objects' bounding spheres in the same run, alternated in batches on CPU
// time. "x_vs_brute_force" is brute force time / pass time (above 1: the
// pass is faster). Before timing, the octree's candidate pairs are checked
// against every two objects whose bounding spheres meet.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "objectengine/oe.h"
#include "objectengine/octreepairs.h"
#include "objects/object.h"
#include "tests/objectengine/obbfixture.h"

namespace {

// A cube of half edge 1 about the origin.
OBBModel* UnitCube() {
  static obbtest::ModelPtr model = [] {
    std::vector<Float3> v;
    for (int i = 0; i < 8; ++i) v.push_back({i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f});
    std::vector<std::array<uint16_t, 3>> f = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                              {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    return obbtest::Read(obbtest::SpatialTreeOver(std::move(v), std::move(f)));
  }();
  return model.get();
}

// The session's engine with 1,000 ships (boxes, this client's) and 1,000
// missiles (spheres, another owner's) moving through a cube of edge 120.
class World {
 public:
  static constexpr int kObjects = 2000;

  explicit World(int workers) {
    g_object_engine = &m_engine;
    m_engine.m_LocalOwner = 1;
    m_engine.m_StepSeconds = 0.064f;
    std::mt19937 g(77);
    auto u = [&g](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(g); };
    for (int i = 0; i < kObjects; ++i) {
      auto* o = new Object;
      const bool ship = i % 2 == 0;
      o->id = MakeObjectKey(ship ? 1 : 2, static_cast<uint16_t>(1 + i));
      o->category = ship ? 1 : 2;
      o->position = {u(-60, 60), u(-60, 60), u(-60, 60)};
      o->velocity = {u(-15, 15), u(-15, 15), u(-15, 15)};
      o->angularVelocity = {u(-2, 2), u(-2, 2), u(-2, 2)};
      o->orientation = {u(-1, 1), u(-1, 1), u(-1, 1), u(-1, 1)};
      NormalizeQuaternion(o->orientation);
      if (ship) {
        const float half = u(0.5f, 2);
        o->model = UnitCube();
        o->shapeKind = 1;
        o->scale = {half, half, half};
        o->radius = UnitCube()->radius * half;
      } else {
        o->shapeKind = 3;
        o->radius = u(0.3f, 1);
      }
      o->radiusSquared = o->radius * o->radius;
      o->AddToWorld(false);
      m_objects.push_back(o);
      m_start.push_back(*o);
    }
    m_engine.SetNumWorkerThreads(workers);
  }
  ~World() {
    m_engine.Clear();
    g_object_engine = nullptr;
  }

  // The motion every pass starts from (responses change it).
  void Reset() {
    for (size_t i = 0; i < m_objects.size(); ++i) {
      static_cast<_object_position&>(*m_objects[i]) = m_start[i];
      m_objects[i]->rotationValid = 0;
      m_objects[i]->inertiaValid = 0;
    }
  }
  void Pass() { m_engine.Interact(); }
  size_t CandidatePairs() const { return m_engine.m_Octree.pairs.size(); }

  // Every two objects whose bounding spheres meet.
  int BruteForce() const {
    int meeting = 0;
    for (size_t i = 0; i < m_objects.size(); ++i) {
      const Object* a = m_objects[i];
      for (size_t j = i + 1; j < m_objects.size(); ++j) {
        const Object* b = m_objects[j];
        const float reach = a->radius + b->radius;
        meeting += LengthSquared(a->position - b->position) < reach * reach;
      }
    }
    return meeting;
  }

  // Whether every two objects whose bounding spheres meet and that may
  // collide are a candidate pair in their order, and no two that may not
  // are one. In this world ships collide with ships and with missiles, the
  // ship first; two missiles never collide.
  bool CandidatesCoverMeetingSpheres() const {
    const OctreePairTable& pairs = m_engine.m_Octree.pairs;
    auto candidate = [&pairs](const Object* first, const Object* second) {
      const OctreePair* pair = pairs.Find(OctreePairKey(&first->octreeNode, &second->octreeNode));
      return pair && pair->first == &first->octreeNode && pair->second == &second->octreeNode;
    };
    for (size_t i = 0; i < m_objects.size(); ++i) {
      const Object* a = m_objects[i];
      for (size_t j = i + 1; j < m_objects.size(); ++j) {
        const Object* b = m_objects[j];
        const bool shipA = a->category == 1, shipB = b->category == 1;
        if (!shipA && !shipB) {
          if (candidate(a, b) || candidate(b, a)) return false;
          continue;
        }
        const float reach = a->radius + b->radius;
        if (!(LengthSquared(a->position - b->position) < reach * reach)) continue;
        const bool found = shipA && shipB ? candidate(a, b) || candidate(b, a) : shipA ? candidate(a, b) : candidate(b, a);
        if (!found) return false;
      }
    }
    return true;
  }

 private:
  ObjectEngine m_engine;
  std::vector<Object*> m_objects;
  std::vector<_object_position> m_start;
};

void CollisionPass(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  World world(workers);
  if (!world.CandidatesCoverMeetingSpheres()) {
    state.SkipWithError("a pair whose spheres meet is not an octree candidate, or two missiles are one");
    return;
  }
  int meeting = 0;
  // Inline the pass runs on this thread alone; on workers, the CPU time of
  // every thread of the process counts, the workers' included.
  const auto clock = workers == 0 ? kesbench::ThreadCpuSeconds : kesbench::ProcessCpuSeconds;
  const double ratio = kesbench::RatioWithSetup(
      state, [&] { world.Reset(); }, [&] { world.Pass(); },
      [&] {
        meeting = world.BruteForce();
        benchmark::DoNotOptimize(meeting);
      },
      clock);
  if (ratio > 0) state.counters["x_vs_brute_force"] = 1 / ratio;
  state.counters["candidate_pairs"] = double(world.CandidatePairs());
  state.counters["spheres_meeting"] = double(meeting);
}
BENCHMARK(CollisionPass)->ArgName("workers")->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
