#include "objectengine/collisionprims.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDegenerate = 1e-6f;
constexpr float kParallelPlane = 1e-7f;
constexpr float kEqualProjection = 0.001f;
constexpr float kParallelFaces = 0.999999f;

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

bool Degenerate(const Float3& d) {
  return std::fabs(d.x) < kDegenerate && std::fabs(d.y) < kDegenerate && std::fabs(d.z) < kDegenerate;
}

// Exact closest points of two segments, parallel and degenerate ones included.
float ExactSegmentSegment(const Float3& p0, const Float3& p1, const Float3& q0, const Float3& q1, float& s, float& t) {
  Float3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
  float a = Dot(d1, d1), e = Dot(d2, d2), f = Dot(d2, r);
  if (a <= 1e-12f && e <= 1e-12f) {
    s = t = 0;
  } else if (a <= 1e-12f) {
    s = 0;
    t = Clamp01(f / e);
  } else {
    float c = Dot(d1, r);
    if (e <= 1e-12f) {
      t = 0;
      s = Clamp01(-c / a);
    } else {
      float b = Dot(d1, d2), denom = a * e - b * b;
      s = denom > 1e-12f * a * e ? Clamp01((b * f - c * e) / denom) : 0;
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
  return LengthSquared((p0 + d1 * s) - (q0 + d2 * t));
}

// Keeps the smaller of two candidates; a later one wins only when strictly smaller.
struct Best {
  float d = kNoDistance;
  float u = 0, s = 0, t = 0;
  bool Offer(float dd, float uu, float ss, float tt) {
    if (!(dd < d)) return false;
    d = dd;
    u = uu;
    s = ss;
    t = tt;
    return true;
  }
};

// The segment against the triangle's boundary: its edges, and its end points
// against the triangle.
void SegmentTriangleBoundary(const Float3& p0, const Float3& p1, const Triangle& tri, Best& best) {
  float a = 0, b = 0, d;
  d = ExactSegmentSegment(p0, p1, tri.v[0], tri.v[1], a, b);
  best.Offer(d, a, b, 0);
  d = ExactSegmentSegment(p0, p1, tri.v[0], tri.v[2], a, b);
  best.Offer(d, a, 0, b);
  d = ExactSegmentSegment(p0, p1, tri.v[1], tri.v[2], a, b);
  best.Offer(d, a, 1 - b, b);
  Float3 c;
  d = PointTriangleSqrDistance(p0, tri, c, a, b);
  best.Offer(d, 0, a, b);
  d = PointTriangleSqrDistance(p1, tri, c, a, b);
  best.Offer(d, 1, a, b);
}

void AddContact(ContactList& list, const Float3& point, const Float3& normal, bool flip) {
  list.Append({point, flip ? -normal : normal});
}

// The crossing point on p0-p1 of an edge with a coplanar edge q0-q1.
bool EdgeCrossing(const Float3& p0, const Float3& p1, const Float3& q0, const Float3& q1, Float3& point) {
  float s, t;
  if (ClosestSegmentParams(p0, p1, q0, q1, s, t) != 1) return false;
  point = p0 + (p1 - p0) * s;
  return true;
}

// The closest point on the edge a0-a1 to the edge b0-b1.
Float3 ClosestOnEdge(const Float3& a0, const Float3& a1, const Float3& b0, const Float3& b1) {
  float s, t;
  if (ClosestSegmentParams(a0, a1, b0, b1, s, t) < 0 || Degenerate(a1 - a0) || Degenerate(b1 - b0))
    ExactSegmentSegment(a0, a1, b0, b1, s, t);
  return a0 + (a1 - a0) * s;
}

bool Inside(const Float3& p, const Triangle& tri, const Float3& n) { return PointInTriangle(p, tri, n); }

}  // namespace

int ClosestSegmentParams(const Float3& p0, const Float3& p1, const Float3& q0, const Float3& q1, float& s, float& t) {
  Float3 d1 = p1 - p0, d2 = q1 - q0;
  if (Degenerate(d1) || Degenerate(d2)) return 0;
  Float3 r = p0 - q0;
  float a = Dot(d1, d1), b = Dot(d1, d2), e = Dot(d2, d2), c = Dot(d1, r), f = Dot(d2, r);
  float det = a * e - b * b;
  if (std::fabs(det) < kDegenerate) return -1;
  s = (b * f - c * e) / det;
  t = (a * f - b * c) / det;
  return (s >= 0 && s <= 1 && t >= 0 && t <= 1) ? 1 : 0;
}

float SegmentSegmentSqrDistance(const Float3& p0, const Float3& p1, const Float3& q0, const Float3& q1, float& s,
                                float& t) {
  int r = ClosestSegmentParams(p0, p1, q0, q1, s, t);
  if (r < 0) return kNoDistance;
  // A point-like segment leaves no line parameters; its end is the closest point.
  if (Degenerate(p1 - p0) || Degenerate(q1 - q0)) return ExactSegmentSegment(p0, p1, q0, q1, s, t);
  s = Clamp01(s);
  t = Clamp01(t);
  return LengthSquared((p0 + (p1 - p0) * s) - (q0 + (q1 - q0) * t));
}

float PointSegmentSqrDistance(const Float3& point, const Float3& a, const Float3& b, float& t) {
  Float3 d = b - a;
  float dot = Dot(point - a, d), len2 = Dot(d, d);
  if (dot <= 0)
    t = 0;
  else if (dot >= len2)
    t = 1;
  else
    t = dot / len2;
  return LengthSquared(point - (a + d * t));
}

float PointTriangleSqrDistance(const Float3& point, const Triangle& tri, Float3& closest, float& s, float& t) {
  Float3 e0 = tri.v[1] - tri.v[0], e1 = tri.v[2] - tri.v[0], diff = tri.v[0] - point;
  float a00 = Dot(e0, e0), a01 = Dot(e0, e1), a11 = Dot(e1, e1), b0 = Dot(diff, e0), b1 = Dot(diff, e1);
  float det = a00 * a11 - a01 * a01;
  if (det > 1e-12f * a00 * a11 && det > 0) {
    float ss = (a01 * b1 - a11 * b0) / det, tt = (a01 * b0 - a00 * b1) / det;
    if (ss >= 0 && tt >= 0 && ss + tt <= 1) {
      s = ss;
      t = tt;
      closest = TrianglePoint(tri, s, t);
      return std::fabs(LengthSquared(point - closest));
    }
  }
  // Outside the interior (or a degenerate triangle): the nearest edge.
  Best best;
  float u = 0, d;
  d = PointSegmentSqrDistance(point, tri.v[0], tri.v[1], u);
  best.Offer(d, 0, u, 0);
  d = PointSegmentSqrDistance(point, tri.v[0], tri.v[2], u);
  best.Offer(d, 0, 0, u);
  d = PointSegmentSqrDistance(point, tri.v[1], tri.v[2], u);
  best.Offer(d, 0, 1 - u, u);
  s = best.s;
  t = best.t;
  closest = TrianglePoint(tri, s, t);
  return std::fabs(best.d);
}

float SegmentTriangleSqrDistance(const Float3& p0, const Float3& p1, const Triangle& tri, float& u, float& s,
                                 float& t) {
  Float3 dir = p1 - p0;
  Float3 n = Cross(tri.v[1] - tri.v[0], tri.v[2] - tri.v[0]);
  float nd = Dot(n, dir);
  Best best;
  if (nd * nd >= kDegenerate * LengthSquared(n) * LengthSquared(dir) && nd != 0) {
    // The line meets the plane: inside both segment and triangle the distance is 0.
    float uu = Dot(n, tri.v[0] - p0) / nd;
    if (uu >= 0 && uu <= 1) {
      Float3 x = p0 + dir * uu;
      Float3 c;
      float ss, tt;
      float d = PointTriangleSqrDistance(x, tri, c, ss, tt);
      if (ss >= 0 && tt >= 0 && ss + tt <= 1 && d <= 1e-12f * (1 + LengthSquared(x))) {
        u = uu;
        s = ss;
        t = tt;
        return 0;
      }
    }
  }
  SegmentTriangleBoundary(p0, p1, tri, best);
  u = best.u;
  s = best.s;
  t = best.t;
  return best.d;
}

float TriangleTriangleSqrDistance(const Triangle& a, const Triangle& b, TrianglePairParams& params) {
  static constexpr int kEdges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  float best = kNoDistance;
  for (int side = 0; side < 2; ++side) {
    const Triangle& edgeTri = side == 0 ? a : b;
    const Triangle& faceTri = side == 0 ? b : a;
    for (const auto& e : kEdges) {
      float u, s, t;
      float d = SegmentTriangleSqrDistance(edgeTri.v[e[0]], edgeTri.v[e[1]], faceTri, u, s, t);
      if (!(d < best)) continue;
      best = d;
      // Edge (P,Q): s = u; (P,R): t = u; (Q,R): s = 1 - u, t = u.
      float es = e[0] == 0 ? (e[1] == 1 ? u : 0) : 1 - u;
      float et = e[1] == 2 ? u : 0;
      if (side == 0)
        params = {es, et, s, t};
      else
        params = {s, t, es, et};
    }
  }
  return best;
}

bool PointInTriangle(const Float3& point, const Triangle& tri, const Float3& normal) {
  for (int i = 0; i < 3; ++i) {
    const Float3& a = tri.v[i];
    const Float3& b = tri.v[(i + 1) % 3];
    if (Dot(Cross(normal, b - a), point - a) < 0) return false;
  }
  return true;
}

bool SegmentTriangleCrossing(const Float3& p0, const Float3& p1, const Triangle& tri, const Float3& normal,
                             float offset, Float3& point) {
  float denom = Dot(normal, p1 - p0);
  if (denom == 0) return false;
  float u = (offset - Dot(normal, p0)) / denom;
  if (!(u >= 0 && u <= 1)) return false;
  Float3 x = p0 + (p1 - p0) * u;
  if (!PointInTriangle(x, tri, normal)) return false;
  point = x;
  return true;
}

bool SegmentFaceContact(const Float3& p0, const Float3& p1, const Triangle& face, const Float3& normal, float offset,
                        ContactList& list, bool flip) {
  if (std::fabs(Dot(normal, p1 - p0)) <= kParallelPlane) return EdgeFaceContacts(p0, p1, face, normal, list, flip);
  Float3 x;
  if (!SegmentTriangleCrossing(p0, p1, face, normal, offset, x)) return false;
  AddContact(list, x, normal, flip);
  return true;
}

bool EdgeFaceContacts(const Float3& p0, const Float3& p1, const Triangle& face, const Float3& normal, ContactList& list,
                      bool flip) {
  int added = 0;
  if (Inside(p0, face, normal)) AddContact(list, p0, normal, flip), ++added;
  if (Inside(p1, face, normal)) AddContact(list, p1, normal, flip), ++added;
  if (added == 2) return true;
  for (int i = 0; i < 3 && added < 2; ++i) {
    Float3 x;
    if (EdgeCrossing(p0, p1, face.v[i], face.v[(i + 1) % 3], x)) AddContact(list, x, normal, flip), ++added;
  }
  return added > 0;
}

bool CoplanarFaceContacts(const Triangle& a, const Float3& na, const Triangle& b, const Float3& nb, ContactList& list) {
  bool any = false;
  int inside = 0;
  for (const Float3& v : a.v)
    if (Inside(v, b, nb)) list.Append({v, -nb}), any = true, ++inside;
  if (inside == 3) return true;
  inside = 0;
  for (const Float3& v : b.v)
    if (Inside(v, a, na)) list.Append({v, na}), any = true, ++inside;
  if (inside == 3) return true;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      Float3 x;
      if (EdgeCrossing(a.v[i], a.v[(i + 1) % 3], b.v[j], b.v[(j + 1) % 3], x)) list.Append({x, -nb}), any = true;
    }
  return any;
}

