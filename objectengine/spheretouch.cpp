#include "objectengine/spheretouch.h"

#include <algorithm>
#include <cmath>

#include "objectengine/doubleprims.h"

namespace {

// A deforming triangle is walked through in steps no shorter than this.
constexpr double kFinest = 1.0 / 4096;
constexpr int kBisections = 48;

// The smaller root of a t² + b t + c, for a quantity that starts positive
// (c > 0) and falls (b < 0): when it first reaches zero.
bool Entry(double a, double b, double c, double& t) {
  if (!(c > 0) || !(b < 0) || !(a > 0)) return false;
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return false;
  t = 2 * c / (std::sqrt(disc) - b);
  return true;
}

// The point moves by v against a triangle at rest. It first touches where it
// enters the triangle grown by the radius, whose surface is made of the two
// faces moved out along the normal, a cylinder round each edge and a sphere
// round each corner; every crossing of one of those lies inside, so the
// earliest crossing found is the entry.
bool RestingTriangle(const DoubleTriangle& tri, const Double3& c, const Double3& v, double r, double before,
                     double& when) {
  double best = before;
  bool found = false;
  auto offer = [&](double t) {
    if (t >= 0 && t <= best) {
      best = t;
      found = true;
    }
  };
  Double3 n = Cross(tri.v[1] - tri.v[0], tri.v[2] - tri.v[0]);
  const double length = Length(n);
  if (length > 0) {
    n = n * (1 / length);
    const double s0 = Dot(n, c - tri.v[0]), dn = Dot(n, v);
    if (std::fabs(s0) > r && s0 * dn < 0) {
      const double side = s0 > 0 ? r : -r;
      const double t = (side - s0) / dn;
      double ps, pt;
      if (PlaneCoordinates(c + v * t - n * side, tri, ps, pt) && ps >= 0 && pt >= 0 && ps + pt <= 1) offer(t);
    }
  }
  for (int i = 0; i < 3; ++i) {
    const Double3& a = tri.v[i];
    const Double3 e = tri.v[(i + 1) % 3] - a;
    const double ee = Dot(e, e);
    if (!(ee > 0)) continue;
    const Double3 m = c - a;
    const Double3 mp = m - e * (Dot(m, e) / ee), vp = v - e * (Dot(v, e) / ee);
    double t;
    if (!Entry(Dot(vp, vp), 2 * Dot(mp, vp), Dot(mp, mp) - r * r, t)) continue;
    const double u = Dot(m + v * t, e) / ee;
    if (u >= 0 && u <= 1) offer(t);
  }
  for (const Double3& corner : tri.v) {
    const Double3 m = c - corner;
    double t;
    if (Entry(Dot(v, v), 2 * Dot(m, v), Dot(m, m) - r * r, t)) offer(t);
  }
  when = best;
  return found;
}

DoubleTriangle At(const DoubleTriangle& tri, const Double3 (&corners)[3], double t) {
  return {{tri.v[0] + corners[0] * t, tri.v[1] + corners[1] * t, tri.v[2] + corners[2] * t}};
}

bool Same(const Double3& a, const Double3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

bool FirstSphereTouch(const DoubleTriangle& tri, const Double3 (&corners)[3], const Double3& centre,
                      const Double3& move, double radius, double before, SphereTouch& touch) {
  before = std::min(before, 1.0);
  auto gap = [&](double t) {
    Double3 closest;
    double s, u;
    return std::sqrt(PointTriangleSqrDistance(centre + move * t, At(tri, corners, t), closest, s, u)) - radius;
  };
  double when = 0;
  bool found = false;
  if (gap(0) <= 0) {
    found = true;
  } else if (Same(corners[0], corners[1]) && Same(corners[1], corners[2])) {
    found = RestingTriangle(tri, centre, move - corners[0], radius, before, when);
  } else {
    // Where they are g apart, nothing of the pair comes closer within g /
    // speed: every point of the triangle moves by a weighted mean of its
    // corners' moves.
    double speed = 0;
    for (const Double3& c : corners) speed = std::max(speed, Length(move - c));
    const double tolerance = 1e-9 * (tri.Size() + radius + Length(centre) + speed);
    double t = 0, g = gap(0);
    while (!found && t < before) {
      const double step = g / speed;
      if (step >= kFinest) {
        if (t + step > before) break;
        t += step;
        g = gap(t);
        found = g <= tolerance;
        when = t;
        continue;
      }
      const double next = std::min(before, t + kFinest), g1 = gap(next);
      if (g1 <= tolerance) {
        double lo = t, hi = next;
        for (int i = 0; i < kBisections; ++i) {
          const double mid = (lo + hi) / 2;
          (gap(mid) <= tolerance ? hi : lo) = mid;
        }
        when = hi;
        found = true;
        break;
      }
      t = next;
      g = g1;
    }
  }
  if (!found) return false;
  Double3 closest;
  double s, u;
  PointTriangleSqrDistance(centre + move * when, At(tri, corners, when), closest, s, u);
  touch.time = when;
  touch.point = closest;
  return true;
}
