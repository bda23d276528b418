// Compiled on its own: its helpers share names with other tests of the folder.
// The collision test of two moving trees against the long-double reference,
// one triangle per model, by category of motion and geometry. Every category
// must have no missed meeting and no false one; meetings the reference cannot
// call either way (touching within 1e-4 of the triangles' size) are skipped
// and counted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "gk/gkmatrix.h"
#include "objectengine/collisionshape.h"
#include "tests/objectengine/exactref.h"
#include "tests/objectengine/obbfixture.h"
#include "tests/objectengine/randomgeometry.h"

using namespace obbtest;
using namespace exactref;
using namespace randomgeometry;

namespace {

// Used both ways round: triangles grown by it that still miss make a sure miss, and triangles
// shrunk by it that still meet make a sure meeting. Whatever falls between is left undecided.
constexpr Real kShrink = 1e-4;  // relative size change that makes a meeting certain either way
// Allowed error of a reported time, as a fraction of the step, which runs from 0 to 1.
constexpr Real kToiSlack = 1e-5;

// Each case lands in exactly one of hits, misses and skipped. The failure counters run beside
// those, and one case can raise both badTimes and badContacts, so their sum may exceed the number
// of failing cases.
struct Outcome {
  int cases = 0, hits = 0, misses = 0, skipped = 0;
  int missed = 0, falseHits = 0, badTimes = 0, badContacts = 0;
  std::string first;  // the first failure, with its case number