bool FaceFaceContacts(const Triangle& a, const Float3& na, const Triangle& b, const Float3& nb, ContactList& list) {
  if (std::fabs(Dot(na, nb)) > kParallelFaces) return CoplanarFaceContacts(a, na, b, nb, list);
  bool any = false;
  float offB = Dot(nb, b.v[0]), offA = Dot(na, a.v[0]);
  for (int i = 0; i < 3; ++i) {
    const Float3 &p0 = a.v[i], &p1 = a.v[(i + 1) % 3];
    if ((Dot(nb, p0) - offB < 0) != (Dot(nb, p1) - offB < 0))
      any |= SegmentFaceContact(p0, p1, b, nb, offB, list, true);
  }
  for (int i = 0; i < 3; ++i) {
    const Float3 &p0 = b.v[i], &p1 = b.v[(i + 1) % 3];
    if ((Dot(na, p0) - offA < 0) != (Dot(na, p1) - offA < 0))
      any |= SegmentFaceContact(p0, p1, a, na, offA, list, false);
  }
  return any;
}

ProjectionInterval ClassifyProjection(float a, float b, float c) {
  ProjectionInterval r;
  float v[3] = {a, b, c};
  int* idx = r.idx;
  if (v[idx[1]] < v[idx[0]]) std::swap(idx[0], idx[1]);
  if (v[idx[2]] < v[idx[1]]) std::swap(idx[1], idx[2]);
  if (v[idx[1]] < v[idx[0]]) std::swap(idx[0], idx[1]);
  for (int i = 0; i < 3; ++i) r.value[i] = v[idx[i]];
  r.feature = 0;
  if (r.value[2] - r.value[1] >= kEqualProjection) r.feature |= ProjectionInterval::kTopVertex;
  if (r.value[1] - r.value[0] >= kEqualProjection) r.feature |= ProjectionInterval::kBottomVertex;
  return r;
}

