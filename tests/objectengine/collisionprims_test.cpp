/*
 * Checks the collision primitives from the bottom up: closest points between segments and
 * triangles, then inside tests and contacts, then the timing of swept axes, then box tests.
 * Hand-worked cases pin exact values and return codes, while random cases are held against an
 * independent reference, either a dense sampling of the triangle or the long double code in
 * exactref. The random generators start from fixed seeds that the failure messages print together
 * with the case number, so a failing case can be found again. The tests share no state beyond
 * constants, and a contact list reused within a test is cleared between checks.
 */
#include "objectengine/collisionprims.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/objectengine/exactref.h"

namespace {

constexpr float kTol = 1e-4f;

// Compares each coordinate on its own, so a failure names the one that is off. It is reported at
// these lines rather than at the caller's.
void ExpectNear(const Float3& a, const Float3& b, float tol = kTol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Braced initialisers are evaluated left to right, so the draws go to x, y and z in that order and
// a seed gives the same points on each run with the same standard library.
Float3 RandomPoint(std::mt19937& rng, float range) {
  std::uniform_real_distribution<float> d(-range, range);
  return {d(rng), d(rng), d(rng)};
}

// The minimum over a dense sampling of the triangle: a bound the exact
// answer must meet within the sampling's error.
float SampledPointTriangle(const Float3& p, const Triangle& tri) {
  const int n = 120;
  float best = 1e30f;
  // Keeping i + j within n keeps s + t within 1, so each sample lies on the triangle. With n = 120
  // that makes 121 * 122 / 2 = 7381 points.
  for (int i = 0; i <= n; ++i)
    for (int j = 0; i + j <= n; ++j)
      best = std::min(best, LengthSquared(p - TrianglePoint(tri, float(i) / n, float(j) / n)));
  return best;
}

// The unit box's placement, as StaticNodeTransform gives it.
NodeTransform Identity(const Float3& centre, const Float3& scale = {1, 1, 1}) {
  OBBNode box;
  box.axis[0] = {1, 0, 0}, box.axis[1] = {0, 1, 0}, box.axis[2] = {0, 0, 1};
  box.half[0] = box.half[1] = box.half[2] = 1;
  // The offset enters through the box's centre and the scale through the pose. The rest of the
  // pose keeps its defaults.
  box.centre = centre;
  PoseBlock pose;
  pose.scale = scale;
  NodeTransform x;
  StaticNodeTransform(x, box, pose);
  return x;
}

OBBNode UnitBox() {
  OBBNode n;
  n.axis[0] = {1, 0, 0}, n.axis[1] = {0, 1, 0}, n.axis[2] = {0, 0, 1};
  n.half[0] = n.half[1] = n.half[2] = 1;
  n.size = 1;
  return n;
}

// The long side is the line x + y = 4, which decides inside and outside in the tests below: (1, 1,
// 0) is in because 2 < 4, and (3, 3, 0) is out because 6 > 4.
const Triangle kFloor{{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}};  // normal +z
const Float3 kUp{0, 0, 1};

}  // namespace

TEST(CollisionPrims, SegmentParameters) {
  float s = -7, t = -7;
  // The first call expects -1 for parallel segments. The others expect 0 when a segment is a
  // single point or the lines come closest outside a segment, and 1 when they do so within both.
  EXPECT_EQ(ClosestSegmentParams({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, s, t), -1);
  // Parallel segments get the huge value 1e30f instead of their true distance of 1, so a minimum
  // taken over several pairs ignores them. The caller has to find that distance another way, for
  // instance from the end points.
  EXPECT_EQ(SegmentSegmentSqrDistance({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, s, t), 1e30f);
  EXPECT_EQ(ClosestSegmentParams({0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, s, t), 0);
  EXPECT_EQ(ClosestSegmentParams({-1, 0, 0}, {1, 0, 0}, {0, -1, 1}, {0, 3, 1}, s, t), 1);
  EXPECT_FLOAT_EQ(s, 0.5f);
  EXPECT_FLOAT_EQ(t, 0.25f);
  EXPECT_EQ(ClosestSegmentParams({-1, 0, 0}, {1, 0, 0}, {4, -1, 1}, {4, 3, 1}, s, t), 0);
  // The parameters are not clamped here: x = -1 + 2s reaches the other line's x = 4 at s = 2.5,
  // past the segment's end at 1.
  EXPECT_FLOAT_EQ(s, 2.5f);
  // The distance function does clamp. s stops at 1, the point (1, 0, 0), which is 3 away in x and
  // 1 in z from the other segment.
  EXPECT_FLOAT_EQ(SegmentSegmentSqrDistance({-1, 0, 0}, {1, 0, 0}, {4, -1, 1}, {4, 3, 1}, s, t), 9 + 1);
  EXPECT_FLOAT_EQ(s, 1);
  // The point projects past the end (2, 0, 0), so t is held at 1 and the result is 3² + 1² = 10.
  // The next case falls before the start and gives 5² + 1² = 26 with t = 0.
  EXPECT_FLOAT_EQ(PointSegmentSqrDistance({5, 1, 0}, {0, 0, 0}, {2, 0, 0}, t), 10);
  EXPECT_FLOAT_EQ(t, 1);
  EXPECT_FLOAT_EQ(PointSegmentSqrDistance({-5, 1, 0}, {0, 0, 0}, {2, 0, 0}, t), 26);
  EXPECT_FLOAT_EQ(t, 0);
  EXPECT_FLOAT_EQ(PointSegmentSqrDistance({0.5f, 1, 0}, {0, 0, 0}, {2, 0, 0}, t), 1);
  EXPECT_FLOAT_EQ(t, 0.25f);
}

TEST(CollisionPrims, SegmentDistancesAreExact) {
  const unsigned seed = 31;
  std::mt19937 rng(seed);
  for (int i = 0; i < 300; ++i) {
    // Lengths from a hundredth to a few units.
    float k = i % 3 == 0 ? 0.01f : 1;
    Float3 p0 = RandomPoint(rng, 2 * k), p1 = RandomPoint(rng, 2 * k), q0 = RandomPoint(rng, 2 * k),
           q1 = RandomPoint(rng, 2 * k);
    float s = -1, t = -1;
    float d = SegmentSegmentSqrDistance(p0, p1, q0, q1, s, t);
    exactref::V3 cp, cq;
    exactref::Real want =
        exactref::SegmentSegmentSq(exactref::L(p0), exactref::L(p1), exactref::L(q0), exactref::L(q1), &cp, &cq);
    // Squared distances shrink with the square of the lengths, so the absolute part of the
    // tolerance carries k * k. A fixed one would let wrong answers through for the short segments.
    EXPECT_NEAR(d, double(want), 1e-5 * double(want) + 1e-9 * k * k) << "seed " << seed << " case " << i;
    // Rebuilds both points from the returned s and t, so the parameters must belong to the
    // distance that was reported.
    EXPECT_NEAR(LengthSquared((p0 + (p1 - p0) * s) - (q0 + (q1 - q0) * t)), d, 1e-5f * d + 1e-9f * k * k)
        << "seed " << seed << " case " << i;
    // Short segments are not taken for parallel ones.
    float ls, lt;
    int r = ClosestSegmentParams(p0, p1, q0, q1, ls, lt);
    EXPECT_NE(r, -1) << "seed " << seed << " case " << i;
  }
  float s, t;
  // Crossing a hundredth apart: found, not taken for parallel or degenerate.
  EXPECT_EQ(ClosestSegmentParams({0, 0, 0}, {0.02f, 0, 0}, {0.01f, -0.01f, 0.001f}, {0.01f, 0.01f, 0.001f}, s, t), 1);
  EXPECT_NEAR(s, 0.5f, 1e-6f);
  EXPECT_NEAR(t, 0.5f, 1e-6f);
  // The gap is 0.001, so its square is 1e-6. The tolerance of 1e-11 is a hundred-thousandth of
  // that.
  EXPECT_NEAR(
      SegmentSegmentSqrDistance({0, 0, 0}, {0.02f, 0, 0}, {0.01f, -0.01f, 0.001f}, {0.01f, 0.01f, 0.001f}, s, t), 1e-6f,
      1e-11f);
}

TEST(CollisionPrims, PointTriangleMatchesSampling) {
  const unsigned seed = 1234;
  std::mt19937 rng(seed);
  for (int i = 0; i < 60; ++i) {
    Triangle tri{{RandomPoint(rng, 3), RandomPoint(rng, 3), RandomPoint(rng, 3)}};
    Float3 p = RandomPoint(rng, 5), c;
    float s, t;
    float d = PointTriangleSqrDistance(p, tri, c, s, t);
    EXPECT_GE(s, -1e-6f);
    EXPECT_GE(t, -1e-6f);
    EXPECT_LE(s + t, 1 + 1e-5f);
    ExpectNear(c, TrianglePoint(tri, s, t));
    EXPECT_NEAR(d, LengthSquared(p - c), 1e-3f);
    float sampled = SampledPointTriangle(p, tri);
    // The samples are points of the triangle, so the exact minimum cannot lie above theirs except
    // by rounding.
    EXPECT_LE(d, sampled + 1e-4f) << "seed " << seed << " case " << i;
    // The grid can miss the closest point by part of a cell, so the exact value may be somewhat
    // lower. With a sampled value of 4, up to 0.05 * 5 = 0.25 is allowed.
    EXPECT_GE(d, sampled - 0.05f * (1 + sampled)) << "seed " << seed << " case " << i;
  }
  // Regions: inside, beyond an edge, beyond a corner.
  Float3 c;
  float s, t;
  EXPECT_FLOAT_EQ(PointTriangleSqrDistance({1, 1, 2}, kFloor, c, s, t), 4);
  ExpectNear(c, {1, 1, 0});
  EXPECT_FLOAT_EQ(PointTriangleSqrDistance({1, -3, 0}, kFloor, c, s, t), 9);
  ExpectNear(c, {1, 0, 0});
  EXPECT_FLOAT_EQ(PointTriangleSqrDistance({-1, -1, 0}, kFloor, c, s, t), 2);
  // At a corner the parameters must be exactly 0, not merely near it.
  EXPECT_EQ(s, 0);
  EXPECT_EQ(t, 0);
}

TEST(CollisionPrims, SegmentAndTriangleDistances) {
  const unsigned seed = 99;
  std::mt19937 rng(seed);
  for (int i = 0; i < 40; ++i) {
    Triangle tri{{RandomPoint(rng, 3), RandomPoint(rng, 3), RandomPoint(rng, 3)}};
    Float3 p0 = RandomPoint(rng, 5), p1 = RandomPoint(rng, 5);
    float u, s, t;
    float d = SegmentTriangleSqrDistance(p0, p1, tri, u, s, t);
    EXPECT_NEAR(d, LengthSquared((p0 + (p1 - p0) * u) - TrianglePoint(tri, s, t)), 1e-3f);
    float sampled = 1e30f;
    // Samples the segment at 61 points and the triangle densely for each. Both samplings add
    // error, hence the wider lower margin of 0.1 below.
    for (int k = 0; k <= 60; ++k) sampled = std::min(sampled, SampledPointTriangle(p0 + (p1 - p0) * (k / 60.0f), tri));
    EXPECT_LE(d, sampled + 1e-4f) << "seed " << seed << " case " << i;
    EXPECT_GE(d, sampled - 0.1f * (1 + sampled)) << "seed " << seed << " case " << i;
  }
  float u, s, t;
  // Through the face, parallel above it, beside it parallel to an edge.
  EXPECT_FLOAT_EQ(SegmentTriangleSqrDistance({1, 1, -1}, {1, 1, 3}, kFloor, u, s, t), 0);
  // z runs from -1 to 3 and reaches the face at a quarter of the way.
  EXPECT_FLOAT_EQ(u, 0.25f);
  EXPECT_FLOAT_EQ(SegmentTriangleSqrDistance({1, 1, 2}, {2, 1, 2}, kFloor, u, s, t), 4);
  // The segment's ends lie past the triangle's corners, at a squared distance of 5, so the answer
  // of 1 has to come from somewhere between them.
  EXPECT_FLOAT_EQ(SegmentTriangleSqrDistance({-2, -1, 0}, {6, -1, 0}, kFloor, u, s, t), 1);

  TrianglePairParams pp;
  Triangle above{{{1, 1, 2}, {2, 1, 2}, {1, 2, 3}}};
  EXPECT_FLOAT_EQ(TriangleTriangleSqrDistance(above, kFloor, pp), 4);
  // Several pairs of points are equally close, since a whole edge of the upper triangle lies at z
  // = 2. Only their difference is fixed, so that is what gets compared.
  ExpectNear(TrianglePoint(above, pp.sA, pp.tA) - TrianglePoint(kFloor, pp.sB, pp.tB), {0, 0, 2});
  Triangle through{{{1, 1, -1}, {2, 1, 1}, {1, 2, 1}}};
  EXPECT_FLOAT_EQ(TriangleTriangleSqrDistance(through, kFloor, pp), 0);
}

TEST(CollisionPrims, InsideTestsAndCrossings) {
  EXPECT_TRUE(PointInTriangle({2, 0, 0}, kFloor, kUp));  // on an edge
  EXPECT_TRUE(PointInTriangle({0, 0, 0}, kFloor, kUp));
  EXPECT_FALSE(PointInTriangle({3, 3, 0}, kFloor, kUp));
  Float3 x;
  EXPECT_TRUE(SegmentTriangleCrossing({1, 1, 1}, {1, 1, -1}, kFloor, kUp, 0, x));
  ExpectNear(x, {1, 1, 0});
  // This segment stops at z = 0.5, short of the plane. The next one crosses the plane, but at (3,
  // 3, 0), outside the triangle.
  EXPECT_FALSE(SegmentTriangleCrossing({1, 1, 1}, {1, 1, 0.5f}, kFloor, kUp, 0, x));
  EXPECT_FALSE(SegmentTriangleCrossing({3, 3, 1}, {3, 3, -1}, kFloor, kUp, 0, x));

  ContactList list;
  // With the last argument true the contact's normal is expected reversed, as -kUp. The in-plane
  // case below passes false and expects kUp itself.
  EXPECT_TRUE(SegmentFaceContact({1, 1, 1}, {1, 1, -1}, kFloor, kUp, 0, list, true));
  ASSERT_EQ(list.Size(), 1u);
  ExpectNear(list[0].normal, {0, 0, -1});
  // An edge in the face's plane: its end inside, then its crossing of the border.
  list.Clear();
  EXPECT_TRUE(SegmentFaceContact({1, 1, 0}, {6, 1, 0}, kFloor, kUp, 0, list, false));
  ASSERT_EQ(list.Size(), 2u);
  ExpectNear(list[0].point, {1, 1, 0});
  // Along y = 1 the segment leaves through x + y = 4, at x = 3. Its far end at x = 6 lies outside
  // and gives no contact.
  ExpectNear(list[1].point, {3, 1, 0});
  ExpectNear(list[1].normal, kUp);
  list.Clear();
  EXPECT_FALSE(EdgeFaceContacts({5, 5, 0}, {6, 5, 0}, kFloor, kUp, list, false));

  // Two triangles through each other; a small one lying inside a big one.
  list.Clear();
  // The wall stands in the plane x = 1 and cuts the floor from (1, 1, 0) to (1, 2, 0), where two
  // of its edges pass through. The floor's own edges miss it, so two contacts are expected.
  Triangle wall{{{1, 1, -1}, {1, 1, 1}, {1, 2.5f, 0.5f}}};
  Float3 nWall{-1, 0, 0};
  EXPECT_TRUE(FaceFaceContacts(kFloor, kUp, wall, nWall, list));
  EXPECT_EQ(list.Size(), 2u);
  for (const Contact& c : list) EXPECT_NEAR(c.point.z, 0, kTol);
  list.Clear();
  Triangle small{{{1, 1, 0}, {1, 1.5f, 0}, {1.5f, 1, 0}}};
  EXPECT_TRUE(FaceFaceContacts(small, {0, 0, -1}, kFloor, kUp, list));
  // Three contacts for three corners, although each corner is shared by two edges: shared ends
  // must not be counted twice.
  EXPECT_EQ(list.Size(), 3u);
  for (const Contact& c : list) ExpectNear(c.normal, {0, 0, -1});
}

TEST(CollisionPrims, ContactListAppendsItsOwnEntries) {
  ContactList list;
  list.Append({{1, 2, 3}, {0, 0, 1}});
  // The appended entry comes from the list itself. If the storage moves as the list grows, the
  // entry has to be read before the old storage is given up.
  for (int i = 0; i < 100; ++i) list.Append(list[0]);
  ASSERT_EQ(list.Size(), 101u);
  ExpectNear(list[100].point, {1, 2, 3});
}

TEST(CollisionPrims, ClassifyProjection) {
  struct Case {
    float a, b, c;
    // Values that differ by less than about a thousandth count as level: 1 and 1.0005 tie, leaving
    // 3 as a lone top vertex. The feature is 0 when all three tie and 3 when all differ.
    int feature;
    // The vertex numbers in ascending order of value. Projections 3, 1, 1.0005 give 1, 2, 0.
    int idx[3];
  } cases[] = {
      {1.0f, 1.0005f, 3.0f, ProjectionInterval::kTopVertex, {0, 1, 2}},
      {3.0f, 1.0f, 1.0005f, ProjectionInterval::kTopVertex, {1, 2, 0}},
      {2.0f, 1.0f, 3.0f, 3, {1, 0, 2}},
      {5.0f, 5.0f, 1.0f, ProjectionInterval::kBottomVertex, {2, 0, 1}},
      {1.0f, 1.0f, 1.0009f, 0, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    ProjectionInterval r = ClassifyProjection(c.a, c.b, c.c);
    EXPECT_EQ(r.feature, c.feature) << c.a << " " << c.b << " " << c.c;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.idx[i], c.idx[i]);
    EXPECT_LE(r.value[0], r.value[1]);
    EXPECT_LE(r.value[1], r.value[2]);
  }
}

TEST(CollisionPrims, SweptAxesLatestEntryBeforeEarliestExit) {
  // Each axis: A's and B's projections (all three vertices) and their speeds.
  struct Axis {
    float a[3], b[3];
    double moveA, moveB;
  };
  struct Case {
    const char* name;
    std::vector<Axis> axes;
    bool meets;
    // A fraction of the step. A's top at 1 and B's bottom at 3 closing at 4 give (3 - 1) / 4 =
    // 0.5, while a bottom at 6 gives 1.25, after the step's end.
    double t;
    // The index of the axis that gave the latest entry, or -1 when none did, as when the
    // projections overlap from the start.
    int kept;
    SweptSide side;
  } cases[] = {
      {"B above, A rising: gap 2 at speed 4", {{{0, 1, 0.5f}, {3, 4, 3}, 4, 0}}, true, 0.5, 0, SweptSide::kBAbove},
      {"the same entry on a later axis is kept",
       {{{0, 1, 0.5f}, {3, 4, 3}, 4, 0}, {{3, 4, 3}, {0, 1, 0.5f}, 0, 4}, {{0, 1, 0}, {0, 1, 0}, 0, 0}},
       true,
       0.5,
       1,
       SweptSide::kAAbove},
      {"moving apart never meets", {{{0, 1, 0.5f}, {3, 4, 3}, -4, 0}}, false, 0, -1, SweptSide::kOverlapping},
      {"overlapping at the start", {{{0, 1, 0}, {0.5f, 2, 1}, 4, 0}}, true, 0, -1, SweptSide::kOverlapping},
      {"the latest entry of two",
       {{{0, 1, 0}, {3, 3.2f, 3}, 4, 0}, {{0, 1, 0}, {3.8f, 4, 4}, 4, 0}},
       true,
       0.7,
       1,
       SweptSide::kBAbove},
      // Through on the first axis by 0.8, arriving on the second only at 0.9.
      {"passing by",
       {{{0, 1, 0}, {3, 3.2f, 3}, 4, 0}, {{0, 1, 0}, {4.6f, 5, 5}, 4, 0}},
       false,
       0,
       -1,
       SweptSide::kOverlapping},
      {"arriving after the step", {{{0, 1, 0}, {6, 7, 7}, 4, 0}}, false, 0, -1, SweptSide::kOverlapping},
  };
  for (const Case& c : cases) {
    // The state gathers entries and exits over all axes of one pair, so each case needs a fresh
    // one.
    SweptAxisState st;
    bool open = true;
    for (const Axis& x : c.axes) {
      // Three equal speeds per triangle stand for plain translation. The turning case further down
      // gives each vertex its own.
      double ma[3] = {x.moveA, x.moveA, x.moveA}, mb[3] = {x.moveB, x.moveB, x.moveB};
      // Once an axis rules the meeting out, the remaining ones are not fed in and FirstMeeting is
      // not asked.
      open = open && AxisEntryTime(ClassifyProjection(x.a[0], x.a[1], x.a[2]),
                                   ClassifyProjection(x.b[0], x.b[1], x.b[2]), ma, mb, st);
    }
    bool meets = open && FirstMeeting(st);
    EXPECT_EQ(meets, c.meets) << c.name;
    if (!meets || !c.meets) continue;
    EXPECT_NEAR(st.t, c.t, 1e-6) << c.name;
    EXPECT_EQ(st.keptAxis, c.kept) << c.name;
    EXPECT_EQ(st.side, c.side) << c.name;
  }
  // A turning triangle: its vertices move at different speeds, and every
  // pair of vertices decides. B lies above until A's vertex 2 arrives (1/15);
  // A lies wholly above once its vertex 0 passes B's top (0.4).
  SweptAxisState st;
  double ma[3] = {10, 20, 15}, mb[3] = {0, 0, 0};
  // A's vertices reach B's bottom at 3 after 3/10, 2/20 and 1/15, so vertex 2 is first. They pass
  // B's top at 4 after 4/10, 3/20 and 2/15, so vertex 0 is last, at 0.4.
  EXPECT_TRUE(AxisEntryTime(ClassifyProjection(0, 1, 2), ClassifyProjection(3, 4, 3.5f), ma, mb, st));
  // One gap for B above and one for A above. This is an assertion because the gaps are read below.
  ASSERT_EQ(st.gapCount, 2);
  EXPECT_TRUE(FirstMeeting(st));
  EXPECT_NEAR(st.t, 1.0 / 15, 1e-9);
  EXPECT_EQ(st.side, SweptSide::kBAbove);
  EXPECT_NEAR(st.gaps[0].lo, 0.4, 1e-9);  // A above: noted first
}

TEST(CollisionPrims, SweptContactsByFeature) {
  Triangle a{{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}};
  Float3 na{0, 0, 1};
  // B's lowest vertex touches A's face from above.
  Triangle b{{{0.5f, 0.5f, 0}, {0.5f, 0.5f, 2}, {1, 0.5f, 2}}};
  Float3 nb{0, -1, 0};
  // Projections along na: A lies flat at 0, so its whole face is the feature, and B has a single
  // lowest vertex at 0 with the others at 2. That pairing should give one contact, at the vertex.
  ProjectionInterval ia = ClassifyProjection(0, 0, 0), ib = ClassifyProjection(0, 2, 2);
  ContactList list;
  SweptContacts(a, na, ia, b, nb, ib, SweptSide::kBAbove, list);
  ASSERT_EQ(list.Size(), 1u);
  ExpectNear(list[0].point, {0.5f, 0.5f, 0});
  ExpectNear(list[0].normal, na);
}

TEST(CollisionPrims, BoxTests) {
  OBBNode box = UnitBox();
  struct SphereCase {
    // The stretch is expected to reach both ways from its point: at x = 4 and pointing away from
    // the origin, a length of 6 still overlaps while 2 does not.
    SweptSphere s;
    bool overlaps;
  } spheres[] = {
      {{{0, 0, 0}, {1, 0, 0}, 2, 0.1f}, true},
      {{{4, 0, 0}, {1, 0, 0}, 2, 0.5f}, false},
      {{{4, 0, 0}, {1, 0, 0}, 6, 0.5f}, true},
      {{{0, 5, 0}, {1, 0, 0}, 20, 1}, false},
  };
  for (const SphereCase& c : spheres) EXPECT_EQ(BoxOverlapsSphere(c.s, {{0, 0, 0}, 1}), c.overlaps);

  NodeTransform at0 = Identity({0, 0, 0});
  EXPECT_FALSE(BoxCapsuleApart(box, at0, {-5, 0, 0}, {10, 0, 0}, 0.1f));
  // True means apart, the opposite sense of BoxOverlapsSphere. The same axis is tried again with
  // radius 2.5, and the radius alone turns the answer.
  EXPECT_TRUE(BoxCapsuleApart(box, at0, {-5, 3, 0}, {10, 0, 0}, 0.5f));
  EXPECT_FALSE(BoxCapsuleApart(box, at0, {-5, 3, 0}, {10, 0, 0}, 2.5f));
  // Diagonal past a corner: only a cross-product axis separates.
  EXPECT_TRUE(BoxCapsuleApart(box, at0, {0, 3, -5}, {3, -0.1f, 10}, 0.05f));

  EXPECT_FLOAT_EQ(PointBoxSqrDistance({0.5f, 0, 0}, box, at0), 0);
  // The nearest corner is (1, 1), 2 away in both x and y, which gives 8. Scaling x by 3 below
  // brings the box out to x = 3, so only the 2 in y remains and the result is 4.
  EXPECT_NEAR(PointBoxSqrDistance({3, 3, 0}, box, at0), 8, 1e-4f);
  NodeTransform scaled = Identity({0, 0, 0}, {3, 1, 1});
  EXPECT_NEAR(PointBoxSqrDistance({3, 3, 0}, box, scaled), 4, 1e-4f);

  NodeTransform far = Identity({5, 0, 0});
  // The centres are 5 apart and each box reaches 1 towards the other, leaving a gap of 3, squared
  // 9. Overlapping boxes must give exactly 0.
  EXPECT_NEAR(BoxBoxDistanceBound(box, box, at0, far), 9, 1e-3f);
  EXPECT_EQ(BoxBoxDistanceBound(box, box, at0, Identity({1, 1, 1})), 0);
  Rotation3 r = RelativeRotation(at0.axis, far.axis);
  EXPECT_EQ(r.m[0][0], 1);
  EXPECT_EQ(r.m[0][1], 0);
}