  // The counter must be one of this object's own failure fields. Later failures only count; their
  // text is dropped.
  void Fail(int& counter, int index, const std::string& what) {
    ++counter;
    if (first.empty()) first = "case " + std::to_string(index) + ": " + what;
  }
  std::string Summary() const {
    std::ostringstream s;
    s << cases << " cases, " << hits << " meetings, " << misses << " misses, " << skipped << " skipped; missed "
      << missed << ", false " << falseHits << ", bad times " << badTimes << ", bad contacts " << badContacts;
    if (!first.empty()) s << "; first: " << first;
    return s.str();
  }
};

// How far a contact may lie from a surface: a rounding of its float world
// coordinates plus the tolerance of equal projections (0.001 of the size).
Real ContactTolerance(const Tri& a, const Tri& b, const Float3& point) {
  // The rounding term follows the largest coordinate, since that one has the coarsest float
  // spacing. Near the origin a size of 1 gives about 0.002; with a coordinate of 1e6 the second
  // term adds 4 * 1e6 * 1.2e-7 = 0.48 and dominates.
  Real coord = std::max({std::fabs(point.x), std::fabs(point.y), std::fabs(point.z)});
  return 2e-3L * std::max(a.Size(), b.Size()) + 4 * coord * 1.2e-7L;
}

// How the leaf boxes are stored: axis-aligned and padded all round, or
// fitted to the triangle with no thickness along its normal, that axis
// stored as zeros in slot 0 (a writer's that orders axes by size), 1 or 2,
// or in a slot drawn for each model.
enum LeafAxes : int { kPadded = -1, kAnySlot = 3 };

// Draws from g only for kAnySlot, once per model, so the two models of a pair can store their flat
// axis in different slots. Any extra draw here would shift all later cases of the category.
ModelPtr TreeOf(const Float3 (&v)[3], int leafAxes, std::mt19937& g) {
  Fixture fx = SpatialTreeOver({v[0], v[1], v[2]}, {{0, 1, 2}});
  if (leafAxes != kPadded) FitLeaves(fx, leafAxes == kAnySlot ? int(g() % 3) : leafAxes);
  return Read(fx);
}

// Runs the engine first, then lets the reference sort the case into miss, skipped or meeting, and
// only then judges the engine's answer. A skipped case is never held against the engine.
void CheckPair(const PairCase& c, int leafAxes, std::mt19937& g, int index, Outcome& out) {
  ModelPtr ma = TreeOf(c.a, leafAxes, g);
  ModelPtr mb = TreeOf(c.b, leafAxes, g);
  // The shapes hold raw pointers, so ma and mb must stay alive until the collision call is over.
  CollisionShape sa, sb;
  sa.kind = sb.kind = kShapeTree;
  sa.model = ma.get();
  sb.model = mb.get();
  CollisionRecord record;
  record.pose[0] = c.pa;
  record.pose[1] = c.pb;
  CollideShapes(sa, sb, record);
  bool reported = !record.contacts.Empty();

  MovingTri a = Carry(c.pa, c.a), b = Carry(c.pb, c.b);
  bool rigid = c.Rigid();
  ++out.cases;
  V3 na = PlaceNormal(c.pa, ma->faces[0].normal), nb = PlaceNormal(c.pb, mb->faces[0].normal);
  Real facing = Dot(na, nb);
  // Only triangles facing each other count as meeting. With nearly perpendicular normals the sign
  // of this product hangs on rounding, and engine and reference could rightly disagree.
  if (std::fabs(facing) < 1e-9L) {
    ++out.skipped;
    return;
  }
  Real size = std::max(a.start.Size(), b.start.Size());
  Meeting maybe;
  if (facing < 0) maybe = FirstContact(a.Scaled(1 + kShrink), b.Scaled(1 + kShrink), rigid);
  // Facing the same way is a miss wherever the triangles go. Otherwise a miss needs two agreeing
  // answers: the grown triangles never touch, and the real ones keep more than the margin apart.
  // If only one holds, the case goes on to the shrunk test below.
  if (facing > 0 || (!maybe.hit && StayApart(a, b, kShrink * size))) {
    ++out.misses;
    // A miss must leave no trace at all: no contacts, and a time of exactly 1, with no tolerance.
    if (reported || record.timeOfImpact != 1)
      out.Fail(out.falseHits, index, "reported at " + std::to_string(record.timeOfImpact));
    return;
  }
  Meeting sure = FirstContact(a.Scaled(1 - kShrink), b.Scaled(1 - kShrink), rigid);
  if (!sure.hit) {
    ++out.skipped;
    return;
  }
  ++out.hits;
  if (!reported) return out.Fail(out.missed, index, "meets at " + std::to_string(double(sure.first)));
  Real toi = record.timeOfImpact;
  // Grown triangles meet earlier and shrunk ones later, so the two times bracket the true one. A
  // non-rigid motion gets another 1/512 on the early side only: with maybe.first = 0.4 the bound
  // is 0.39999 when rigid and about 0.39804 when not.
  Real lo = maybe.first - kToiSlack - (rigid ? 0 : Real(1) / 512), hi = sure.first + kToiSlack;
  if (toi < lo || toi > hi)
    out.Fail(out.badTimes, index,
             "time " + std::to_string(double(toi)) + " outside [" + std::to_string(double(lo)) + ", " +
                 std::to_string(double(hi)) + "]");
  // Contacts are checked where the triangles stand at the engine's own time, not the reference's,
  // so a slightly different but accepted time doesn't make good contacts look wrong.
  Tri at = a.At(toi), bt = b.At(toi);
  for (const Contact& k : record.contacts) {
    V3 p = L(k.point);
    Real tol = ContactTolerance(at, bt, k.point);
    Real da = std::sqrt(PointTriangleSq(p, at)), db = std::sqrt(PointTriangleSq(p, bt));
    if (da > tol || db > tol) {
      out.Fail(out.badContacts, index,
               "contact " + std::to_string(double(da)) + " off A, " + std::to_string(double(db)) +
                   " off B (tolerance " + std::to_string(double(tol)) + ")");
      // One bad contact is enough; stopping here counts the case once however many contacts it
      // has.
      break;
    }
  }
}

// leafAxes takes a LeafAxes value or a plain slot number from 0 to 2. Rows of the tables that
// leave it out get padded boxes.
struct Category {
  const char* name;
  std::function<PairCase(std::mt19937&)> make;
  int leafAxes = kPadded;
};

}  // namespace

