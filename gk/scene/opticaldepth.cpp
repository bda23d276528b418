/*
 * Integrates how much air lies along rays that start at a given height and angle in a spherical
 * atmosphere, so a caller need not march toward the light for each sample. Build fills the whole
 * grid, then Lookup blends four neighbouring cells. Optical depths are in units of the
 * atmosphere's thickness, so a caller must scale its own steps alike.
 */
#include "gk/scene/opticaldepth.h"

#include <cmath>

#include "gk/gkvector.h"

namespace {
// The lower cell index of a bilinear read: truncated, kept to 0..126.
int LowerIndex(float f) {
  // The negated test also sends NaN to cell 0.
  if (!(f >= 0)) return 0;
  // Stopping at 126 leaves room for the +1 neighbour: x = 1 gives fx 127, ix 126 and ax 1, which
  // reads column 127 alone.
  if (f >= OpticalDepthTable::kSize - 2) return OpticalDepthTable::kSize - 2;
  return static_cast<int>(f);
}
}  // namespace

void OpticalDepthTable::Build(float ri, float ro, float hr, float hm) {
  m_cells.assign(static_cast<size_t>(kSize * kSize), DepthCell{});
  const float s = 1.0f / (ro - ri);
  const float step = 1.0f / kSize;
  for (int a = 0; a < kSize; ++a) {
    const float cosTheta = 1.0f - 2.0f * static_cast<float>(a) * step;
    const float theta = std::acos(cosTheta);
    const Float3 r{std::sin(theta), std::cos(theta), 0};
    for (int h = 0; h < kSize; ++h) {
      const float y = static_cast<float>(h) * (ro - ri) * step + (ri + 1e-6f);
      const Float3 start{0, y, 0};
      const float b = 2.0f * Dot(r, start);
      const float det = b * b - 4.0f * (y * y - ri * ri);
      bool lit = det < 0;
      if (!lit) {
        const float root = std::sqrt(det);
        lit = (-b - root) / 2.0f <= 0 && (root - b) / 2.0f <= 0;
      }
      DepthCell& cell = At(a, h);
      // A ray that meets the inner sphere ahead gets three quarters of the previous row's density,
      // so the shadow fades instead of cutting off. Row 0 has no previous row and must be
      // computed.
      if (lit || a == 0) {
        const float alt = (y - ri) * s;
        cell[0] = std::exp(-alt / hr);
        cell[2] = std::exp(-alt / hm);
      } else {
        cell[0] = 0.75f * At(a - 1, h)[0];
        cell[2] = 0.75f * At(a - 1, h)[2];
      }
      const float outer = b * b - 4.0f * (y * y - ro * ro);
      // The larger root is the exit through the outer sphere; ten midpoint samples cover the way
      // there.
      const float far = (std::sqrt(outer > 0 ? outer : 0.0f) - b) / 2.0f;
      const float len = far / 10.0f;
      const float scaled = len * s;
      const Float3 stepv = r * len;
      Float3 p = start + stepv * 0.5f;
      float sr = 0, sm = 0;
      for (int i = 0; i < 10; ++i) {
        float alt = (std::sqrt(LengthSquared(p)) - ri) * s;
        if (alt < 0) alt = 0;
        sr += std::exp(-alt / hr);
        sm += std::exp(-alt / hm);
        p = p + stepv;
      }
      cell[1] = sr * scaled;
      cell[3] = sm * scaled;
    }
  }
}

DepthCell OpticalDepthTable::Lookup(float x, float y) const {
  DepthCell out{};
  if (m_cells.empty()) return out;
  const float fx = x * (kSize - 1), fy = y * (kSize - 1);
  const int ix = LowerIndex(fx), iy = LowerIndex(fy);
  const float ax = fx - static_cast<float>(ix), ay = fy - static_cast<float>(iy);
  const DepthCell& c00 = Cell(iy, ix);
  const DepthCell& c01 = Cell(iy, ix + 1);
  const DepthCell& c10 = Cell(iy + 1, ix);
  const DepthCell& c11 = Cell(iy + 1, ix + 1);
  for (int c = 0; c < 4; ++c)
    out[c] = (1 - ax) * (1 - ay) * c00[c] + ax * (1 - ay) * c01[c] + (1 - ax) * ay * c10[c] + ax * ay * c11[c];
  return out;
}