namespace {

// The first time one of A's vertices reaches the level of B's nearest vertex
// on the axis (sign +1: A lies above it, -1: below); false when none closes in.
bool FirstReach(const ProjectionInterval& a, const float moveA[3], float level, float levelMove, float sign,
                float& entry) {
  bool closing = false;
  entry = kNoDistance;
  for (int i = 0; i < 3; ++i) {
    float speed = sign * (levelMove - moveA[a.idx[i]]);
    if (speed <= 0) continue;
    closing = true;
    entry = std::min(entry, sign * (a.value[i] - level) / speed);
  }
  return closing;
}

}  // namespace

bool AxisEntryTime(const ProjectionInterval& a, const ProjectionInterval& b, const float moveA[3], const float moveB[3],
                   SweptAxisState& state) {
  state.kept = false;
  float entry;
  SweptSide side;
  if (a.value[0] > b.value[2]) {
    if (!FirstReach(a, moveA, b.value[2], moveB[b.idx[2]], 1, entry)) return false;
    side = SweptSide::kAAbove;
  } else if (b.value[0] > a.value[2]) {
    if (!FirstReach(a, moveA, b.value[0], moveB[b.idx[0]], -1, entry)) return false;
    side = SweptSide::kBAbove;
  } else {
    return true;  // overlapping at the start: no later entry on this axis
  }
  // The triangles meet only once they overlap on every axis: the latest
  // entry wins, of equal ones the later axis.
  if (entry >= state.t) {
    state.t = entry;
    state.side = side;
    state.a = a;
    state.b = b;
    state.kept = true;
  }
  return true;
}