TEST(CollideReference, TrianglePairsByCategory) {
  const Category categories[] = {
      {"generic approach", [](std::mt19937& g) { return Approach(g); }},
      {"passing by", [](std::mt19937& g) { return PassingBy(g); }},
      {"face to face", [](std::mt19937& g) { return FaceToFace(g); }},
      {"overlapping at start", [](std::mt19937& g) { return OverlappingAtStart(g); }},
      {"spinning", [](std::mt19937& g) { return Spinning(g); }},
      {"uniform scale", [](std::mt19937& g) { return Scaled(g, true); }},
      {"non-uniform scale", [](std::mt19937& g) { return Scaled(g, false); }},
      {"1e4 from the origin", [](std::mt19937& g) { return FarAway(g, 1e4f); }},
      {"1e5 from the origin", [](std::mt19937& g) { return FarAway(g, 1e5f); }},
      {"1e6 from the origin", [](std::mt19937& g) { return FarAway(g, 1e6f); }},
      {"tiny triangles", [](std::mt19937& g) { return Tiny(g); }},
      {"slivers", [](std::mt19937& g) { return Slivers(g); }},
      // Leaf boxes as flat as their triangles.
      {"flat, axes by size", [](std::mt19937& g) { return Approach(g); }, 0},
      {"flat, any axis order", [](std::mt19937& g) { return Approach(g); }, kAnySlot},
      {"flat, A at rest", [](std::mt19937& g) { return Resting(g); }, kAnySlot},
      {"flat, passing by", [](std::mt19937& g) { return PassingBy(g); }, kAnySlot},
      {"flat, face to face", [](std::mt19937& g) { return FaceToFace(g); }, kAnySlot},
      {"flat, overlapping", [](std::mt19937& g) { return OverlappingAtStart(g); }, kAnySlot},
      {"flat, spinning", [](std::mt19937& g) { return Spinning(g); }, kAnySlot},
      {"flat, scale 0.1-10", [](std::mt19937& g) { return Scaled(g, true, 0.1f, 10); }, kAnySlot},
      {"flat, non-uniform", [](std::mt19937& g) { return Scaled(g, false); }, kAnySlot},
      {"flat, 1e6 away", [](std::mt19937& g) { return FarAway(g, 1e6f); }, kAnySlot},
      {"flat, at rest, 0.1-10", [](std::mt19937& g) { return AtRest(Scaled(g, true, 0.1f, 10)); }, kAnySlot},
      {"flat, at rest, 1e6 away", [](std::mt19937& g) { return AtRest(FarAway(g, 1e6f)); }, kAnySlot},
  };
  const unsigned seed = 20240611;
  for (const Category& cat : categories) {
    // Starting again from the seed makes a category independent of the ones before it. Within a
    // category the state carries over, so case 17 can only be reproduced by running cases 0 to 16
    // first.
    std::mt19937 rng(seed);
    Outcome out;
    for (int i = 0; i < 300; ++i) {
      PairCase c = cat.make(rng);
      CheckPair(c, cat.leafAxes, rng, i, out);
    }
    std::printf("%-22s %s\n", cat.name, out.Summary().c_str());
    EXPECT_EQ(out.missed + out.falseHits + out.badTimes + out.badContacts, 0)
        << cat.name << " (seed " << seed << "): " << out.Summary();
    // The reference decides nearly every case.
    EXPECT_LE(out.skipped, out.cases / 10) << cat.name << " (seed " << seed << ")";
    // Without enough of both outcomes, zero failures would prove little. Of 300 cases at least 31
    // must meet and at least 31 must miss.
    EXPECT_GT(out.hits, out.cases / 10) << cat.name << " (seed " << seed << ")";
    EXPECT_GT(out.misses, out.cases / 10) << cat.name << " (seed " << seed << ")";
  }
}

