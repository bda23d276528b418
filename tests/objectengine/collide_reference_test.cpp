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

constexpr Real kShrink = 1e-4;  // relative size change that makes a meeting certain either way
constexpr Real kToiSlack = 1e-5;

struct Outcome {
  int cases = 0, hits = 0, misses = 0, skipped = 0;
  int missed = 0, falseHits = 0, badTimes = 0, badContacts = 0;
  std::string first;  // the first failure, with its case number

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
  Real coord = std::max({std::fabs(point.x), std::fabs(point.y), std::fabs(point.z)});
  return 2e-3L * std::max(a.Size(), b.Size()) + 4 * coord * 1.2e-7L;
}

void CheckPair(const PairCase& c, int index, Outcome& out) {
  ModelPtr ma = Read(SpatialTreeOver({c.a[0], c.a[1], c.a[2]}, {{0, 1, 2}}));
  ModelPtr mb = Read(SpatialTreeOver({c.b[0], c.b[1], c.b[2]}, {{0, 1, 2}}));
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
  if (std::fabs(facing) < 1e-9L) {
    ++out.skipped;
    return;
  }
  Real size = std::max(a.start.Size(), b.start.Size());
  Meeting maybe;
  if (facing < 0) maybe = FirstContact(a.Scaled(1 + kShrink), b.Scaled(1 + kShrink), rigid);
  if (facing > 0 || (!maybe.hit && StayApart(a, b, kShrink * size))) {
    ++out.misses;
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
  Real lo = maybe.first - kToiSlack - (rigid ? 0 : Real(1) / 512), hi = sure.first + kToiSlack;
  if (toi < lo || toi > hi)
    out.Fail(out.badTimes, index,
             "time " + std::to_string(double(toi)) + " outside [" + std::to_string(double(lo)) + ", " +
                 std::to_string(double(hi)) + "]");
  Tri at = a.At(toi), bt = b.At(toi);
  for (const Contact& k : record.contacts) {
    V3 p = L(k.point);
    Real tol = ContactTolerance(at, bt, k.point);
    Real da = std::sqrt(PointTriangleSq(p, at)), db = std::sqrt(PointTriangleSq(p, bt));
    if (da > tol || db > tol) {
      out.Fail(out.badContacts, index,
               "contact " + std::to_string(double(da)) + " off A, " + std::to_string(double(db)) + " off B (tolerance " +
                   std::to_string(double(tol)) + ")");
      break;
    }
  }
}

struct Category {
  const char* name;
  std::function<PairCase(std::mt19937&)> make;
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
  };
  const unsigned seed = 20240611;
  for (const Category& cat : categories) {
    std::mt19937 rng(seed);
    Outcome out;
    for (int i = 0; i < 300; ++i) CheckPair(cat.make(rng), i, out);
    std::printf("%-22s %s\n", cat.name, out.Summary().c_str());
    EXPECT_EQ(out.missed + out.falseHits + out.badTimes + out.badContacts, 0)
        << cat.name << " (seed " << seed << "): " << out.Summary();
    // The reference decides nearly every case.
    EXPECT_LE(out.skipped, out.cases / 10) << cat.name << " (seed " << seed << ")";
    EXPECT_GT(out.hits, out.cases / 10) << cat.name << " (seed " << seed << ")";
    EXPECT_GT(out.misses, out.cases / 10) << cat.name << " (seed " << seed << ")";
  }
}