void SweptContacts(const Triangle& a, const Float3& na, const ProjectionInterval& ia, const Triangle& b,
                   const Float3& nb, const ProjectionInterval& ib, SweptSide side, ContactList& list) {
  using PI = ProjectionInterval;
  if (side == SweptSide::kOverlapping) {
    FaceFaceContacts(a, na, b, nb, list);
    return;
  }
  bool aAbove = side == SweptSide::kAAbove;
  // The features that meet: A's bottom and B's top when A is above, else A's top and B's bottom.
  bool aVertex = (ia.feature & (aAbove ? PI::kBottomVertex : PI::kTopVertex)) != 0;
  bool bVertex = (ib.feature & (aAbove ? PI::kTopVertex : PI::kBottomVertex)) != 0;
  const Float3& aPoint = a.v[ia.idx[aAbove ? 0 : 2]];
  const Float3& bPoint = b.v[ib.idx[aAbove ? 2 : 0]];
  // The edge a meeting side consists of when it is no single vertex: the two lower or the two upper.
  auto edge = [](const Triangle& tri, const PI& in, bool lower, Float3& e0, Float3& e1) {
    e0 = tri.v[in.idx[lower ? 0 : 1]];
    e1 = tri.v[in.idx[lower ? 1 : 2]];
  };
  bool aFace = ia.feature == 0, bFace = ib.feature == 0;
  if (aAbove) {
    if (bVertex) return list.Append({bPoint, na});
    if (aVertex) return list.Append({aPoint, -nb});
  } else {
    if (aVertex) return list.Append({aPoint, -nb});
    if (bVertex) return list.Append({bPoint, na});
  }
  Float3 a0, a1, b0, b1;
  edge(a, ia, aAbove, a0, a1);
  edge(b, ib, !aAbove, b0, b1);
  if (!aFace && !bFace) {
    if (aAbove)
      list.Append({ClosestOnEdge(b0, b1, a0, a1), -nb});
    else
      list.Append({ClosestOnEdge(a0, a1, b0, b1), na});
  } else if (!aFace) {
    EdgeFaceContacts(a0, a1, b, nb, list, true);
  } else if (!bFace) {
    EdgeFaceContacts(b0, b1, a, na, list, false);
  } else {
    CoplanarFaceContacts(a, na, b, nb, list);
  }
}

