#include "drivers64/rastermill/guardband.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace rastermill {
namespace {

uint32_t MixColour(uint32_t a, uint32_t b, double t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    const auto c = static_cast<uint32_t>(std::clamp(std::lround(ca + (cb - ca) * t), 0L, 255L));
    out |= c << shift;
  }
  return out;
}

double Lerp(double a, double b, double t) { return a + (b - a) * t; }

// The signed distance inside edge e of the band (0 left, 1 top, 2 right,
// 3 bottom): not negative on the band's side.
double Inside(const ScreenVertex& v, const GuardBand& band, int e) {
  switch (e) {
    case 0:
      return double{v.x} - band.x0;
    case 1:
      return double{v.y} - band.y0;
    case 2:
      return double{band.x1} - v.x;
    default:
      return double{band.y1} - v.y;
  }
}

// The vertex a fraction t of the way from a to b, every attribute with it.
ScreenVertex Between(const ScreenVertex& a, const ScreenVertex& b, double t) {
  const auto f = [t](float x, float y) { return static_cast<float>(Lerp(x, y, t)); };
  return {f(a.x, b.x),
          f(a.y, b.y),
          f(a.z, b.z),
          f(a.rhw, b.rhw),
          MixColour(a.colour, b.colour, t),
          MixColour(a.specular, b.specular, t),
          f(a.u, b.u),
          f(a.v, b.v)};
}

// Where the edge between p and q (inside distances dp and dq, one of them
// negative) crosses edge e of the band. The point is reckoned from the
// vertex inside (from one far off the small step back would be lost in
// rounding) and put on the edge exactly.
ScreenVertex Cut(const ScreenVertex& p, double dp, const ScreenVertex& q, double dq, const GuardBand& band, int e) {
  ScreenVertex v = dp >= 0 ? Between(p, q, dp / (dp - dq)) : Between(q, p, dq / (dq - dp));
  switch (e) {
    case 0:
      v.x = band.x0;
      break;
    case 1:
      v.y = band.y0;
      break;
    case 2:
      v.x = band.x1;
      break;
    default:
      v.y = band.y1;
      break;
  }
  return v;
}

// Two vertices far beyond the band may still leave a cut point a rounding
// outside it (their large coordinates cancel): the device gets it on the
// band's edge.
void KeepWithin(ScreenVertex& v, const GuardBand& band) {
  v.x = std::clamp(v.x, band.x0, band.x1);
  v.y = std::clamp(v.y, band.y0, band.y1);
}

// The part of the triangle within the band, appended to out as a triangle
// list (none when it lies outside), facing as the triangle does.
void ClipTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const GuardBand& band,
                  std::vector<ScreenVertex>& out) {
  // Each edge of the band cuts at most one more corner: at most seven.
  std::array<ScreenVertex, 8> polygon{a, b, c}, cut{};
  size_t n = 3;
  for (int e = 0; e < 4 && n > 0; ++e) {
    size_t m = 0;
    for (size_t i = 0; i < n; ++i) {
      const ScreenVertex& p = polygon[i];
      const ScreenVertex& q = polygon[(i + 1) % n];
      const double dp = Inside(p, band, e), dq = Inside(q, band, e);
      if (dp >= 0) cut[m++] = p;
      if ((dp >= 0) != (dq >= 0)) cut[m++] = Cut(p, dp, q, dq, band, e);
    }
    polygon = cut;
    n = m;
  }
  for (size_t i = 0; i < n; ++i) KeepWithin(polygon[i], band);
  // A fan over the piece keeps the triangle's turn.
  for (size_t i = 1; i + 1 < n; ++i) out.insert(out.end(), {polygon[0], polygon[i], polygon[i + 1]});
}

// The part of the line within the band, appended to out as two vertices.
void ClipLine(const ScreenVertex& a, const ScreenVertex& b, const GuardBand& band, std::vector<ScreenVertex>& out) {
  ScreenVertex from = a, to = b;
  for (int e = 0; e < 4; ++e) {
    const double df = Inside(from, band, e), dt = Inside(to, band, e);
    if (df < 0 && dt < 0) return;
    if (df < 0)
      from = Cut(from, df, to, dt, band, e);
    else if (dt < 0)
      to = Cut(from, df, to, dt, band, e);
  }
  KeepWithin(from, band);
  KeepWithin(to, band);
  out.insert(out.end(), {from, to});
}

}  // namespace

PieceCounts ScreenPieces(const GKPrimitive& p, const std::vector<ScreenVertex>& vertices, const GuardBand& band,
                         std::vector<uint8_t>& usable, std::vector<uint32_t>& order, std::vector<ScreenVertex>& out) {
  PieceCounts counts;
  out.clear();
  usable.resize(vertices.size());
  for (size_t i = 0; i < vertices.size(); ++i) usable[i] = std::isfinite(vertices[i].x) && std::isfinite(vertices[i].y);
  order.clear();
  counts.refused = ListOrder(p, usable, order);
  const auto corner = [&](size_t k) -> const ScreenVertex& { return vertices[order[k]]; };
  const auto held = [&](const ScreenVertex& v) { return band.Holds(v.x, v.y); };
  switch (ShapeOf(p.Kind())) {
    case ListShape::kPoints:
      // A point beyond the band shows nothing in the target.
      for (size_t k = 0; k < order.size(); ++k) {
        if (held(corner(k)))
          out.push_back(corner(k));
        else
          ++counts.clipped;
      }
      break;
    case ListShape::kLines:
      for (size_t k = 0; k + 1 < order.size(); k += 2) {
        const ScreenVertex &a = corner(k), &b = corner(k + 1);
        if (held(a) && held(b)) {
          out.insert(out.end(), {a, b});
          continue;
        }
        ++counts.clipped;
        ClipLine(a, b, band, out);
      }
      break;
    case ListShape::kTriangles:
      for (size_t k = 0; k + 2 < order.size(); k += 3) {
        const ScreenVertex &a = corner(k), &b = corner(k + 1), &c = corner(k + 2);
        if (held(a) && held(b) && held(c)) {
          out.insert(out.end(), {a, b, c});
          continue;
        }
        ++counts.clipped;
        ClipTriangle(a, b, c, band, out);
      }
      break;
    case ListShape::kNone:
      break;
  }
  return counts;
}

}  // namespace rastermill
