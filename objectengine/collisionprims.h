#pragma once
// The small geometric routines under the collision tests and distance
// queries. They keep no state and allocate nothing beyond the growth of a
// contact list, so any thread may call them.
#include <cstdint>

#include "gk/gkvector.h"
#include "objectengine/contact.h"
#include "objectengine/nodetransform.h"

constexpr float kNoDistance = 1e30f;

struct Triangle {
  Float3 v[3];
};

// 1: closest points of the two lines lie within both segments; 0: one lies
// outside, or a segment is degenerate (s and t then unwritten); -1: parallel.
// Degenerate and parallel are judged relative to the segments' lengths.
int ClosestSegmentParams(const Float3& p0, const Float3& p1, const Float3& q0, const Float3& q1, float& s, float& t);
// The exact closest points of the two segments; 1e30 for parallel lines.
float SegmentSegmentSqrDistance(const Float3& p0, const Float3& p1, const Float3& q0, const Float3& q1, float& s,
                                float& t);
float PointSegmentSqrDistance(const Float3& point, const Float3& a, const Float3& b, float& t);
// The closest point is P + s (Q - P) + t (R - P) for the vertices P, Q, R.
float PointTriangleSqrDistance(const Float3& point, const Triangle& tri, Float3& closest, float& s, float& t);
float SegmentTriangleSqrDistance(const Float3& p0, const Float3& p1, const Triangle& tri, float& u, float& s, float& t);

struct TrianglePairParams {
  float sA = 0, tA = 0, sB = 0, tB = 0;
};
float TriangleTriangleSqrDistance(const Triangle& a, const Triangle& b, TrianglePairParams& params);
inline Float3 TrianglePoint(const Triangle& tri, float s, float t) {
  return tri.v[0] + (tri.v[1] - tri.v[0]) * s + (tri.v[2] - tri.v[0]) * t;
}

// Boundaries count as inside, within a rounding allowance relative to the
// triangle's size.
bool PointInTriangle(const Float3& point, const Triangle& tri, const Float3& normal);
bool SegmentTriangleCrossing(const Float3& p0, const Float3& p1, const Triangle& tri, const Float3& normal,
                             float offset, Float3& point);
// Contacts carry the normal, negated when flip is set.
bool SegmentFaceContact(const Float3& p0, const Float3& p1, const Triangle& face, const Float3& normal, float offset,
                        ContactList& list, bool flip);
bool EdgeFaceContacts(const Float3& p0, const Float3& p1, const Triangle& face, const Float3& normal, ContactList& list,
                      bool flip);
bool CoplanarFaceContacts(const Triangle& a, const Float3& na, const Triangle& b, const Float3& nb, ContactList& list);
bool FaceFaceContacts(const Triangle& a, const Float3& na, const Triangle& b, const Float3& nb, ContactList& list);

// A triangle's vertices projected on one axis.
struct ProjectionInterval {
  enum : int { kTopVertex = 1, kBottomVertex = 2 };
  int feature = 0;         // kTopVertex / kBottomVertex bits; 0: all three equal (the face)
  int idx[3] = {0, 1, 2};  // smallest, middle, largest
  double value[3] = {0, 0, 0};
};
// Values closer than the tolerance count as equal. The swept test passes a
// tolerance relative to the triangle's size; 0.001 suits unit-sized ones.
ProjectionInterval ClassifyProjection(double a, double b, double c, double tolerance = 0.001);

enum class SweptSide { kOverlapping, kAAbove, kBAbove };

// The swept triangle test, axis by axis. Every vertex moves on a straight
// line over the step, so on a fixed axis each projection is linear in time
// and the spans during which one triangle lies wholly above the other are
// open intervals of time. The triangles can only touch when no axis
// separates them.
struct SweptAxisState {
  static constexpr int kMaxGaps = 40;
  struct Gap {
    double lo, hi;  // open: separated strictly between the two
    int axis;
    SweptSide side;
  };
  double from = 0;   // the search starts at this time
  double slack = 0;  // gaps narrower than this count as touching (rounding)
  double t = 0;      // the first meeting found by FirstMeeting
  SweptSide side = SweptSide::kOverlapping;
  int keptAxis = -1;  // the axis whose gap closed last at t; -1 when none did
  int axes = 0;       // axes given so far
  int gapCount = 0;
  Gap gaps[kMaxGaps];
};
// One axis, with the start projections and the vertices' displacements
// projected on it: notes when, from state.from to 1, A lies above B and B
// above A. False when one of those spans covers the whole rest of the step,
// so that the triangles never meet.
bool AxisEntryTime(const ProjectionInterval& a, const ProjectionInterval& b, const double moveA[3],
                   const double moveB[3], SweptAxisState& state);