namespace {

// A world point in the model space of a pose.
Float3 Unplace(const PoseBlock& pose, const V3& w) {
  // Each row of the matrix is one model axis in world space, so a dot product with it undoes the
  // rotation, and the division undoes the scale, which must not be zero. Unrotated, with position
  // 10 and scale 2, world x = 14 gives (14 - 10) / 2 = 2.
  const auto& m = pose.rotation.m;
  // Subtract before narrowing to float: near 1e6 neighbouring floats are 0.0625 apart, which would
  // swamp a small triangle.
  V3 d = w - L(pose.position);
  return {float((m[0][0] * d.x + m[0][1] * d.y + m[0][2] * d.z) / pose.scale.x),
          float((m[1][0] * d.x + m[1][1] * d.y + m[1][2] * d.z) / pose.scale.y),
          float((m[2][0] * d.x + m[2][1] * d.y + m[2][2] * d.z) / pose.scale.z)};
}

// A tree against a line shape (a segment of B's through or beside A's
// triangle) and against a sphere where B stands part way along its step.
void CheckStatic(PairCase c, std::mt19937& g, int index, Outcome& lines, Outcome& spheres) {
  // This has to come first: the line's end points are taken back into model space through this
  // position, and the sphere is centred on it. c is a copy, so the caller's case stays as drawn.
  c.pb.position = c.pb.position + c.pb.displacement * U(g, 0.6f, 1);
  {
    Tri w{{Place(c.pa, c.a[0]), Place(c.pa, c.a[1]), Place(c.pa, c.a[2])}};
    // The point lies in the triangle only if u and v are both at least 0 and u + v is at most 1.
    // So u = 0.5, v = 0.7 lands beyond the far edge and a negative value beyond a near one, which
    // yields both crossings and misses.
    Real u = U(g, -0.3f, 1), v = U(g, -0.3f, 1);
    V3 at = w.v[0] + (w.v[1] - w.v[0]) * u + (w.v[2] - w.v[0]) * v;
    V3 d = L(Direction(g)) * (w.Size() * U(g, 0.2f, 1));
    // Only the first two corners of b are replaced; the third is not used from here on.
    c.b[0] = Unplace(c.pb, at - d);
    c.b[1] = Unplace(c.pb, at + d);
  }
  ModelPtr tree = Read(SpatialTreeOver({c.a[0], c.a[1], c.a[2]}, {{0, 1, 2}}));
  // The third index repeats the first, so the face collapses to a single segment.
  Fixture lineFixture = SpatialTreeOver({c.b[0], c.b[1]}, {{0, 1, 0}});
  ModelPtr line = Read(lineFixture);
  CollisionShape ta, lb, sb;
  ta.kind = kShapeTree;
  ta.model = tree.get();
  lb.kind = kShapeLine;
  lb.model = line.get();
  Tri a{{Place(c.pa, c.a[0]), Place(c.pa, c.a[1]), Place(c.pa, c.a[2])}};
  Real size = a.Size();
  // Placed again from the rounded model points rather than taken from at - d and at + d, so the
  // reference judges the same segment the engine was given.
  V3 p0 = Place(c.pb, c.b[0]), p1 = Place(c.pb, c.b[1]);

  CollisionRecord r;
  r.pose[0] = c.pa;
  r.pose[1] = c.pb;
  CollideShapes(ta, lb, r);
  ++lines.cases;
  bool sure = SegmentMeetsTriangle(p0, p1, a.Scaled(1 - kShrink));
  // A vector along the segment of length kShrink * size. The possible crossing is tested with both
  // ends pushed out by it, so a segment that stops just short of the triangle is skipped instead
  // of being called a miss.
  V3 dir = (p1 - p0) * (kShrink * size / Len(p1 - p0));
  bool maybe = SegmentMeetsTriangle(p0 - dir, p1 + dir, a.Scaled(1 + kShrink));
  if (!maybe) {
    ++lines.misses;
    if (!r.contacts.Empty()) lines.Fail(lines.falseHits, index, "line crossing reported");
  } else if (!sure) {
    ++lines.skipped;
  } else {
    ++lines.hits;
    // A line is tested at the start of the step, so a crossing must give time 0 and one contact
    // for the one triangle.
    if (r.contacts.Size() != 1 || r.timeOfImpact != 0) {
      lines.Fail(lines.missed, index, "line crossing missed");
    } else {
      V3 x = L(r.contacts[0].point);
      Real tol = ContactTolerance(a, a, r.contacts[0].point);
      // A segment from x to x is a point, which turns the segment distance into the distance from
      // the contact to the line.
      if (std::sqrt(PointTriangleSq(x, a)) > tol || std::sqrt(SegmentSegmentSq(p0, p1, x, x)) > tol)
        lines.Fail(lines.badContacts, index, "crossing off the triangle or the line");
    }
  }

  float radius = float(size * U(g, 0.2f, 1.5f));
  sb.kind = kShapeSphere;
  sb.radius = radius;
  sb.radiusSquared = radius * radius;
  // Moving with the tree, the sphere is tested where it stands.
  CollisionRecord s;
  s.pose[0] = c.pa;
  s.pose[1] = c.pb;
  // Must follow the copy of c.pb, which brings B's own displacement with it. Equal displacements
  // leave no relative motion.
  s.pose[1].displacement = c.pa.displacement;
  CollideShapes(ta, sb, s);
  ++spheres.cases;
  V3 centre = L(c.pb.position);
  Real d = std::sqrt(PointTriangleSq(centre, a));
  // With size 2 and radius 1 the margin is 0.0002: a distance above 1.0002 is a miss, one above
  // 0.9998 is skipped, and the rest must be reported.
  if (d > radius + kShrink * size) {
    ++spheres.misses;
    if (!s.contacts.Empty()) spheres.Fail(spheres.falseHits, index, "sphere contact reported");
  } else if (d > radius - kShrink * size) {
    ++spheres.skipped;
  } else {
    ++spheres.hits;
    if (s.contacts.Size() != 1) {
      spheres.Fail(spheres.missed, index, "sphere contact missed");
    } else {
      V3 x = L(s.contacts[0].point);
      Real tol = ContactTolerance(a, a, s.contacts[0].point);
      // Lying on the triangle and being exactly d from the centre together make the contact the
      // nearest point, not just some point inside the sphere.
      if (std::sqrt(PointTriangleSq(x, a)) > tol || std::fabs(Len(x - centre) - d) > tol)
        spheres.Fail(spheres.badContacts, index, "sphere contact not the nearest point");
    }
  }
}

}  // namespace

