// The opaque bucket's sort, as the render core runs it every frame: 500
// nodes of three parts (two materials) over objects in no particular order
// in memory, beside the library's list sort with the same node order.
// "still": the view has not changed since the last frame, so the bucket is
// in order already; "moving": every object's distance changes every frame
// and a few pairs swap places. Each call first sets the frame's distances,
// alike on both sides. Before timing, ours must put the bucket in the order
// the library's sort gives.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <random>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/renderbuckets.h"
#include "include/supermaterial.h"

namespace {

constexpr int kNodes = 500;

struct Bucket {
  SuperMaterial materials[2];
  GKPrimitive prims[2];
  MeshPart parts[3];
  std::vector<std::unique_ptr<GKMeshObject>> objects;
  std::vector<float> base;
  std::list<RenderNode> nodes;
  int frame = 0;
  bool moving;

  explicit Bucket(bool moves) : moving(moves) {
    materials[1].flags = 4;
    for (int i = 0; i < 2; ++i) prims[i].material = &materials[i];
    parts[0] = MeshPart{&prims[0], nullptr, nullptr};
    parts[1] = MeshPart{&prims[0], nullptr, nullptr};
    parts[2] = MeshPart{&prims[1], nullptr, nullptr};
    std::mt19937 random(5);
    std::uniform_real_distribution<float> depth(40, 400);
    for (int i = 0; i < kNodes; ++i) {
      objects.push_back(std::make_unique<GKMeshObject>());
      base.push_back(depth(random));
    }
    std::vector<int> order(kNodes);
    for (int i = 0; i < kNodes; ++i) order[static_cast<size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), random);
    for (int i : order) nodes.push_back(RenderNode{&parts[i % 3], objects[static_cast<size_t>(i)].get()});
    SetDistances();
    nodes.sort(OpaqueBefore);
  }

  // The frame's distances: a slow sway, different for each object.
  void SetDistances() {
    const float t = moving ? static_cast<float>(frame++) * 0.05f : 0;
    for (size_t i = 0; i < objects.size(); ++i)
      objects[i]->m_lodsortdist = base[i] + 3 * std::sin(t + static_cast<float>(i));
  }
};

void SortRenderBuckets(benchmark::State& state) {
  const bool moving = state.range(0) != 0;
  Bucket ours(moving), reference(moving);
  std::vector<RenderSortKey> scratch;
  for (int i = 0; i < 3; ++i) {
    ours.SetDistances();
    SortRenderBucket(ours.nodes, true, scratch);
    reference.SetDistances();
    reference.nodes.sort(OpaqueBefore);
    const bool same = std::equal(ours.nodes.begin(), ours.nodes.end(), reference.nodes.begin(),
                                 [&](const RenderNode& a, const RenderNode& b) {
                                   return a.part - ours.parts == b.part - reference.parts &&
                                          a.mesh->m_lodsortdist == b.mesh->m_lodsortdist;
                                 });
    if (!same) return state.SkipWithError("the bucket is not in the list sort's order");
  }
  kesbench::RunWithRatio(
      state, "time_vs_list_sort",
      [&] {
        ours.SetDistances();
        SortRenderBucket(ours.nodes, true, scratch);
      },
      [&] {
        reference.SetDistances();
        reference.nodes.sort(OpaqueBefore);
      });
  state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(SortRenderBuckets)->ArgName("moving")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