// The same from the three vertices' projections and their displacements
// projected, in vertex order; `rigid` when each triangle's vertices share
// one displacement. Gaps narrower than the slack count as touching.
bool AxisSpans(const double pa[3], const double pb[3], const double ma[3], const double mb[3], bool rigid, double slack,
               SweptAxisState& state);
// The first time from state.from on at which no axis given separates the
// triangles, with the axis that closed last (of equal times the later axis)
// and its side; overlapping when nothing closed at that time. False when
// there is none within the step.
bool FirstMeeting(SweptAxisState& state);
void SweptContacts(const Triangle& a, const Float3& na, const ProjectionInterval& ia, const Triangle& b,
                   const Float3& nb, const ProjectionInterval& ib, SweptSide side, ContactList& list);

// A segment of a given length and unit direction centred on a point, swept by
// a radius, against an axis-aligned cube.
struct SweptSphere {
  Float3 centre;
  Float3 direction;
  float length = 0;
  float radius = 0;
};
struct Cube {
  Float3 centre;
  float halfEdge = 0;
};
bool BoxOverlapsSphere(const SweptSphere& sphere, const Cube& cube);

bool BoxCapsuleApart(const OBBNode& node, const NodeTransform& xf, const Float3& start, const Float3& vector,
                     float radius);
float PointBoxSqrDistance(const Float3& point, const OBBNode& node, const NodeTransform& xf);
float BoxBoxDistanceBound(const OBBNode& a, const OBBNode& b, const NodeTransform& xa, const NodeTransform& xb);

struct Rotation3 {
  float m[3][3];
};
// B's axes expressed in A's: m[i][j] = A axis i · B axis j.
Rotation3 RelativeRotation(const Float3 (&axesA)[3], const Float3 (&axesB)[3]);

Rotation3 AbsRotation(const Rotation3& r);  // with 1e-6 added to each term

// The 15 separating axes of two placed boxes: 0-2 A's axes, 3-5 B's, then
// A's axis i × B's axis j at 6 + 3i + j. What the axes share is worked out
// once: the relative rotation and the sum of the two boxes' projected radii
// on each axis.
struct BoxPairTerms {
  Rotation3 r, absR;
  float t[3];  // B's centre from A's, in A's axes
  float radii[15];

  BoxPairTerms(const NodeTransform& a, const NodeTransform& b) {
    r = RelativeRotation(a.axis, b.axis);
    absR = AbsRotation(r);
    Float3 d = b.centre - a.centre;
    for (int i = 0; i < 3; ++i) t[i] = Dot(d, a.axis[i]);
    const float* ha = a.half;
    const float* hb = b.half;
    for (int i = 0; i < 3; ++i) {
      radii[i] = ha[i] + hb[0] * absR.m[i][0] + hb[1] * absR.m[i][1] + hb[2] * absR.m[i][2];
      radii[3 + i] = ha[0] * absR.m[0][i] + ha[1] * absR.m[1][i] + ha[2] * absR.m[2][i] + hb[i];
    }
    for (int i = 0; i < 3; ++i) {
      int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
      for (int j = 0; j < 3; ++j) {
        int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
        radii[6 + 3 * i + j] =
            ha[i1] * absR.m[i2][j] + ha[i2] * absR.m[i1][j] + hb[j1] * absR.m[i][j2] + hb[j2] * absR.m[i][j1];
      }
    }
  }

  // The centre distances along the 15 axes for a centre offset given in A's axes.
  void Distances(const float (&offset)[3], float (&d)[15]) const {
    for (int i = 0; i < 3; ++i) {
      d[i] = offset[i];
      d[3 + i] = offset[0] * r.m[0][i] + offset[1] * r.m[1][i] + offset[2] * r.m[2][i];
    }
    for (int i = 0; i < 3; ++i) {
      int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
      for (int j = 0; j < 3; ++j) d[6 + 3 * i + j] = offset[i2] * r.m[i1][j] - offset[i1] * r.m[i2][j];
    }
  }
};
