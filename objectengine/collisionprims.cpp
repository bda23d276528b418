/*
 * Answers geometric questions about points, segments, triangles and boxes: how near they come,
 * where they touch and when moving triangles first meet. The float functions on segments and
 * triangles compute in double, often with one vertex shifted to the origin, and round the answer
 * back. For moving triangles, AxisSpans or AxisEntryTime is called once per axis and gathers in a
 * SweptAxisState the times at which that axis keeps them apart. FirstMeeting then reads the time
 * and side of contact from those gaps, and SweptContacts turns the side into contact points.
 */
#include "objectengine/collisionprims.h"

#include <algorithm>
#include <cmath>

#include "objectengine/doubleprims.h"

namespace {

// Sine of the angle between a segment and a plane, up to which SegmentFaceContactD treats the
// segment as lying along the plane.
constexpr float kParallelPlane = 1e-7f;
// Added to the box tests' absolute rotation terms: nearly parallel edges
// must not separate boxes by rounding.
constexpr float kRotationTerm = 1e-6f;
// Cosine between two face normals above which FaceFaceContacts takes the faces as coplanar, about
// 0.08 degrees. It is a cosine only while both normals have unit length.
constexpr double kParallelFaces = 0.999999;
// Lines closer to parallel than this (squared sine of their angle) have no
// single pair of closest points worth reporting.
constexpr double kParallelLines = 1e-6;
// A segment this much shorter than the other (squared) is a point beside it.
constexpr double kDegenerateRatio = 1e-12;
// Rounding allowance of inside tests, relative to the triangle's size.
constexpr double kInsideSlack = 1e-6;
// Rounding allowance of parameters that must lie within [0, 1].
constexpr double kParamSlack = 1e-9;

double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

Double3 D(const Float3& v) { return Double3(v); }

DoubleTriangle D(const Triangle& tri) { return {{D(tri.v[0]), D(tri.v[1]), D(tri.v[2])}}; }

// The same triangle with its first vertex at the origin.
DoubleTriangle Local(const Triangle& tri, Double3& origin) {
  // Shifting in double keeps the numbers in later products small, so a small triangle far from the
  // origin loses little precision.
  origin = D(tri.v[0]);
  return {{Double3{}, D(tri.v[1]) - origin, D(tri.v[2]) - origin}};
}

constexpr int kLineDegenerate = -2;

// Closest points of the two lines: kLineDegenerate when a segment is
// degenerate, -1 when
// the lines are parallel within the given squared sine, else 1 when both
// parameters lie within [0, 1] (give or take slack) and 0 otherwise.
int LineParams(const Double3& p0, const Double3& p1, const Double3& q0, const Double3& q1, double parallel,
               double slack, double& s, double& t) {
  Double3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
  double a = Dot(d1, d1), e = Dot(d2, d2);
  if (a == 0 || e == 0 || a <= kDegenerateRatio * e || e <= kDegenerateRatio * a) return kLineDegenerate;
  double b = Dot(d1, d2), c = Dot(d1, r), f = Dot(d2, r);
  // This equals a * e times the squared sine of the angle, so the parallel test does not depend on
  // the segments' lengths. With p from (0,0,0) to (2,0,0) and q from (1,-1,0) to (1,3,0): a = 4, e
  // = 16, b = 0, c = -2, f = 4, det = 64, giving s = 32 / 64 = 0.5 and t = 16 / 64 = 0.25, both at
  // (1,0,0).
  double det = a * e - b * b;
  if (det <= parallel * a * e) return -1;
  s = (b * f - c * e) / det;
  t = (a * f - b * c) / det;
  return (s >= -slack && s <= 1 + slack && t >= -slack && t <= 1 + slack) ? 1 : 0;
}

// Keeps the smaller of two candidates; a later one wins only when strictly smaller.
struct Best {
  double d = kNoDistance;
  double u = 0, s = 0, t = 0;
  void Offer(double dd, double uu, double ss, double tt) {
    // Negated so that a NaN distance is refused as well as a larger or equal one.
    if (!(dd < d)) return;
    d = dd;
    u = uu;
    s = ss;
    t = tt;
  }
};

// The segment against the triangle's boundary: its edges, and its end points
// against the triangle. Where the segment does not pass through the
// triangle, the closest points lie on one of these.
void SegmentTriangleBoundary(const Double3& p0, const Double3& p1, const DoubleTriangle& tri, Best& best) {
  double a = 0, b = 0, d;
  d = ExactSegmentSegment(p0, p1, tri.v[0], tri.v[1], a, b);
  best.Offer(d, a, b, 0);
  d = ExactSegmentSegment(p0, p1, tri.v[0], tri.v[2], a, b);
  best.Offer(d, a, 0, b);
  // A point b of the way from v1 to v2 has the triangle coordinates (1 - b, b): a quarter of the
  // way gives s = 0.75 and t = 0.25.
  d = ExactSegmentSegment(p0, p1, tri.v[1], tri.v[2], a, b);
  best.Offer(d, a, 1 - b, b);
  Double3 c;
  d = PointTriangleSqrDistance(p0, tri, c, a, b);
  best.Offer(d, 0, a, b);
  d = PointTriangleSqrDistance(p1, tri, c, a, b);
  best.Offer(d, 1, a, b);
}

// Checks that p lies on the inner side of each edge. Cross(n, edge) points inward only when n
// agrees with the winding of the vertices, so a reversed normal would turn the test round. Height
// above the plane drops out when n is perpendicular to the edges: the caller must know that p is
// in the plane. The slack carries the lengths of n and of the edge because the product does too,
// which makes it a plain distance.
bool InsideD(const Double3& p, const DoubleTriangle& tri, const Double3& n) {
  double slack = kInsideSlack * tri.Size() * Length(n);
  for (int i = 0; i < 3; ++i) {
    const Double3& a = tri.v[i];
    Double3 edge = tri.v[(i + 1) % 3] - a;
    if (Dot(Cross(n, edge), p - a) < -slack * Length(edge)) return false;
  }
  return true;
}

// Callers set flip when the normal is that of triangle B, so that contacts from both triangles
// share one sense: na as it is, nb reversed.
void AddContact(ContactList& list, const Double3& point, const Float3& normal, bool flip) {
  list.Append({point.ToFloat(), flip ? -normal : normal});
}

// The crossing point on p0-p1 of an edge with a coplanar edge q0-q1.
bool EdgeCrossing(const Double3& p0, const Double3& p1, const Double3& q0, const Double3& q1, Double3& point) {
  double s, t;
  // Parallel and degenerate edges give negative codes and fail here too. The gap between the lines
  // is not checked, so edges that are not in one plane would also yield a point; callers must pass
  // coplanar ones.
  if (LineParams(p0, p1, q0, q1, 1e-12, kParamSlack, s, t) != 1) return false;
  // The slack lets s fall a hair outside [0, 1]; clamping keeps the point on the edge.
  point = p0 + (p1 - p0) * Clamp01(s);
  return true;
}

// The closest point on the edge a0-a1 to the edge b0-b1.
Float3 ClosestOnEdge(const Float3& a0, const Float3& a1, const Float3& b0, const Float3& b1) {
  Double3 o = D(a0);
  double s, t;
  ExactSegmentSegment({}, D(a1) - o, D(b0) - o, D(b1) - o, s, t);
  return (o + (D(a1) - o) * s).ToFloat();
}

// An edge in the plane of a convex face meets it in one stretch, which two points describe. End
// points inside the face are taken first, then crossings with the face's sides until there are
// two. With p0 inside and p1 outside, the contacts are p0 and the crossing where the edge leaves.
bool EdgeFaceContactsD(const Double3& p0, const Double3& p1, const DoubleTriangle& face, const Float3& normal,
                       ContactList& list, bool flip) {
  Double3 n = D(normal);
  int added = 0;
  if (InsideD(p0, face, n)) AddContact(list, p0, normal, flip), ++added;
  if (InsideD(p1, face, n)) AddContact(list, p1, normal, flip), ++added;
  if (added == 2) return true;
  for (int i = 0; i < 3 && added < 2; ++i) {
    Double3 x;
    if (EdgeCrossing(p0, p1, face.v[i], face.v[(i + 1) % 3], x)) AddContact(list, x, normal, flip), ++added;
  }
  return added > 0;
}

// Offset is the plane's Dot(n, vertex) in the same coordinates as the points. With n = (0,0,1),
// offset 0 and a segment going from z = 3 to z = -1, denom is -4 and u = -3 / -4 = 0.75.
bool SegmentFaceContactD(const Double3& p0, const Double3& p1, const DoubleTriangle& face, const Float3& normal,
                         double offset, ContactList& list, bool flip) {
  Double3 n = D(normal), d = p1 - p0;
  double denom = Dot(n, d);
  // Scaled by both lengths to make it a test of the angle. A segment of zero length takes this
  // branch too, so the division below has a nonzero denom. The branch ignores the offset, which is
  // why FaceFaceContacts passes only edges whose ends lie on different sides.
  if (std::fabs(denom) <= kParallelPlane * Length(n) * Length(d))
    return EdgeFaceContactsD(p0, p1, face, normal, list, flip);
  double u = (offset - Dot(n, p0)) / denom;
  if (!(u >= 0 && u <= 1)) return false;
  Double3 x = p0 + d * u;
  if (!InsideD(x, face, n)) return false;
  AddContact(list, x, normal, flip);
  return true;
}

}  // namespace