TEST(CollideReference, LinesAndSpheresAgainstTreesByCategory) {
  const Category categories[] = {
      {"generic", [](std::mt19937& g) { return Approach(g); }},
      {"uniform scale", [](std::mt19937& g) { return Scaled(g, true); }},
      {"non-uniform scale", [](std::mt19937& g) { return Scaled(g, false); }},
      {"1e6 from the origin", [](std::mt19937& g) { return FarAway(g, 1e6f); }},
      {"tiny triangles", [](std::mt19937& g) { return Tiny(g); }},
      {"slivers", [](std::mt19937& g) { return Slivers(g); }},
  };
  const unsigned seed = 8080;
  for (const Category& cat : categories) {
    std::mt19937 rng(seed);
    Outcome lines, spheres;
    for (int i = 0; i < 300; ++i) CheckStatic(cat.make(rng), rng, i, lines, spheres);
    // The list holds pointers, so the loop reads the two totals themselves and applies the same
    // limits to both.
    for (auto [name, out] : {std::pair<const char*, Outcome*>{"lines", &lines}, {"spheres", &spheres}}) {
      std::printf("%-20s %-8s %s\n", cat.name, name, out->Summary().c_str());
      EXPECT_EQ(out->missed + out->falseHits + out->badTimes + out->badContacts, 0)
          << cat.name << " " << name << " (seed " << seed << "): " << out->Summary();
      // Of 300 cases at most 15 may be undecided, and at least 16 must be real contacts.
      EXPECT_LE(out->skipped, out->cases / 20) << cat.name << " " << name << " (seed " << seed << ")";
      EXPECT_GT(out->hits, out->cases / 20) << cat.name << " " << name << " (seed " << seed << ")";
    }
  }
}

