// The scene octree's sphere query over 10,000 filed spheres beside a look at
// every sphere, and the churn of moving, removing and re-inserting spheres,
// which must take nothing from the heap once the pools are warm
// ("heap_bytes_after_warmup" stays 0). "time_vs_reference" is ours /
// reference.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <random>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "gk/scene/gk3dobject.h"
#include "gk/scene/sceneoctree.h"

namespace {

constexpr int kSpheres = 10000;

struct Filed {
  GK3DObject object;
  SceneOctreeEntry entry;
};

struct Field {
  std::vector<std::unique_ptr<Filed>> spheres;
  std::mt19937 random{1234};
  std::uniform_real_distribution<float> coordinate{-2000, 2000};
  std::uniform_real_distribution<float> radius{0.5f, 30};

  explicit Field(SceneOctree& tree) {
    for (int i = 0; i < kSpheres; ++i) {
      auto s = std::make_unique<Filed>();
      s->object.m_pos = {coordinate(random), coordinate(random), coordinate(random)};
      s->object.m_radius = radius(random);
      s->entry.object = &s->object;
      tree.Insert(&s->entry);
      spheres.push_back(std::move(s));
    }
  }
  Float3 Point() { return {coordinate(random), coordinate(random), coordinate(random)}; }
};

void QuerySphere(benchmark::State& state) {
  SceneOctree tree;
  Field field(tree);
  std::vector<Float3> centres;
  for (int i = 0; i < 256; ++i) centres.push_back(field.Point());
  std::vector<SceneOctreeEntry*>& results = OctreeResults();
  std::vector<SceneOctreeEntry*> brute;
  brute.reserve(kSpheres);
  size_t next = 0, nextBrute = 0;
  const float r = 100;
  auto ours = [&] {
    results.clear();
    benchmark::DoNotOptimize(tree.QuerySphere(centres[next++ % centres.size()], r));
  };
  auto reference = [&] {
    brute.clear();
    const Float3 c = centres[nextBrute++ % centres.size()];
    for (const auto& s : field.spheres) {
      const float reach = s->object.m_radius + r;
      if (LengthSquared(c - s->object.m_pos) <= reach * reach) brute.push_back(&s->entry);
    }
    benchmark::DoNotOptimize(brute.data());
  };
  kesbench::RunWithRatio(state, "time_vs_reference", ours, reference);
  state.SetItemsProcessed(state.iterations());
}

// Spheres jump to new places and come back in reverse order: the filed set
// repeats every period, so after the warm-up periods the pools hold every
// node and link the churn needs.
void Churn(benchmark::State& state) {
  SceneOctree tree;
  Field field(tree);
  constexpr int kMoves = 2048;
  struct Move {
    int index;
    Float3 to, from;
  };
  std::vector<Move> moves;
  std::uniform_int_distribution<int> pick(0, kSpheres - 1);
  for (int i = 0; i < kMoves; ++i) moves.push_back({pick(field.random), field.Point(), {}});
  int step = 0;
  auto next = [&] {
    const bool forward = step < kMoves;
    Move& m = moves[forward ? step : 2 * kMoves - 1 - step];
    Filed& s = *field.spheres[m.index];
    if (forward) {
      m.from = s.object.m_pos;
      s.object.m_pos = m.to;
      tree.Update(&s.entry);
    } else {
      // Coming back goes through a plain removal and insertion.
      tree.Remove(&s.entry);
      s.object.m_pos = m.from;
      tree.Insert(&s.entry);
    }
    step = (step + 1) % (2 * kMoves);
  };
  for (int i = 0; i < 2 * 2 * kMoves; ++i) next();  // two periods warm the pools
  const size_t heapBefore = mallinfo2().uordblks;
  for (auto _ : state) next();
  const size_t heapAfter = mallinfo2().uordblks;
  state.counters["heap_bytes_after_warmup"] =
      static_cast<double>(static_cast<long long>(heapAfter) - static_cast<long long>(heapBefore));
  state.counters["nodes"] = tree.NodeCount();
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(QuerySphere);
BENCHMARK(Churn);
