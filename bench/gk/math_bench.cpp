// The math hot paths beside hand-written inline references in the same run:
// matrix x vector, quaternion x vector, Slerp, and the sphere-against-view-
// volume test. "time_vs_reference" is ours / reference (above 1: slower).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "gk/gkgeometry.h"
#include "gk/gkmatrix.h"
#include "gk/gkquat.h"

namespace {

constexpr int kBatch = 1024;

// Inputs shared by all the benchmarks here. Each element takes eight draws from one generator, in
// the order point, quaternion, radius, so adding or reordering a draw changes all the data after
// it.
struct Data {
  std::vector<Float3> points;
  std::vector<Quat> quats;
  std::vector<float> radii;
  Matrix4 matrix;
  FrustumPlanes frustum;

  Data() {
    std::mt19937 gen(12345);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int i = 0; i < kBatch; ++i) {
      points.push_back({u(gen) * 100, u(gen) * 100, u(gen) * 100 + 100});
      Quat q{u(gen), u(gen), u(gen), u(gen)};
      // The rotation reference never divides by the norm, and the Slerp reference passes a dot
      // product to acos, so both rely on unit quaternions.
      NormalizeQuaternion(q);
      quats.push_back(q);
      radii.push_back(std::fabs(u(gen)) * 10);
    }
    for (auto& row : matrix.m)
      for (float& e : row) e = u(gen);
    // Offsets w by 4. The other terms can outweigh it in either direction, so w is not guaranteed
    // to be positive and the sign test in the transform matters.
    matrix.m[3][3] = 4;
    BuildFrustumPlanes(frustum, {-50, -40, 1}, {50, 40, 150}, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0});
  }
};

const Data& TheData() {
  static Data data;
  return data;
}