namespace {

// A point on a straight line over the step, as a triangle of three equal
// corners.
MovingTri MovingPoint(const PoseBlock& pose) {
  // Three equal corners let the sphere's centre go through the same triangle distance functions as
  // a real triangle. Rotation and scale of the pose are left out, as they don't move the centre.
  MovingTri m;
  for (int i = 0; i < 3; ++i) {
    m.start.v[i] = L(pose.position);
    m.move[i] = L(pose.displacement);
  }
  return m;
}

// A's triangle as a tree against a sphere at B's position moving by B's
// displacement over the step: it must be reported at the first time the
// two come within the radius, however fast it passes.
void CheckSweptSphere(const PairCase& c, int leafAxes, std::mt19937& g, int index, Outcome& out) {
  ModelPtr tree = TreeOf(c.a, leafAxes, g);
  MovingTri a = Carry(c.pa, c.a), centre = MovingPoint(c.pb);
  const Real size = a.start.Size();
  const float radius = float(size * U(g, 0.2f, 1));
  CollisionShape ta, sb;
  ta.kind = kShapeTree;
  ta.model = tree.get();
  sb.kind = kShapeSphere;
  sb.radius = radius;
  sb.radiusSquared = radius * radius;
  CollisionRecord r;
  r.pose[0] = c.pa;
  r.pose[1] = c.pb;
  CollideShapes(ta, sb, r);
  ++out.cases;
  const Real grow = kShrink * size;
  // The centre staying farther than the radius plus the margin from the triangle over the whole
  // step is a sure miss.
  if (StayApart(a, centre, radius + grow)) {
    ++out.misses;
    if (!r.contacts.Empty() || r.timeOfImpact != 1)
      out.Fail(out.falseHits, index, "reported at " + std::to_string(r.timeOfImpact));
    return;
  }
  const Real finest = Real(1) / 4096;
  const Real sure = FirstWithin(a, centre, radius - grow, finest, false);
  // A value above 1 means the centre is not found within the reduced radius during the step. As it
  // wasn't surely apart either, the case is a graze too close to call.
  if (sure > 1) {
    ++out.skipped;
    return;
  }
  ++out.hits;
  if (r.contacts.Size() != 1)
    return out.Fail(out.missed, index, std::to_string(r.contacts.Size()) + " contacts, meets by " +
                                           std::to_string(double(sure)));
  const Real toi = r.timeOfImpact;
  // The larger radius is reached first and gives the lower bound. Head on from 3 away, moving 6
  // per step with radius 0.5 and margin 0.0001, the bounds are 2.4999 / 6 and 2.5001 / 6, so about
  // 0.41664 to 0.41669 with the slack.
  const Real lo = FirstWithin(a, centre, radius + grow, finest, true) - kToiSlack, hi = sure + kToiSlack;
  if (toi < lo || toi > hi)
    out.Fail(out.badTimes, index,
             "time " + std::to_string(double(toi)) + " outside [" + std::to_string(double(lo)) + ", " +
                 std::to_string(double(hi)) + "]");
  const Tri at = a.At(toi);
  const V3 p = L(r.contacts[0].point), middle = centre.At(toi).v[0];
  const Real tol = ContactTolerance(at, at, r.contacts[0].point);
  const Real off = std::sqrt(PointTriangleSq(p, at)), reach = Len(p - middle);
  // The distance to the centre is bounded from above only, because a sphere already overlapping
  // the triangle at the start has its contact closer than the radius.
  if (off > tol || reach > radius + tol)
    out.Fail(out.badContacts, index,
             "contact " + std::to_string(double(off)) + " off the triangle, " + std::to_string(double(reach)) +
                 " from the centre (radius " + std::to_string(radius) + ")");
}

}  // namespace

TEST(CollideReference, SpheresSweptAgainstTreesByCategory) {
  const Category categories[] = {
      {"approach", [](std::mt19937& g) { return Approach(g); }},
      {"passing by", [](std::mt19937& g) { return PassingBy(g); }},
      {"tree at rest", [](std::mt19937& g) { return Resting(g); }},
      {"tree turning", [](std::mt19937& g) { return Spinning(g); }},
      {"scale 0.1-10", [](std::mt19937& g) { return Scaled(g, true, 0.1f, 10); }},
      {"non-uniform scale", [](std::mt19937& g) { return Scaled(g, false); }},
      {"1e6 from the origin", [](std::mt19937& g) { return FarAway(g, 1e6f); }},
      {"tiny triangles", [](std::mt19937& g) { return Tiny(g); }},
      {"flat leaves passing by", [](std::mt19937& g) { return PassingBy(g); }, kAnySlot},
      {"flat leaves turning", [](std::mt19937& g) { return Spinning(g); }, kAnySlot},
  };
  const unsigned seed = 5150;
  for (const Category& cat : categories) {
    std::mt19937 rng(seed);
    Outcome out;
    for (int i = 0; i < 300; ++i) {
      PairCase c = cat.make(rng);
      // The leaf slots come from the same generator as the cases, so the flat categories draw a
      // different run of cases from the padded ones despite the equal seed.
      CheckSweptSphere(c, cat.leafAxes, rng, i, out);
    }
    std::printf("%-22s %s\n", cat.name, out.Summary().c_str());
    EXPECT_EQ(out.missed + out.falseHits + out.badTimes + out.badContacts, 0)
        << cat.name << " (seed " << seed << "): " << out.Summary();
    EXPECT_LE(out.skipped, out.cases / 20) << cat.name << " (seed " << seed << ")";
    EXPECT_GT(out.hits, out.cases / 10) << cat.name << " (seed " << seed << ")";
    EXPECT_GT(out.misses, out.cases / 10) << cat.name << " (seed " << seed << ")";
  }
}