bool BoxOverlapsSphere(const SweptSphere& sphere, const Cube& cube) {
  Float3 delta = cube.centre - sphere.centre;
  const float* d = &delta.x;
  const float* dir = &sphere.direction.x;
  float halfLength = sphere.length / 2;
  for (int k = 0; k < 3; ++k)
    if (std::fabs(d[k]) > std::fabs(dir[k]) * halfLength + cube.halfEdge + sphere.radius) return false;
  Float3 c = Cross(sphere.direction, delta);
  const float* cc = &c.x;
  for (int k = 0; k < 3; ++k) {
    float other = std::fabs(dir[(k + 1) % 3]) + std::fabs(dir[(k + 2) % 3]);
    if (std::fabs(cc[k]) > cube.halfEdge * other + sphere.radius) return false;
  }
  return true;
}

bool BoxCapsuleApart(const OBBNode& node, const NodeTransform& xf, const Float3& start, const Float3& vector,
                     float radius) {
  Float3 centre = start + vector * 0.5f;
  Float3 delta = centre - xf.centre;
  float h[3] = {xf.Half(node, 0), xf.Half(node, 1), xf.Half(node, 2)};
  auto separates = [&](const Float3& axis) {
    float len2 = LengthSquared(axis);
    if (len2 < 1e-12f) return false;
    float r = std::fabs(Dot(axis, vector)) * 0.5f + radius * std::sqrt(len2);
    for (int i = 0; i < 3; ++i) r += h[i] * std::fabs(Dot(axis, xf.axis[i]));
    return std::fabs(Dot(axis, delta)) > r;
  };
  for (const Float3& a : xf.axis)
    if (separates(a)) return true;
  if (separates(vector)) return true;
  for (const Float3& a : xf.axis)
    if (separates(Cross(vector, a))) return true;
  return false;
}

float PointBoxSqrDistance(const Float3& point, const OBBNode& node, const NodeTransform& xf) {
  Float3 d = point - xf.centre;
  float sum = 0;
  for (int i = 0; i < 3; ++i) {
    float excess = std::fabs(Dot(d, xf.axis[i])) - xf.Half(node, i);
    if (excess > 0) sum += excess * excess;
  }
  return sum;
}

Rotation3 RelativeRotation(const Float3 (&axesA)[3], const Float3 (&axesB)[3]) {
  Rotation3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = Dot(axesA[i], axesB[j]);
  return r;
}

Rotation3 AbsRotation(const Rotation3& r) {
  Rotation3 a;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a.m[i][j] = std::fabs(r.m[i][j]) + kDegenerate;
  return a;
}

void BoxAxisTerms(const BoxFrame& a, const BoxFrame& b, const Rotation3& r, const Rotation3& absR, int k,
                  float& distance, float& radii) {
  Float3 T = b.centre - a.centre;
  float t[3] = {Dot(T, a.axis[0]), Dot(T, a.axis[1]), Dot(T, a.axis[2])};
  const float* ha = a.half;
  const float* hb = b.half;
  if (k < 3) {
    distance = t[k];
    radii = ha[k] + hb[0] * absR.m[k][0] + hb[1] * absR.m[k][1] + hb[2] * absR.m[k][2];
  } else if (k < 6) {
    int j = k - 3;
    distance = t[0] * r.m[0][j] + t[1] * r.m[1][j] + t[2] * r.m[2][j];
    radii = ha[0] * absR.m[0][j] + ha[1] * absR.m[1][j] + ha[2] * absR.m[2][j] + hb[j];
  } else {
    int i = (k - 6) / 3, j = (k - 6) % 3;
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
    distance = t[i2] * r.m[i1][j] - t[i1] * r.m[i2][j];
    radii = ha[i1] * absR.m[i2][j] + ha[i2] * absR.m[i1][j] + hb[j1] * absR.m[i][j2] + hb[j2] * absR.m[i][j1];
  }
}

float BoxBoxDistanceBound(const OBBNode& a, const OBBNode& b, const NodeTransform& xa, const NodeTransform& xb) {
  BoxFrame fa{xa.axis, xa.centre, {xa.Half(a, 0), xa.Half(a, 1), xa.Half(a, 2)}};
  BoxFrame fb{xb.axis, xb.centre, {xb.Half(b, 0), xb.Half(b, 1), xb.Half(b, 2)}};
  Rotation3 r = RelativeRotation(xa.axis, xb.axis), absR = AbsRotation(r);
  float largest = -kNoDistance;
  for (int k = 0; k < 15; ++k) {
    float d, radii;
    BoxAxisTerms(fa, fb, r, absR, k, d, radii);
    largest = std::max(largest, std::fabs(d) - radii);
  }
  return largest > 0 ? largest * largest : 0;
}
