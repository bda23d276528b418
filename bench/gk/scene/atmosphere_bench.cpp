// Colouring a planet atmosphere at load: PlanetAtmosphere::ComputeColours
// (its 128 x 128 optical-depth table, then 4 samples a vertex with table
// reads) for an n x n inner shell (n = 32, 64, 128, 255) and the 2000-vertex
// outer band. The table's cost is fixed, so it pays off with the vertices. The
// reference colours the same rays by plain numeric integration: at each of
// the 4 samples the optical depths toward the light and toward the camera
// are summed over 10 steps each, as the table does per cell.
// time_vs_numeric is ours / that.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/gk/bench_ratio.h"
#include "gk/gkmatrix.h"
#include "gk/scene/planetatmosphere.h"
#include "include/gkprimitive.h"

namespace {

constexpr float kInner = 1000, kOuter = 1100;
const Float3 kOffset{0, 0, 5000};
const Float3 kSun{100000, 0, 5000};

float Len(const Float3& v) { return std::sqrt(LengthSquared(v)); }

// Rayleigh and Mie optical depth from p along dir to the air's edge.
void Depth(const Float3& p, const Float3& dir, float& r, float& m) {
  const float b = 2 * Dot(dir, p);
  const float c = LengthSquared(p) - kOuter * kOuter;
  const float far = (std::sqrt(std::fmax(0.0f, b * b - 4 * c)) - b) / 2;
  const float len = far / 10, s = 1 / (kOuter - kInner);
  Float3 q = p + dir * (len / 2);
  r = m = 0;
  for (int i = 0; i < 10; ++i) {
    const float alt = std::fmax(0.0f, (Len(q) - kInner) * s);
    r += std::exp(-alt / 0.25f);
    m += std::exp(-alt / 0.1f);
    q = q + dir * len;
  }
  r *= len * s;
  m *= len * s;
}

float NumericShell(const PlanetAtmosphere& a, const GKPrimitive* prim, const Quat& q) {
  Matrix3 mat;
  QuatToMatrix3(mat, q);
  const Float3 offset = mat.Transform(kOffset);
  Float3 light = kSun - kOffset;
  light = mat.Transform(light * (1 / Len(light)));
  const Float3 cam = -offset;
  float total = 0;
  for (int v = 0; v < prim->count; ++v) {
    const Float3 vert{prim->positions[3 * v], prim->positions[3 * v + 1], prim->positions[3 * v + 2]};
    Float3 ray = vert - cam;
    float far = Len(ray);
    ray = ray * (1 / far);
    const float b = 2 * Dot(ray, cam);
    const float near = (-b - std::sqrt(std::fmax(0.0f, b * b - 4 * (LengthSquared(cam) - kOuter * kOuter)))) / 2;
    const Float3 start = cam + ray * std::fmax(0.0f, near);
    far -= std::fmax(0.0f, near);
    const float len = far / 4;
    Float3 p = start + ray * (len / 2);
    float sum[3] = {};
    for (int i = 0; i < 4; ++i) {
      float lr, lm, cr, cm;
      Depth(p, light, lr, lm);
      Depth(p, -ray, cr, cm);
      const float alt = (Len(p) - kInner) / (kOuter - kInner);
      const float w4[3] = {a.m_wavelength4.x, a.m_wavelength4.y, a.m_wavelength4.z};
      for (int c = 0; c < 3; ++c)
        sum[c] += std::exp(-alt / 0.25f) * std::exp(-((lr + cr) * a.m_kr4pi) / w4[c] - (lm + cm) * a.m_km4pi);
      p = p + ray * len;
    }
    total += sum[0] + sum[1] + sum[2];
  }
  return total;
}

void Prepare(PlanetAtmosphere& a) {
  a.SetPosition(kOffset);
  a.SetOrientation({0, 0, 0, 1});
  a.m_sunpos = kSun;
  a.m_suncolor = {1, 1, 1};
}

void BM_ComputeColours(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  kesbench::RunWithRatio(
      state, "time_vs_numeric",
      [n] {
        PlanetAtmosphere a({0.2f, 0.4f, 0.9f}, kInner, kOuter, n, n);
        Prepare(a);
        a.ComputeColours();
        benchmark::DoNotOptimize(a.m_innerprim->colours[0]);
      },
      [n] {
        PlanetAtmosphere a({0.2f, 0.4f, 0.9f}, kInner, kOuter, n, n);
        Prepare(a);
        float total = NumericShell(a, a.m_innerprim, a.m_innerorientation);
        total += NumericShell(a, a.m_outerprim, a.m_outerorientation);
        benchmark::DoNotOptimize(total);
      });
}
BENCHMARK(BM_ComputeColours)->Arg(32)->Arg(64)->Arg(128)->Arg(255)->Unit(benchmark::kMillisecond);

}  // namespace
