// The collision model queries beside brute force over the same models in the
// same run: a ray cast against testing every triangle, and the collision
// test of two moving models against testing every pair of triangles.
// "x_vs_brute_force" is brute force time / our time (above 1: faster).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "gk/gkmatrix.h"
#include "objectengine/collisionprims.h"
#include "objectengine/collisionshape.h"
#include "objectengine/modelqueries.h"
#include "tests/objectengine/obbfixture.h"

namespace {

using namespace obbtest;

// A torus of 2,000 triangles about the z axis: radius 4 round the ring, 1.5
// round the tube.
ModelPtr Torus() {
  constexpr int kAround = 40, kTube = 25;
  constexpr float kRing = 4, kTubeRadius = 1.5f;
  std::vector<Float3> verts;
  for (int i = 0; i < kAround; ++i)
    for (int j = 0; j < kTube; ++j) {
      float u = 2 * float(M_PI) * i / kAround, v = 2 * float(M_PI) * j / kTube;
      float w = kRing + kTubeRadius * std::cos(v);
      verts.push_back({w * std::cos(u), w * std::sin(u), kTubeRadius * std::sin(v)});
    }
  std::vector<std::array<uint16_t, 3>> faces;
  auto at = [&](int i, int j) { return uint16_t((i % kAround) * kTube + (j % kTube)); };
  for (int i = 0; i < kAround; ++i)
    for (int j = 0; j < kTube; ++j) {
      faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  return Read(SpatialTreeOver(std::move(verts), std::move(faces)));
}

const OBBModel& TheTorus() {
  static ModelPtr model = Torus();
  return *model;
}

// Brute force's time per call over ours, both on the thread's CPU time and
// alternated in batches (above 1: ours is faster).
template <class Ours, class Reference>
void RunAgainstBruteForce(benchmark::State& state, Ours ours, Reference reference) {
  const double ratio = kesbench::RatioInBatches(state, ours, reference);
  if (ratio > 0) state.counters["x_vs_brute_force"] = 1 / ratio;
}

Matrix3 Turn(float x, float y, float z, float angle) {
  float len = std::sqrt(x * x + y * y + z * z), s = std::sin(angle / 2) / len;
  Matrix3 m;
  QuatToMatrix3(m, Quat{x * s, y * s, z * s, std::cos(angle / 2)});
  return m;
}

void RayCast(benchmark::State& state) {
  const OBBModel& model = TheTorus();
  const Float3 position{10, -3, 5}, scale{1, 1, 1};
  const Matrix3 rotation = Turn(1, 2, 0.5f, 0.7f);
  std::mt19937 rng(7);
  std::normal_distribution<float> g;
  auto onSphere = [&] {
    Float3 d{g(rng), g(rng), g(rng)};
    return position + d * (8 / std::sqrt(LengthSquared(d)));
  };
  struct Segment {
    Float3 start, end;
  };
  std::vector<Segment> rays;
  for (int i = 0; i < 256; ++i) rays.push_back({onSphere(), onSphere()});
  int crossings = 0;
  auto count = [](const Contact&, const Float3*, void* user) { ++*static_cast<int*>(user); };
  auto ours = [&] {
    for (const Segment& r : rays) RayCastObject(&model, position, rotation, scale, r.start, r.end, count, &crossings);
  };
  // The fair reference: the same triangles, placed once, each tested
  // against every ray.
  PoseBlock pose;
  pose.position = position;
  pose.rotation = rotation;
  struct Placed {
    Triangle tri;
    Float3 normal;
    float d;
  };
  std::vector<Placed> placed;
  for (uint32_t f = 0; f < model.numfaces; ++f) {
    const OBBFace& face = model.faces[f];
    Placed p{{{PosePoint(pose, *face.v[0]), PosePoint(pose, *face.v[1]), PosePoint(pose, *face.v[2])}},
             PoseDirection(rotation, face.normal),
             0};
    p.d = Dot(p.normal, p.tri.v[0]);
    placed.push_back(p);
  }
  auto brute = [&] {
    Float3 x;
    for (const Segment& r : rays)
      for (const Placed& p : placed)
        if (SegmentTriangleCrossing(r.start, r.end, p.tri, p.normal, p.d, x)) ++crossings;
    benchmark::DoNotOptimize(crossings);
  };
  // The answer first: the tree finds the crossings brute force finds.
  ours();
  const int found = crossings;
  crossings = 0;
  brute();
  if (found == 0 || found != crossings) {
    state.SkipWithError("the tree's crossings differ from brute force's");
    return;
  }
  RunAgainstBruteForce(state, ours, brute);
  state.SetItemsProcessed(state.iterations() * int64_t(rays.size()));
}
BENCHMARK(RayCast)->Unit(benchmark::kMicrosecond);

// Two tori: B placed and moving by the case, A still at the origin. The
// case names the contacts it expects; the tree and brute force must both
// find that many before anything is timed.
void Collide(benchmark::State& state, size_t expected, Float3 at, Matrix3 rotation, Float3 move, Float3 turn = {}) {
  const OBBModel& model = TheTorus();
  CollisionShape shape;
  shape.kind = kShapeTree;
  shape.model = const_cast<OBBModel*>(&model);
  CollisionRecord start;
  start.pose[1].position = at;
  start.pose[1].rotation = rotation;
  start.pose[1].displacement = move;
  start.pose[1].angularDisplacement = turn;
  size_t contacts = 0, bruteContacts = 0;
  auto ours = [&] {
    CollisionRecord r = start;
    CollideShapes(shape, shape, r);
    contacts = r.contacts.Size();
    benchmark::DoNotOptimize(r.timeOfImpact);
  };
  auto brute = [&] {
    CollisionRecord r = start;
    for (uint32_t i = 0; i < model.numfaces; ++i)
      for (uint32_t j = 0; j < model.numfaces; ++j) TriTriSwept(model.faces[i], model.faces[j], r);
    bruteContacts = r.contacts.Size();
    benchmark::DoNotOptimize(r.timeOfImpact);
  };
  ours();
  brute();
  if (contacts != expected || bruteContacts != expected) {
    state.SkipWithError(("contacts: tree " + std::to_string(contacts) + ", all pairs " + std::to_string(bruteContacts) +
                         ", expected " + std::to_string(expected))
                            .c_str());
    return;
  }
  RunAgainstBruteForce(state, ours, brute);
  state.counters["contacts"] = double(contacts);
}

// B stacked over A, its ring shifted by 0.5, coming down: the tubes touch
// where the two rings cross, at 80 % of the step.
void CollideGrazing(benchmark::State& state) { Collide(state, 8, {0.5f, 0, 3.2f}, Matrix3::Identity(), {0, 0, -0.25f}); }
// The same, resting 0.05 into A and sliding sideways.
void CollideSliding(benchmark::State& state) { Collide(state, 536, {0.5f, 0, 2.95f}, Matrix3::Identity(), {0, 0.6f, 0}); }
// B's ring shifted across A's and lifted a little: the tubes already cross
// deeply at the start. The swept test keeps only the contacts of features
// that meet on the axis it kept, and tubes crossing through each other
// give none, on the tree and over all pairs alike: this times the descent
// through a deep overlap that ends without a contact.
void CollideCrossingAtStartNoContact(benchmark::State& state) {
  Collide(state, 0, {1.5f, 0, 0.4f}, Turn(0, 0, 1, 0.3f), {0.1f, 0, 0});
}
// The grazing approach while B turns by 0.1 radian about a tilted axis.
void CollideGrazingTurning(benchmark::State& state) {
  Collide(state, 6, {0.5f, 0, 3.2f}, Matrix3::Identity(), {0, 0, -0.25f}, {0.03f, 0.05f, 0.08f});
}
// Resting and sliding while B turns by 0.07 radian.
void CollideSlidingTurning(benchmark::State& state) {
  Collide(state, 536, {0.5f, 0, 2.95f}, Matrix3::Identity(), {0, 0.6f, 0}, {0.02f, -0.04f, 0.05f});
}
BENCHMARK(CollideGrazing)->Unit(benchmark::kMicrosecond);
BENCHMARK(CollideGrazingTurning)->Unit(benchmark::kMicrosecond);
BENCHMARK(CollideSliding)->Unit(benchmark::kMicrosecond);
BENCHMARK(CollideSlidingTurning)->Unit(benchmark::kMicrosecond);
BENCHMARK(CollideCrossingAtStartNoContact)->Unit(benchmark::kMicrosecond);

}  // namespace