// Unlike LineParams this answers for parallel segments and for segments shrunk to a point, and
// keeps both parameters within [0, 1]. It clamps s, derives the best t for it, and if t must be
// clamped derives s again for that end.
double ExactSegmentSegment(const Double3& p0, const Double3& p1, const Double3& q0, const Double3& q1, double& s,
                           double& t) {
  Double3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
  double a = Dot(d1, d1), e = Dot(d2, d2), f = Dot(d2, r);
  if (a == 0 && e == 0) {
    s = t = 0;
  } else if (a == 0) {
    s = 0;
    t = Clamp01(f / e);
  } else {
    double c = Dot(d1, r);
    if (e == 0) {
      t = 0;
      s = Clamp01(-c / a);
    } else {
      double b = Dot(d1, d2), denom = a * e - b * b;
      // Parallel segments start from s = 0 and are put right by the clamping of t. For p from
      // (0,0,0) to (1,0,0) and q from (2,1,0) to (3,1,0), t comes out as -2 and becomes 0, then s
      // = Clamp01(2) = 1: the squared distance is 2, from (1,0,0) to (2,1,0).
      s = denom > 0 ? Clamp01((b * f - c * e) / denom) : 0;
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

// Weights s and t such that v0 + e0 * s + e1 * t is the foot of the point on the plane; the
// point's height drops out because each cross product is measured along n. They are not limited to
// the triangle. A triangle without area returns false and leaves s and t as they were.
bool PlaneCoordinates(const Double3& point, const DoubleTriangle& tri, double& s, double& t) {
  Double3 e0 = tri.v[1] - tri.v[0], e1 = tri.v[2] - tri.v[0], w = point - tri.v[0];
  Double3 n = Cross(e0, e1);
  double nn = Dot(n, n);
  if (!(nn > 0)) return false;
  s = Dot(Cross(w, e1), n) / nn;
  t = Dot(Cross(e0, w), n) / nn;
  return true;
}

double PointTriangleSqrDistance(const Double3& point, const DoubleTriangle& tri, Double3& closest, double& s,
                                double& t) {
  Double3 e0 = tri.v[1] - tri.v[0], e1 = tri.v[2] - tri.v[0], w = point - tri.v[0];
  Double3 n = Cross(e0, e1);
  double nn = Dot(n, n);
  if (nn > 0) {
    // The foot of the perpendicular, by signed areas: well conditioned
    // even for slivers.
    double ss = Dot(Cross(w, e1), n) / nn, tt = Dot(Cross(e0, w), n) / nn;
    if (ss >= 0 && tt >= 0 && ss + tt <= 1) {
      s = ss;
      t = tt;
      closest = tri.v[0] + e0 * ss + e1 * tt;
      // As n is not normalised, h is the height times the length of n, and dividing h * h by nn
      // needs no square root. For n of length 2 and a point 3 above the plane, h = 6 and 36 / 4 =
      // 9.
      double h = Dot(n, w);
      return h * h / nn;
    }
  }
  // The foot lies outside (or there is no plane): the nearest edge.
  Best best;
  // An edge of zero length has dot = 0 and takes u = 0 before any division, so a triangle
  // collapsed to a line or a point still gets an answer.
  auto edge = [&](const Double3& a, const Double3& b, double& u) {
    Double3 ab = b - a;
    double len2 = Dot(ab, ab), dot = Dot(point - a, ab);
    u = dot <= 0 ? 0 : (dot >= len2 ? 1 : dot / len2);
    return LengthSquared(point - (a + ab * u));
  };
  double u = 0, dd;
  dd = edge(tri.v[0], tri.v[1], u);
  best.Offer(dd, 0, u, 0);
  dd = edge(tri.v[0], tri.v[2], u);
  best.Offer(dd, 0, 0, u);
  dd = edge(tri.v[1], tri.v[2], u);
  best.Offer(dd, 0, 1 - u, u);
  s = best.s;
  t = best.t;
  closest = tri.v[0] + e0 * s + e1 * t;
  return best.d;
}

bool SegmentCrossesTriangle(const Double3& p0, const Double3& p1, const DoubleTriangle& tri, double& u, double& s,
                            double& t) {
  Double3 n = Cross(tri.v[1] - tri.v[0], tri.v[2] - tri.v[0]);
  double d0 = Dot(n, p0 - tri.v[0]), d1 = Dot(n, p1 - tri.v[0]);
  // A distance of exactly 0 counts as the positive side. A segment lying in the plane, or touching
  // it from the positive side, is therefore no crossing here, and SegmentTriangleSqrDistance finds
  // its distance through the boundary. Past this line one value is negative and the other is not,
  // so d0 - d1 cannot be 0: 3 and -1 give u = 3 / 4.
  if ((d0 < 0) == (d1 < 0)) return false;
  u = d0 / (d0 - d1);
  double ss, tt;
  if (!PlaneCoordinates(p0 + (p1 - p0) * u, tri, ss, tt)) return false;
  if (ss < -kParamSlack || tt < -kParamSlack || ss + tt > 1 + kParamSlack) return false;
  s = Clamp01(ss);
  t = Clamp01(tt);
  // Rounding may leave the point just beyond the edge v1-v2, and both weights give up half of the
  // excess. With s = 0.6 and t = 0.4000000004 each loses 0.0000000002, and the sum is 1 again.
  if (s + t > 1) {
    double excess = (s + t - 1) / 2;
    s -= excess;
    t -= excess;
  }
  return true;
}

double SegmentTriangleSqrDistance(const Double3& p0, const Double3& p1, const DoubleTriangle& tri, double& u, double& s,
                                  double& t) {
  // Through the triangle: the distance is 0, decided by signs and the
  // crossing's coordinates rather than by a distance below some threshold.
  if (SegmentCrossesTriangle(p0, p1, tri, u, s, t)) return 0;
  Best best;
  SegmentTriangleBoundary(p0, p1, tri, best);
  u = best.u;
  s = best.s;
  t = best.t;
  return best.d;
}

// Tests the three edges of each triangle against the other triangle. That is enough: if the
// triangles are apart, some closest pair has a point on an edge, and if they intersect, an edge of
// one meets the other. On equal distances the earlier edge is kept, A's before B's.
double TriangleTriangleSqrDistance(const DoubleTriangle& a, const DoubleTriangle& b, double params[4]) {
  static constexpr int kEdges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  double best = kNoDistance;
  for (int side = 0; side < 2; ++side) {
    const DoubleTriangle& edgeTri = side == 0 ? a : b;
    const DoubleTriangle& faceTri = side == 0 ? b : a;
    for (const auto& e : kEdges) {
      double u, s, t;
      double d = SegmentTriangleSqrDistance(edgeTri.v[e[0]], edgeTri.v[e[1]], faceTri, u, s, t);
      if (!(d < best)) continue;
      best = d;
      // Edge (P,Q): s = u; (P,R): t = u; (Q,R): s = 1 - u, t = u.
      double es = e[0] == 0 ? (e[1] == 1 ? u : 0) : 1 - u;
      double et = e[1] == 2 ? u : 0;
      // Whichever triangle gave the edge, params[0] and params[1] belong to a, params[2] and
      // params[3] to b.
      double* edgeParams = params + (side == 0 ? 0 : 2);
      double* faceParams = params + (side == 0 ? 2 : 0);
      edgeParams[0] = es;
      edgeParams[1] = et;
      faceParams[0] = s;
      faceParams[1] = t;
    }
  }
  return best;
}

// Returns the codes of LineParams, except that a degenerate segment gives 0 as well. In that case
// and for parallel lines (-1), s and t are not written. When they are written they belong to the
// endless lines and may lie outside [0, 1], which a return of 0 then tells.
int ClosestSegmentParams(const Float3& p0, const Float3& p1, const Float3& q0, const Float3& q1, float& s, float& t) {
  Double3 o = D(p0);
  double ss, tt;
  int r = LineParams({}, D(p1) - o, D(q0) - o, D(q1) - o, kParallelLines, 0, ss, tt);
  if (r == kLineDegenerate) return 0;
  if (r >= 0) {
    s = float(ss);
    t = float(tt);
  }
  return r;
}

float SegmentSegmentSqrDistance(const Float3& p0, const Float3& p1, const Float3& q0, const Float3& q1, float& s,
                                float& t) {
  Double3 o = D(p0);
  double ss, tt;
  // Serves only to refuse degenerate and parallel pairs, which return kNoDistance with s and t
  // unwritten. Its parameters are unclamped and are replaced by those of the exact routine below.
  if (LineParams({}, D(p1) - o, D(q0) - o, D(q1) - o, kParallelLines, 0, ss, tt) < 0) return kNoDistance;
  double d = ExactSegmentSegment({}, D(p1) - o, D(q0) - o, D(q1) - o, ss, tt);
  s = float(ss);
  t = float(tt);
  return float(d);
}

// Projects the point on the segment and clamps to its ends; a segment of zero length gives u = 0.
// For the point (1,2,0) and a segment from (0,0,0) to (4,0,0), dot = 4, len2 = 16, u = 0.25 and
// the result is 4.
float PointSegmentSqrDistance(const Float3& point, const Float3& a, const Float3& b, float& t) {
  Double3 d = D(b) - D(a), w = D(point) - D(a);
  double dot = Dot(w, d), len2 = Dot(d, d), u;
  if (dot <= 0)
    u = 0;
  else if (dot >= len2)
    u = 1;
  else
    u = dot / len2;
  t = float(u);
  return float(LengthSquared(w - d * u));
}

float PointTriangleSqrDistance(const Float3& point, const Triangle& tri, Float3& closest, float& s, float& t) {
  Double3 o;
  DoubleTriangle local = Local(tri, o);
  Double3 c;
  double ss, tt;
  double d = PointTriangleSqrDistance(D(point) - o, local, c, ss, tt);
  closest = (c + o).ToFloat();
  s = float(ss);
  t = float(tt);
  return float(d);
}

float SegmentTriangleSqrDistance(const Float3& p0, const Float3& p1, const Triangle& tri, float& u, float& s,
                                 float& t) {
  Double3 o;
  DoubleTriangle local = Local(tri, o);
  double uu, ss, tt;
  double d = SegmentTriangleSqrDistance(D(p0) - o, D(p1) - o, local, uu, ss, tt);
  u = float(uu);
  s = float(ss);
  t = float(tt);
  return float(d);
}

float TriangleTriangleSqrDistance(const Triangle& a, const Triangle& b, TrianglePairParams& params) {
  Double3 o;
  DoubleTriangle la = Local(a, o);
  // Shifted by A's first vertex, not by its own, since both triangles must share one frame for
  // their distance to mean anything.
  DoubleTriangle lb{{D(b.v[0]) - o, D(b.v[1]) - o, D(b.v[2]) - o}};
  double p[4] = {0, 0, 0, 0};
  double d = TriangleTriangleSqrDistance(la, lb, p);
  params = {float(p[0]), float(p[1]), float(p[2]), float(p[3])};
  return float(d);
}

bool PointInTriangle(const Float3& point, const Triangle& tri, const Float3& normal) {
  Double3 o;
  DoubleTriangle local = Local(tri, o);
  return InsideD(D(point) - o, local, D(normal));
}

// Nothing is shifted to a local origin here because offset is measured in the caller's
// coordinates. Only an exactly parallel segment is refused, where SegmentFaceContactD would turn
// to edge contacts. The point is written on success alone.
bool SegmentTriangleCrossing(const Float3& p0, const Float3& p1, const Triangle& tri, const Float3& normal,
                             float offset, Float3& point) {
  Double3 n = D(normal), a = D(p0), d = D(p1) - a;
  double denom = Dot(n, d);
  if (denom == 0) return false;
  double u = (double(offset) - Dot(n, a)) / denom;
  if (!(u >= 0 && u <= 1)) return false;
  Double3 x = a + d * u;
  if (!InsideD(x, D(tri), n)) return false;
  point = x.ToFloat();
  return true;
}

bool SegmentFaceContact(const Float3& p0, const Float3& p1, const Triangle& face, const Float3& normal, float offset,
                        ContactList& list, bool flip) {
  return SegmentFaceContactD(D(p0), D(p1), D(face), normal, offset, list, flip);
}

bool EdgeFaceContacts(const Float3& p0, const Float3& p1, const Triangle& face, const Float3& normal, ContactList& list,
                      bool flip) {
  return EdgeFaceContactsD(D(p0), D(p1), D(face), normal, list, flip);
}

// Outlines the overlap of two faces in one plane: corners of each inside the other, then crossings
// of their edges. When all three corners of one triangle are inside the other, those corners are
// the outline and the rest is skipped. Two triangles laid as a six-pointed star have no corner
// inside and give six crossings. That the planes coincide is taken for granted.
bool CoplanarFaceContacts(const Triangle& a, const Float3& na, const Triangle& b, const Float3& nb, ContactList& list) {
  DoubleTriangle da = D(a), db = D(b);
  Double3 dna = D(na), dnb = D(nb);
  bool any = false;
  int inside = 0;
  for (const Double3& v : da.v)
    if (InsideD(v, db, dnb)) AddContact(list, v, nb, true), any = true, ++inside;
  if (inside == 3) return true;
  inside = 0;
  for (const Double3& v : db.v)
    if (InsideD(v, da, dna)) AddContact(list, v, na, false), any = true, ++inside;
  if (inside == 3) return true;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      Double3 x;
      if (EdgeCrossing(da.v[i], da.v[(i + 1) % 3], db.v[j], db.v[(j + 1) % 3], x))
        AddContact(list, x, nb, true), any = true;
    }
  return any;
}

bool FaceFaceContacts(const Triangle& a, const Float3& na, const Triangle& b, const Float3& nb, ContactList& list) {
  if (std::fabs(Dot(D(na), D(nb))) > kParallelFaces) return CoplanarFaceContacts(a, na, b, nb, list);
  DoubleTriangle da = D(a), db = D(b);
  Double3 dna = D(na), dnb = D(nb);
  bool any = false;
  double offB = Dot(dnb, db.v[0]), offA = Dot(dna, da.v[0]);
  for (int i = 0; i < 3; ++i) {
    const Double3 &p0 = da.v[i], &p1 = da.v[(i + 1) % 3];
    // Only edges with ends on different sides of the plane go on, with 0 counted as the positive
    // side. The |= below evaluates its right side each time, so a contact already found does not
    // keep later edges from adding theirs.
    if ((Dot(dnb, p0) - offB < 0) != (Dot(dnb, p1) - offB < 0))
      any |= SegmentFaceContactD(p0, p1, db, nb, offB, list, true);
  }
  for (int i = 0; i < 3; ++i) {
    const Double3 &p0 = db.v[i], &p1 = db.v[(i + 1) % 3];
    if ((Dot(dna, p0) - offA < 0) != (Dot(dna, p1) - offA < 0))
      any |= SegmentFaceContactD(p0, p1, da, na, offA, list, false);
  }
  return any;
}

// Sorts the three projections upwards with idx naming their vertices, then tells what stands at
// each end. For 0, 5, 5 and tolerance 0.1, the bottom gap of 5 sets kBottomVertex, while the top
// gap of 0 sets nothing, so the top is an edge. With neither bit set the triangle is flat across
// the axis, which SweptContacts treats as a face.
ProjectionInterval ClassifyProjection(double a, double b, double c, double tolerance) {
  ProjectionInterval r;
  double v[3] = {a, b, c};
  int* idx = r.idx;
  if (v[idx[1]] < v[idx[0]]) std::swap(idx[0], idx[1]);
  if (v[idx[2]] < v[idx[1]]) std::swap(idx[1], idx[2]);
  if (v[idx[1]] < v[idx[0]]) std::swap(idx[0], idx[1]);
  for (int i = 0; i < 3; ++i) r.value[i] = v[idx[i]];
  r.feature = 0;
  if (r.value[2] - r.value[1] >= tolerance) r.feature |= ProjectionInterval::kTopVertex;
  if (r.value[1] - r.value[0] >= tolerance) r.feature |= ProjectionInterval::kBottomVertex;
  return r;
}

namespace {

// The open span of time during which every vertex of `upper` lies strictly
// above every vertex of `lower` (by more than the slack): each pair of
// vertices gives a half-line of time, and the span is their intersection.
// Empty when lo >= hi.
void AboveSpan(const double pu[3], const double mu[3], const double pl[3], const double ml[3], double slack,
               double from, double& lo, double& hi) {
  lo = -HUGE_VAL;
  hi = HUGE_VAL;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // The gap at time t is gap + speed * t. A gap of -2 closing at speed 4 opens the span at
      // 0.5, and a gap of 2 shrinking at speed -4 ends it at 0.5. With no relative speed a gap
      // that is not positive stays so, and lo = HUGE_VAL empties the span.
      double gap = pu[i] - pl[j] - slack;
      double speed = mu[i] - ml[j];  // rate of change of the gap
      // The bound -gap / speed, divided out only where it narrows the span.
      if (speed > 0) {
        if (-gap > lo * speed) lo = -gap / speed;
      } else if (speed < 0) {
        if (gap < hi * -speed) hi = gap / -speed;
      } else if (!(gap > 0)) {
        lo = HUGE_VAL;
      }
      // Nothing of it within the rest of the step: done.
      if (lo >= hi || lo >= 1 || hi <= from) return;
    }
}

// The same when each triangle's vertices share one displacement: only the
// nearest two vertices matter.
void RigidAboveSpan(double upperMin, double mu, double lowerMax, double ml, double slack, double& lo, double& hi) {
  lo = -HUGE_VAL;
  hi = HUGE_VAL;
  double gap = upperMin - lowerMax - slack, speed = mu - ml;
  if (speed > 0)
    lo = -gap / speed;
  else if (speed < 0)
    hi = -gap / speed;
  else if (!(gap > 0))
    lo = HUGE_VAL;
}

}  // namespace

// Adds to the state the times at which this axis separates the triangles: spans[0] while A is
// above B, spans[1] while B is above A. False means they are apart for the rest of the step, so no
// other axis is needed. With rigid set only ma[0] and mb[0] are read, so each triangle's three
// moves must then be equal.
bool AxisSpans(const double pa[3], const double pb[3], const double ma[3], const double mb[3], bool rigid, double slack,
               SweptAxisState& state) {
  int axis = state.axes;
  double spans[2][2];
  if (rigid) {
    double minA = std::min({pa[0], pa[1], pa[2]}), maxA = std::max({pa[0], pa[1], pa[2]});
    double minB = std::min({pb[0], pb[1], pb[2]}), maxB = std::max({pb[0], pb[1], pb[2]});
    RigidAboveSpan(minA, ma[0], maxB, mb[0], slack, spans[0][0], spans[0][1]);
    RigidAboveSpan(minB, mb[0], maxA, ma[0], slack, spans[1][0], spans[1][1]);
  } else {
    // Where each triangle's projection sweeps over the rest of the step: two
    // sweeps apart keep the triangles apart, the common case, cheaply told.
    double from = state.from;
    double loA = HUGE_VAL, hiA = -HUGE_VAL, loB = HUGE_VAL, hiB = -HUGE_VAL;
    for (int i = 0; i < 3; ++i) {
      // Vertices move linearly, so their extremes over the rest of the step are found at its two
      // ends, state.from and 1.
      double a0 = pa[i] + from * ma[i], a1 = pa[i] + ma[i], b0 = pb[i] + from * mb[i], b1 = pb[i] + mb[i];
      loA = std::min({loA, a0, a1});
      hiA = std::max({hiA, a0, a1});
      loB = std::min({loB, b0, b1});
      hiB = std::max({hiB, b0, b1});
    }
    if (loA > hiB + slack || loB > hiA + slack) return false;
    AboveSpan(pa, ma, pb, mb, slack, state.from, spans[0][0], spans[0][1]);
    AboveSpan(pb, mb, pa, ma, slack, state.from, spans[1][0], spans[1][1]);
  }
  ++state.axes;
  for (int k = 0; k < 2; ++k) {
    double lo = spans[k][0], hi = spans[k][1];
    if (!(lo < hi) || hi <= state.from || lo >= 1) continue;
    if (lo < state.from && hi > 1) return false;  // apart for the rest of the step
    // A gap beyond kMaxGaps is dropped. FirstMeeting may then answer with an earlier time, but not
    // with a later one.
    if (state.gapCount < SweptAxisState::kMaxGaps)
      state.gaps[state.gapCount++] = {lo, hi, axis, k == 0 ? SweptSide::kAAbove : SweptSide::kBAbove};
  }
  return true;
}

bool AxisEntryTime(const ProjectionInterval& a, const ProjectionInterval& b, const double moveA[3],
                   const double moveB[3], SweptAxisState& state) {
  double pa[3], pb[3];
  for (int i = 0; i < 3; ++i) {
    // Undoes the sorting of ClassifyProjection: the moves are indexed by vertex, so the positions
    // must be too.
    pa[a.idx[i]] = a.value[i];
    pb[b.idx[i]] = b.value[i];
  }
  bool rigid = moveA[0] == moveA[1] && moveA[1] == moveA[2] && moveB[0] == moveB[1] && moveB[1] == moveB[2];
  return AxisSpans(pa, pb, moveA, moveB, rigid, state.slack, state);
}

// Finds the first time from state.from on that lies inside no gap. With from = 0 and gaps (-1,
// 0.3) and (0.2, 0.6), t moves to 0.3 and then to 0.6. Gaps are open, so the bare instant between
// one ending at 0.6 and another starting there counts as a meeting, and so does t = 1.
bool FirstMeeting(SweptAxisState& state) {
  double t = state.from;
  // Each gap can push the time past its end at most once.
  for (int pass = 0; pass <= state.gapCount; ++pass) {
    bool moved = false;
    for (int i = 0; i < state.gapCount; ++i) {
      const SweptAxisState::Gap& g = state.gaps[i];
      if (g.lo < t && t < g.hi) {
        t = g.hi;
        moved = true;
      }
    }
    if (!moved || t > 1) break;
  }
  if (t > 1) return false;
  state.t = t;
  state.side = SweptSide::kOverlapping;
  state.keptAxis = -1;
  for (int i = 0; i < state.gapCount; ++i) {
    const SweptAxisState::Gap& g = state.gaps[i];
    // Exact equality is sound because t was copied from some g.hi. If several gaps end together,
    // the axis tested last wins. If t did not move, no gap ends there and the side stays
    // kOverlapping.
    if (g.hi == t && g.lo < t && g.axis >= state.keptAxis) {
      state.keptAxis = g.axis;
      state.side = g.side;
    }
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
  // When both triangles meet with a vertex, the lower one's is used: B's if A is above, otherwise
  // A's. A vertex takes the normal of the other triangle.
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
  // Two edges give a single point, on the lower triangle's edge and with the lower triangle's
  // normal.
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

// Separating axis test of an upright cube against a segment thickened by the radius, first on the
// cube's axes, then on their cross products with the direction. For a unit direction those
// products are at most 1 long, so adding the radius unscaled can only keep more. True may
// therefore be a near miss.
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

bool BoxCapsuleApart(const OBBNode& /*node*/, const NodeTransform& xf, const Float3& start, const Float3& vector,
                     float radius) {
  Float3 centre = start + vector * 0.5f;
  Float3 delta = centre - xf.centre;
  const float* h = xf.half;
  // The axis need not have unit length, as both sides of the comparison scale with it; that is why
  // the radius is multiplied by the length. A zero axis, from a zero vector or one parallel to a
  // box axis, separates nothing.
  auto separates = [&](const Float3& axis) {
    float len2 = LengthSquared(axis);
    if (!(len2 > 0)) return false;
    float r = std::fabs(Dot(axis, vector)) * 0.5f + (radius + xf.slack) * std::sqrt(len2);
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

// Sums the squares of what sticks out beyond the box on each axis, so a point inside gives 0. With
// half extents of 1, no slack and offsets of 3, 0.5 and 2, the result is 4 + 0 + 1 = 5. Taking off
// the slack makes the box larger and the distance smaller.
float PointBoxSqrDistance(const Float3& point, const OBBNode& /*node*/, const NodeTransform& xf) {
  Float3 d = point - xf.centre;
  float sum = 0;
  for (int i = 0; i < 3; ++i) {
    float excess = std::fabs(Dot(d, xf.axis[i])) - xf.half[i] - xf.slack;
    if (excess > 0) sum += excess * excess;
  }
  return sum;
}

// Entry [i][j] is the cosine between A's axis i and B's axis j when the axes have unit length.
Rotation3 RelativeRotation(const Float3 (&axesA)[3], const Float3 (&axesB)[3]) {
  Rotation3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = Dot(axesA[i], axesB[j]);
  return r;
}

Rotation3 AbsRotation(const Rotation3& r) {
  Rotation3 a;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a.m[i][j] = std::fabs(r.m[i][j]) + kRotationTerm;
  return a;
}

float BoxBoxDistanceBound(const OBBNode& /*a*/, const OBBNode& /*b*/, const NodeTransform& xa,
                          const NodeTransform& xb) {
  BoxPairTerms p(xa, xb);
  float d[15];
  p.Distances(p.t, d);
  float largest = -kNoDistance;
  for (int k = 0; k < 15; ++k) largest = std::max(largest, std::fabs(d[k]) - p.radii[k]);
  largest -= xa.slack + xb.slack;
  // An overlap leaves a negative value, which squaring would turn into a distance, so it becomes
  // 0.
  return largest > 0 ? largest * largest : 0;
}