// Each callable must process a whole batch, since the item count is the iterations times kBatch.
template <class Ours, class Reference>
void Run(benchmark::State& state, Ours ours, Reference reference) {
  kesbench::RunWithRatio(state, "time_vs_reference", ours, reference);
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// Matrix x vector: the engine's projecting 4x4 transform.
void MatrixTimesVector(benchmark::State& state) {
  const Data& d = TheData();
  std::vector<Float3> out(kBatch);
  const float(*m)[4] = d.matrix.m;
  auto ours = [&] {
    for (int i = 0; i < kBatch; ++i) d.matrix.ProjectPoint(d.points[i], out[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  };
  auto reference = [&] {
    for (int i = 0; i < kBatch; ++i) {
      const Float3& p = d.points[i];
      float x = m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3];
      float y = m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3];
      float z = m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3];
      float w = m[3][0] * p.x + m[3][1] * p.y + m[3][2] * p.z + m[3][3];
      // Divides only for positive w, which also keeps zero out of the divisor. With x = 6, w = 2
      // gives 3, while w = -2 leaves 6.
      out[i] = w > 0 ? Float3{x / w, y / w, z / w} : Float3{x, y, z};
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  };
  Run(state, ours, reference);
}

// Quaternion x vector, beside the textbook q (v, 0) q*.
void QuatTimesVector(benchmark::State& state) {
  const Data& d = TheData();
  std::vector<Float3> out(kBatch);
  auto ours = [&] {
    for (int i = 0; i < kBatch; ++i) out[i] = d.quats[i].Rotate(d.points[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  };
  auto reference = [&] {
    for (int i = 0; i < kBatch; ++i) {
      const Quat& q = d.quats[i];
      const Float3& v = d.points[i];
      // First product, q (v, 0): the vector part is w v + q x v and the scalar part is -q.v. For a
      // quarter turn about z, q = (0, 0, 0.707, 0.707), and v = (1, 0, 0), t is (0.707, 0.707, 0)
      // with tw = 0.
      float tx = q.w * v.x + q.y * v.z - q.z * v.y;
      float ty = q.w * v.y + q.z * v.x - q.x * v.z;
      float tz = q.w * v.z + q.x * v.y - q.y * v.x;
      float tw = -q.x * v.x - q.y * v.y - q.z * v.z;
      // Second product, t times the conjugate of q. The example above ends as (0.5 - 0.5, 0.5 +
      // 0.5, 0) = (0, 1, 0).
      out[i] = {-tw * q.x + tx * q.w - ty * q.z + tz * q.y, -tw * q.y + ty * q.w - tz * q.x + tx * q.z,
                -tw * q.z + tz * q.w - tx * q.y + ty * q.x};
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  };
  Run(state, ours, reference);
}

// Slerp, beside the textbook form (spherical unless nearly parallel).
void Slerp(benchmark::State& state) {
  const Data& d = TheData();
  std::vector<Quat> out(kBatch);
  auto ours = [&] {
    // Each quaternion is blended with its successor, and the modulo pairs the last one with the
    // first.
    for (int i = 0; i < kBatch; ++i) d.quats[i].Slerp(out[i], d.quats[(i + 1) % kBatch], 0.3f);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  };
  auto reference = [&] {
    for (int i = 0; i < kBatch; ++i) {
      const Quat& a = d.quats[i];
      Quat b = d.quats[(i + 1) % kBatch];
      float t = 0.3f;
      float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
      // q and -q are the same rotation, so flipping b on a negative dot product takes the shorter
      // arc and keeps theta within a quarter turn.
      if (c < 0) b = {-b.x, -b.y, -b.z, -b.w}, c = -c;
      float k0 = 1 - t, k1 = t;
      // Near-parallel inputs keep the linear weights, because sin(theta) tends to zero and
      // rounding could push c above 1, where acos gives NaN. For c = 0.5, theta is 1.047 and the
      // weights become about 0.773 and 0.357.
      if (c < 0.9995f) {
        float theta = std::acos(c), s = std::sin(theta);
        k0 = std::sin(k0 * theta) / s;
        k1 = std::sin(t * theta) / s;
      }
      out[i] = {k0 * a.x + k1 * b.x, k0 * a.y + k1 * b.y, k0 * a.z + k1 * b.z, k0 * a.w + k1 * b.w};
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  };
  Run(state, ours, reference);
}

// A sphere is visible unless it lies wholly behind one of the six planes.
void FrustumSphere(benchmark::State& state) {
  const Data& d = TheData();
  // Flattened before the timed loops, so the reference reads plain floats and the copying is not
  // measured.
  float planes[6][4];
  for (int p = 0; p < 6; ++p) {
    const Plane& pl = d.frustum.plane[p];
    planes[p][0] = pl.normal.x, planes[p][1] = pl.normal.y, planes[p][2] = pl.normal.z, planes[p][3] = pl.d;
  }
  auto ours = [&] {
    int visible = 0;
    for (int i = 0; i < kBatch; ++i) {
      bool in = true;
      // Stops at the first plane that rejects the sphere. The comparison is strict: with radius 5,
      // a distance of -4.9 passes and exactly -5 fails. A sphere just outside a corner can still
      // pass all six planes and be counted.
      for (int p = 0; p < 6 && in; ++p) in = d.frustum.plane[p].Distance(d.points[i]) > -d.radii[i];
      visible += in;
    }
    // The count must be observed, or the compiler could drop the whole loop.
    benchmark::DoNotOptimize(visible);
  };
  auto reference = [&] {
    int visible = 0;
    for (int i = 0; i < kBatch; ++i) {
      const Float3& c = d.points[i];
      bool in = true;
      for (int p = 0; p < 6 && in; ++p)
        in = planes[p][0] * c.x + planes[p][1] * c.y + planes[p][2] * c.z + planes[p][3] > -d.radii[i];
      visible += in;
    }
    benchmark::DoNotOptimize(visible);
  };
  Run(state, ours, reference);
}

}  // namespace

BENCHMARK(MatrixTimesVector);
BENCHMARK(QuatTimesVector);
BENCHMARK(Slerp);
BENCHMARK(FrustumSphere);
