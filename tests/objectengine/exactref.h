#pragma once
// A reference for the collision code in long double: placement of model
// vertices, closest distances, crossings and the continuous collision of two
// triangles whose vertices move on straight lines over a step. It is written
// independently of the code under test (closest points by Voronoi regions,
// crossings by orientation determinants) and is slow on purpose.
#include <algorithm>
#include <cmath>

#include "objectengine/collisionrecord.h"

namespace exactref {

using Real = long double;

struct V3 {
  Real x = 0, y = 0, z = 0;
};
inline V3 operator+(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(const V3& a, Real s) { return {a.x * s, a.y * s, a.z * s}; }
inline Real Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(const V3& a, const V3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Real Len2(const V3& a) { return Dot(a, a); }
inline Real Len(const V3& a) { return std::sqrt(Len2(a)); }
inline V3 L(const Float3& v) { return {v.x, v.y, v.z}; }

struct Tri {
  V3 v[3];
  Real Size() const { return std::sqrt(std::max({Len2(v[1] - v[0]), Len2(v[2] - v[1]), Len2(v[0] - v[2])})); }
  V3 Centroid() const { return (v[0] + v[1] + v[2]) * (Real(1) / 3); }
  // Shrunk (factor < 1) or grown about the centroid.
  Tri Scaled(Real factor) const {
    V3 c = Centroid();
    return {{c + (v[0] - c) * factor, c + (v[1] - c) * factor, c + (v[2] - c) * factor}};
  }
};

// A model point placed by a pose: position + Rᵀ (S v).
inline V3 Place(const PoseBlock& pose, const Float3& v) {
  const auto& m = pose.rotation.m;
  Real x = Real(v.x) * pose.scale.x, y = Real(v.y) * pose.scale.y, z = Real(v.z) * pose.scale.z;
  return L(pose.position) + V3{x * m[0][0] + y * m[1][0] + z * m[2][0], x * m[0][1] + y * m[1][1] + z * m[2][1],
                               x * m[0][2] + y * m[1][2] + z * m[2][2]};
}

// A model normal placed by a pose: Rᵀ S⁻¹ n, unit (a mirror flips it).
inline V3 PlaceNormal(const PoseBlock& pose, const Float3& n) {
  const auto& m = pose.rotation.m;
  Real x = Real(n.x) / pose.scale.x, y = Real(n.y) / pose.scale.y, z = Real(n.z) / pose.scale.z;
  Real det = Real(pose.scale.x) * pose.scale.y * pose.scale.z;
  if (det < 0) x = -x, y = -y, z = -z;
  V3 w{x * m[0][0] + y * m[1][0] + z * m[2][0], x * m[0][1] + y * m[1][1] + z * m[2][1],
       x * m[0][2] + y * m[1][2] + z * m[2][2]};
  Real len = Len(w);
  return len > 0 ? w * (1 / len) : w;
}

// The displacement over the step of a world point carried by the pose.
inline V3 Motion(const PoseBlock& pose, const V3& world) {
  return L(pose.displacement) - Cross(L(pose.angularDisplacement), world - L(pose.position));
}

inline Real Clamp01(Real v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Closest point of a triangle by its Voronoi regions.
inline V3 ClosestOnTriangle(const V3& p, const Tri& t) {
  const V3 &a = t.v[0], &b = t.v[1], &c = t.v[2];
  V3 ab = b - a, ac = c - a, ap = p - a;
  Real d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  V3 bp = p - b;
  Real d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  Real vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  V3 cp = p - c;
  Real d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  Real vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  Real va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  Real denom = 1 / (va + vb + vc);
  if (!std::isfinite(denom)) {
    // No area: the nearest of the three edges.
    auto onEdge = [&](const V3& e0, const V3& e1) {
      V3 d = e1 - e0;
      Real dd = Len2(d);
      return dd > 0 ? e0 + d * Clamp01(Dot(p - e0, d) / dd) : e0;
    };
    V3 best = onEdge(a, b);
    for (V3 q : {onEdge(b, c), onEdge(c, a)})
      if (Len2(p - q) < Len2(p - best)) best = q;
    return best;
  }
  return a + ab * (vb * denom) + ac * (vc * denom);
}

inline Real PointTriangleSq(const V3& p, const Tri& t) { return Len2(p - ClosestOnTriangle(p, t)); }

inline Real SegmentSegmentSq(const V3& p0, const V3& p1, const V3& q0, const V3& q1, V3* cp = nullptr,
                             V3* cq = nullptr) {
  V3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
  Real a = Len2(d1), e = Len2(d2), f = Dot(d2, r), s, t;
  if (a == 0 && e == 0) {
    s = t = 0;
  } else if (a == 0) {
    s = 0;
    t = Clamp01(f / e);
  } else {
    Real c = Dot(d1, r);
    if (e == 0) {
      t = 0;
      s = Clamp01(-c / a);
    } else {
      Real b = Dot(d1, d2), den = a * e - b * b;
      s = den > 0 ? Clamp01((b * f - c * e) / den) : 0;
      t = (b * s + f) / e;
      if (t < 0) {
        t = 0;
        s = Clamp01(-c / a);
      } else if (t > 1) {
        t = 1;
        s = Clamp01((b - c) / a);
      }
    }
  }
  V3 x = p0 + d1 * s, y = q0 + d2 * t;
  if (cp) *cp = x;
  if (cq) *cq = y;
  return Len2(x - y);
}

// Orientation of d against the plane of a, b, c (six times the signed volume).
inline Real Orient(const V3& a, const V3& b, const V3& c, const V3& d) { return Dot(Cross(b - a, c - a), d - a); }

// Whether the segment passes through the triangle (touching counts). A
// segment in the triangle's plane (within rounding) does not: the distances
// of its end points and of the edges decide that case.
inline bool SegmentMeetsTriangle(const V3& p0, const V3& p1, const Tri& t) {
  Real s0 = Orient(t.v[0], t.v[1], t.v[2], p0), s1 = Orient(t.v[0], t.v[1], t.v[2], p1);
  Real flat = 1e-14L * Len(Cross(t.v[1] - t.v[0], t.v[2] - t.v[0])) * (Len(p0 - t.v[0]) + Len(p1 - t.v[0]) + t.Size());
  if ((s0 > 0 && s1 > 0) || (s0 < 0 && s1 < 0) || (std::fabs(s0) <= flat && std::fabs(s1) <= flat)) return false;
  Real e0 = Orient(p0, p1, t.v[0], t.v[1]), e1 = Orient(p0, p1, t.v[1], t.v[2]), e2 = Orient(p0, p1, t.v[2], t.v[0]);
  return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
}

inline Real SegmentTriangleSq(const V3& p0, const V3& p1, const Tri& t) {
  if (SegmentMeetsTriangle(p0, p1, t)) return 0;
  Real best = std::min(PointTriangleSq(p0, t), PointTriangleSq(p1, t));
  for (int i = 0; i < 3; ++i) best = std::min(best, SegmentSegmentSq(p0, p1, t.v[i], t.v[(i + 1) % 3]));
  return best;
}

inline Real TriangleTriangleSq(const Tri& a, const Tri& b) {
  Real best = HUGE_VALL;
  for (int i = 0; i < 3; ++i) {
    best = std::min(best, SegmentTriangleSq(a.v[i], a.v[(i + 1) % 3], b));
    best = std::min(best, SegmentTriangleSq(b.v[i], b.v[(i + 1) % 3], a));
  }
  return best;
}

// A triangle whose vertices move on straight lines over the step.
struct MovingTri {
  Tri start;
  V3 move[3];
  Tri At(Real t) const { return {{start.v[0] + move[0] * t, start.v[1] + move[1] * t, start.v[2] + move[2] * t}}; }
  MovingTri Scaled(Real factor) const {
    // Scaled about the centroid at every time: the moves scale about theirs.
    V3 mc = (move[0] + move[1] + move[2]) * (Real(1) / 3);
    MovingTri m{start.Scaled(factor), {}};
    for (int i = 0; i < 3; ++i) m.move[i] = mc + (move[i] - mc) * factor;
    return m;
  }
};

inline MovingTri Carry(const PoseBlock& pose, const Float3 (&model)[3]) {
  MovingTri m;
  for (int i = 0; i < 3; ++i) {
    m.start.v[i] = Place(pose, model[i]);
    m.move[i] = Motion(pose, m.start.v[i]);
  }
  return m;
}

// What the reference says of a pair over the step.
struct Meeting {
  bool hit = false;
  Real first = 2;  // the first time they touch (hit only)
};

// Whether two triangles touch or cross, within `slack` (a length).
inline bool Touching(const Tri& a, const Tri& b, Real slack) { return TriangleTriangleSq(a, b) <= slack * slack; }

// The first time two translating triangles touch: they first meet where a
// vertex of one reaches the other's face or two edges reach each other, so
// the earliest such event (each a linear equation in time) that really
// touches is the answer. B moves by v relative to A.
// Only times before `before` are looked for.
inline Meeting FirstContactRigid(const MovingTri& ma, const MovingTri& mb, Real before = 2) {
  const Tri& a = ma.start;
  const Tri& b = mb.start;
  V3 v = mb.move[0] - ma.move[0];
  Real slack = 1e-12L * std::max(a.Size(), b.Size());
  if (Touching(a, b, slack)) return {true, 0};
  Real first = before;
  auto offer = [&](Real t) {
    if (!(t >= 0 && t <= 1) || t >= first) return;
    Tri bt{{b.v[0] + v * t, b.v[1] + v * t, b.v[2] + v * t}};
    if (Touching(a, bt, slack)) first = t;
  };
  V3 na = Cross(a.v[1] - a.v[0], a.v[2] - a.v[0]), nb = Cross(b.v[1] - b.v[0], b.v[2] - b.v[0]);
  for (int i = 0; i < 3; ++i) {
    // B's vertex onto A's plane; A's vertex onto B's (moving) plane.
    if (Dot(na, v) != 0) offer(-Dot(na, b.v[i] - a.v[0]) / Dot(na, v));
    if (Dot(nb, v) != 0) offer(Dot(nb, a.v[i] - b.v[0]) / Dot(nb, v));
    for (int j = 0; j < 3; ++j) {
      V3 e = Cross(a.v[(i + 1) % 3] - a.v[i], b.v[(j + 1) % 3] - b.v[j]);
      if (Dot(e, v) != 0) offer(-Dot(e, b.v[j] - a.v[i]) / Dot(e, v));
    }
  }
  if (first > 1 || first >= before) return {};
  return {true, first};
}

// The fastest any point of the pair moves relative to the other, a bound on
// how fast their distance changes: a point of a triangle is a weighted mean
// of its corners, so the difference of two points moves by a weighted mean
// of the corners' differences of motion.
inline Real RelativeSpeed(const MovingTri& a, const MovingTri& b) {
  Real fast = 0;
  for (const V3& ma : a.move)
    for (const V3& mb : b.move) fast = std::max(fast, Len(ma - mb));
  return fast;
}

// Steps through the step, never by more than the distance allows: where
// they are d apart, the next (d - margin) / speed of time holds no distance
// below the margin. Steps shorter than `finest` are lengthened to it
// (sampling), or with `sure` end the walk there as if within the margin.
// Answers the first time at or below the margin, or 2.
inline Real FirstWithin(const MovingTri& a, const MovingTri& b, Real margin, Real finest, bool sure) {
  Real speed = RelativeSpeed(a, b);
  for (Real t = 0;;) {
    Real d = std::sqrt(TriangleTriangleSq(a.At(t), b.At(t)));
    if (d <= margin) return t;
    if (t >= 1) return 2;
    Real step = speed > 0 ? (d - margin) / speed : 2;
    if (step < finest && sure) return t;
    t = std::min<Real>(1, t + std::max(step, finest));
  }
}

// The first time two moving triangles touch. Translating ones are solved
// exactly; a turning pair is stepped through (finest 1/512 of the step).
inline Meeting FirstContact(const MovingTri& a, const MovingTri& b, bool rigid, Real before = 2) {
  if (rigid) return FirstContactRigid(a, b, before);
  Real t = FirstWithin(a, b, 0, Real(1) / 512, false);
  if (t > 1 || t >= before) return {};
  return {true, t};
}

// Whether the two certainly stay farther apart than the margin over the
// whole step.
inline bool StayApart(const MovingTri& a, const MovingTri& b, Real margin) {
  return FirstWithin(a, b, margin, Real(1) / 4096, true) > 1;
}

}  // namespace exactref
