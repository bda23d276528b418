// Compiled on its own: its helpers share names with other tests of the folder.
// The distance and ray queries against the long-double reference, which
// looks at every triangle, by category of model and pose. Answers the
// reference cannot call either way (within 1e-5 of the model's size) are
// skipped and counted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "objectengine/modelqueries.h"
#include "tests/objectengine/exactref.h"
#include "tests/objectengine/obbfixture.h"
#include "tests/objectengine/randomgeometry.h"

using namespace obbtest;
using namespace exactref;
using namespace randomgeometry;

namespace {

struct QueryCase {
  Fixture model;
  PoseBlock pose;
};

// A model with its triangles and normals already moved to world space in long double, as the
// reference needs them. tris and normals run parallel to the model's faces. The model is only
// pointed to, so it must outlive this.
struct Placed {
  const OBBModel* model;
  PoseBlock pose;
  std::vector<Tri> tris;
  std::vector<V3> normals;
  Real size = 0;  // the placed model's radius
  V3 centre;

  Placed(const OBBModel* m, const PoseBlock& p) : model(m), pose(p) {
    // The centre is where the model's own origin lands, not the middle of its vertices; size is
    // the farthest placed vertex from it, so it includes the pose's scale.
    centre = L(p.position);
    for (uint32_t i = 0; i < m->numfaces; ++i) {
      const OBBFace& f = m->faces[i];
      tris.push_back({{Place(p, *f.v[0]), Place(p, *f.v[1]), Place(p, *f.v[2])}});
      normals.push_back(PlaceNormal(p, f.normal));
      for (const V3& v : tris.back().v) size = std::max(size, Len(v - centre));
    }
  }
  // Compares squares and takes one root at the end; without triangles the answer is infinite.
  Real Distance(const V3& p) const {
    Real best = HUGE_VALL;
    for (const Tri& t : tris) best = std::min(best, PointTriangleSq(p, t));
    return std::sqrt(best);
  }
};

struct Tally {
  int checks = 0, skipped = 0, wrong = 0;
  std::string first;
  void Fail(const std::string& what) {
    // Only the first failure's text is kept; later ones just raise the count.
    if (!wrong++) first = what;
  }
};

// How far an output point may lie from where it should: the rounding of its
// float world coordinates, and 1e-5 of the model's size.
Real PointTolerance(const Placed& p, const Float3& point) {
  // For a coordinate of 1e6 the rounding term is 2 * 1e6 * 1.2e-7 = 0.24, which far outweighs 1e-5
  // of a model of size 1.
  Real coord = std::max({std::fabs(point.x), std::fabs(point.y), std::fabs(point.z)});
  return 1e-5L * p.size + 2 * coord * 1.2e-7L;
}

// The length is drawn evenly from 0 to reach, not by volume, so points crowd toward the centre.
V3 RandomAround(std::mt19937& g, const Placed& p, Real reach) {
  Float3 d = Direction(g);
  return p.centre + L(d) * (reach * U(g, 0, 1));
}

struct Hit {
  std::vector<Contact> contacts;
};

// Brackets the number of crossings between those the reference is sure of and those it can't rule
// out, then checks that each reported contact lies on the ray and on a face with the same normal.
void CheckRay(const Placed& p, const V3& s, const V3& e, const std::string& where, Tally& t) {
  Float3 start{float(s.x), float(s.y), float(s.z)}, end{float(e.x), float(e.y), float(e.z)};
  // The reference starts from the rounded floats, so both sides are asked about the same segment.
  V3 s0 = L(start), e0 = L(end);
  Hit hit;
  float r = RayCastObject(
      p.model, p.pose.position, p.pose.rotation, p.pose.scale, start, end,
      [](const Contact& c, const Float3*, void* user) { static_cast<Hit*>(user)->contacts.push_back(c); }, &hit);
  int sure = 0, maybe = 0;
  Real margin = 1e-6L * p.size;
  V3 dir = e0 - s0;
  // The lengthened segment and enlarged triangles can only add crossings, which gives the upper
  // bound; the shrunk triangles below give the lower one.
  V3 s1 = s0 - dir * (margin / Len(dir)), e1 = e0 + dir * (margin / Len(dir));
  for (const Tri& tri : p.tris) {
    V3 n = Cross(tri.v[1] - tri.v[0], tri.v[2] - tri.v[0]);
    // Signed distances of the two ends from the triangle's plane. An end within the margin of it
    // could fall on either side after rounding, so such a triangle can't count as sure.
    Real d0 = Dot(n, s0 - tri.v[0]) / Len(n), d1 = Dot(n, e0 - tri.v[0]) / Len(n);
    bool clear = std::fabs(d0) > margin && std::fabs(d1) > margin;
    if (clear && SegmentMeetsTriangle(s0, e0, tri.Scaled(1 - 1e-5L))) ++sure;
    if (SegmentMeetsTriangle(s1, e1, tri.Scaled(1 + 1e-5L))) ++maybe;
  }
  ++t.checks;
  // A skipped ray is still held to the range: with sure 1 and maybe 2, one or two contacts pass
  // and none or three fail.
  if (sure != maybe) ++t.skipped;
  int n = int(hit.contacts.size());
  // The return value has to agree with the callbacks: 0 exactly when at least one contact came.
  if (n < sure || n > maybe || (r == 0) != (n > 0)) {
    t.Fail(where + ": ray crossed " + std::to_string(n) + ", reference " + std::to_string(sure) + ".." +
           std::to_string(maybe));
    return;
  }
  for (const Contact& c : hit.contacts) {
    V3 x = L(c.point);
    Real tol = PointTolerance(p, c.point);
    // A segment from x to x is a point, so this is the distance from the contact to the ray.
    if (std::sqrt(SegmentSegmentSq(s0, e0, x, x)) > tol) return t.Fail(where + ": crossing off the ray");
    bool onFace = false;
    // Position and normal must match on the same triangle; a point on one face with the normal of
    // another is refused.
    for (size_t i = 0; i < p.tris.size() && !onFace; ++i)
      onFace = PointTriangleSq(x, p.tris[i]) <= tol * tol && Len(L(c.normal) - p.normals[i]) < 1e-5L;
    if (!onFace) return t.Fail(where + ": crossing off the model or with another normal");
  }
}

// Compares the yes or no answer with the smallest distance from the segment to a triangle.
void CheckSegment(const Placed& p, const V3& s, const V3& e, float radius, const std::string& where, Tally& t) {
  Float3 start{float(s.x), float(s.y), float(s.z)}, end{float(e.x), float(e.y), float(e.z)};
  Real best = HUGE_VALL;
  for (const Tri& tri : p.tris) best = std::min(best, SegmentTriangleSq(L(start), L(end), tri));
  best = std::sqrt(best);
  ++t.checks;
  Real margin = 1e-5L * p.size;
  bool got = OBBModel::IntersectSegment(p.model, p.pose.position, p.pose.rotation, p.pose.scale, start, end, radius);
  // Too close to the radius to call. The check was already counted, so the share of skipped ones
  // is taken over all of them.
  if (std::fabs(best - radius) <= margin) {
    ++t.skipped;
    return;
  }
  if (got != (best < radius))
    t.Fail(where + ": within " + std::to_string(radius) + " said " + (got ? "yes" : "no") + ", distance " +
           std::to_string(double(best)));
}

// The query returns a squared distance, so its root is compared. The limit of 1e30 is far beyond
// the squared distances met here, so it doesn't cut the search short.
void CheckPoint(const Placed& p, const V3& q, const std::string& where, Tally& t) {
  Float3 point{float(q.x), float(q.y), float(q.z)}, closest{7, 7, 7}, normal;
  float got =
      DistanceToObjectModel(p.model, p.pose.position, p.pose.rotation, p.pose.scale, point, &closest, &normal, 1e30f);
  Real want = p.Distance(L(point));
  ++t.checks;
  Real tol = PointTolerance(p, point);
  if (std::fabs(std::sqrt(Real(got)) - want) > tol)
    return t.Fail(where + ": distance " + std::to_string(std::sqrt(got)) + ", reference " +
                  std::to_string(double(want)));
  // Two conditions, since either alone can hold for a wrong point: it must be at the right
  // distance from the query point, and it must lie on the model.
  if (std::fabs(Len(L(closest) - L(point)) - want) > tol || p.Distance(L(closest)) > tol)
    t.Fail(where + ": closest point off");
}

void CheckPair(const Placed& a, const Placed& b, const std::string& where, Tally& t) {
  Float3 pa, pb;
  float got = ModelDistance(a.model, b.model, a.pose, b.pose, &pa, &pb);
  // Every pair of triangles, except those whose bounding spheres are already
  // farther apart than the nearest pair found.
  auto sphere = [](const Tri& t, V3& c, Real& r) {
    c = t.Centroid();
    r = 0;
    for (const V3& v : t.v) r = std::max(r, Len(v - c));
  };
  // B's spheres are worked out once, as they are needed again for each triangle of A.
  std::vector<std::pair<V3, Real>> sb(b.tris.size());
  for (size_t j = 0; j < b.tris.size(); ++j) sphere(b.tris[j], sb[j].first, sb[j].second);
  Real want = HUGE_VALL;
  for (const Tri& ta : a.tris) {
    V3 ca;
    Real ra;
    sphere(ta, ca, ra);
    for (size_t j = 0; j < b.tris.size(); ++j) {
      // A lower bound on the distance between the two triangles; negative when the spheres
      // overlap.
      Real gap = Len(ca - sb[j].first) - ra - sb[j].second;
      // want is still a square here. The sign test matters because a gap of -3 squares to 9 and
      // would wrongly drop an overlapping pair once want is below that.
      if (gap > 0 && gap * gap >= want) continue;
      want = std::min(want, TriangleTriangleSq(ta, b.tris[j]));
    }
  }
  want = std::sqrt(want);
  ++t.checks;
  // Both closest points are rounded to float, so their tolerances add up.
  Real tol = PointTolerance(a, pa) + PointTolerance(b, pb);
  if (std::fabs(std::sqrt(Real(got)) - want) > tol)
    return t.Fail(where + ": distance " + std::to_string(std::sqrt(got)) + ", reference " +
                  std::to_string(double(want)));
  // The nearest pair need not be unique, so the points aren't compared with the reference's own;
  // each must lie on its model and they must be the right distance apart.
  if (a.Distance(L(pa)) > tol || b.Distance(L(pb)) > tol || std::fabs(Len(L(pa) - L(pb)) - want) > tol)
    t.Fail(where + ": closest points off");
}

// A cloud of 30 slivers within 1 of the origin.
Fixture SliverCloud(std::mt19937& g) {
  std::vector<Float3> v;
  std::vector<std::array<uint16_t, 3>> f;
  for (int i = 0; i < 30; ++i) {
    Float3 t[3];
    Sliver(g, U(g, 0.3f, 0.8f), t);
    Float3 at = Cube(g, 0.5f);
    for (const Float3& p : t) v.push_back(p + at);
    // Slivers share no vertices: number 29 uses 87, 88 and 89 of the 90.
    f.push_back({uint16_t(3 * i), uint16_t(3 * i + 1), uint16_t(3 * i + 2)});
  }
  return SpatialTreeOver(v, f);
}

Fixture TinyBlob(std::mt19937& g) {
  Fixture fx = Blob(g);
  for (Float3& v : fx.verts) v = v * 1e-3f;
  std::vector<Float3> verts = fx.verts;
  // The tree is built anew over the shrunk vertices, so that its boxes fit them and not the
  // full-size blob.
  return SpatialTreeOver(verts, fx.faces);
}

PoseBlock RandomPose(std::mt19937& g, float far = 0) {
  PoseBlock pose;
  // With far at 1e6 the position loses detail: floats just below 1e6 are 0.0625 apart.
  pose.position = Cube(g, 3) + Direction(g) * far;
  pose.rotation = Rotation(g);
  return pose;
}

struct Category {
  const char* name;
  std::function<QueryCase(std::mt19937&)> make;
};

}  // namespace

TEST(ModelQueriesReference, QueriesByCategory) {
  const Category categories[] = {
      {"plain",
       [](std::mt19937& g) {
         // Braces evaluate from left to right, so the blob is drawn from g before the pose.
         return QueryCase{Blob(g), RandomPose(g)};
       }},
      {"uniform scale",
       [](std::mt19937& g) {
         QueryCase c{Blob(g), RandomPose(g)};
         float k = U(g, 0.2f, 5);
         c.pose.scale = {k, k, k};
         return c;
       }},
      {"non-uniform scale",
       [](std::mt19937& g) {
         QueryCase c{Blob(g), RandomPose(g)};
         // Axes may differ by up to 3 / 0.3 = 10 times, so a face's normal no longer follows from
         // the rotation alone.
         c.pose.scale = {U(g, 0.3f, 3), U(g, 0.3f, 3), U(g, 0.3f, 3)};
         return c;
       }},
      {"1e4 from the origin",
       [](std::mt19937& g) {
         return QueryCase{Blob(g), RandomPose(g, 1e4f)};
       }},
      {"1e5 from the origin",
       [](std::mt19937& g) {
         return QueryCase{Blob(g), RandomPose(g, 1e5f)};
       }},
      {"1e6 from the origin",
       [](std::mt19937& g) {
         return QueryCase{Blob(g), RandomPose(g, 1e6f)};
       }},
      {"tiny triangles",
       [](std::mt19937& g) {
         return QueryCase{TinyBlob(g), RandomPose(g)};
       }},
      {"slivers",
       [](std::mt19937& g) {
         return QueryCase{SliverCloud(g), RandomPose(g)};
       }},
  };
  const unsigned seed = 77;
  for (const Category& cat : categories) {
    // Restarted for each category, so adding or changing one leaves the cases of the others as
    // they were.
    std::mt19937 g(seed);
    Tally rays, segments, points, pairs;
    for (int i = 0; i < 40; ++i) {
      QueryCase c = cat.make(g);
      ModelPtr model = Read(c.model);
      // Points into model, which is declared first and so is destroyed after it.
      Placed p(model.get(), c.pose);
      std::string where = std::string(cat.name) + " case " + std::to_string(i);
      for (int k = 0; k < 4; ++k) {
        // Rays from outside through the model's neighbourhood, and short
        // ones from just outside to within.
        V3 from = p.centre + L(Direction(g)) * (2 * p.size);
        // Ending at twice the random point minus from puts that point at the ray's middle: from 4
        // through 1 on an axis ends at -2.
        CheckRay(p, from, RandomAround(g, p, p.size) * 2 - from, where, rays);
        CheckRay(p, p.centre + L(Direction(g)) * (p.size * U(g, 1, 1.3f)), RandomAround(g, p, 0.5L * p.size), where,
                 rays);
        // Short segments with a radius about it; points near and far.
        V3 s = RandomAround(g, p, 1.5L * p.size), e = s + L(Direction(g)) * (p.size * U(g, 0.1f, 1.5f));
        CheckSegment(p, s, e, float(p.size * U(g, 0.01f, 0.3f)), where, segments);
        CheckPoint(p, RandomAround(g, p, 2 * p.size), where, points);
        // Right at a face: a point just off its inside, a segment through it
        // with a hair's radius.
        const Tri& face = p.tris[g() % p.tris.size()];
        Real u = U(g, 0, 1), w = U(g, 0, 1);
        // Folds the unit square onto the triangle: u = 0.8, w = 0.7 would lie outside and become
        // 0.2 and 0.3.
        if (u + w > 1) u = 1 - u, w = 1 - w;
        V3 on = face.v[0] + (face.v[1] - face.v[0]) * u + (face.v[2] - face.v[0]) * w;
        V3 n = Cross(face.v[1] - face.v[0], face.v[2] - face.v[0]);
        // Made unit length so that the offset below is a true distance, up to 5% of the size to
        // either side of the face.
        n = n * (1 / Len(n));
        CheckPoint(p, on + n * (p.size * U(g, -0.05f, 0.05f)), where, points);
        V3 d = L(Direction(g)) * (p.size * U(g, 0.05f, 0.5f));
        // The segment's middle is on the face, so before rounding its distance is 0. The radius,
        // 1e-4 of the size, is ten times the skip margin, which keeps the case decidable.
        CheckSegment(p, on - d, on + d, float(p.size * 1e-4L), where, segments);
      }
      // A coarse blob of the same size a little way off.
      Fixture coarse = Blob(g, true);
      std::vector<Float3> verts = coarse.verts;
      // Brings the blob to the radius of the case's model, so a tiny model meets a tiny partner.
      for (Float3& v : verts) v = v * (c.model.radius / coarse.radius);
      ModelPtr other = Read(SpatialTreeOver(verts, coarse.faces));
      PoseBlock near = c.pose;
      near.rotation = Rotation(g);
      // Each model reaches roughly one size from its centre, so the range covers overlapping pairs
      // as well as separate ones.
      V3 at = p.centre + L(Direction(g)) * (p.size * U(g, 0.5f, 2.5f));
      near.position = {float(at.x), float(at.y), float(at.z)};
      near.scale = c.pose.scale;
      CheckPair(p, Placed(other.get(), near), where, pairs);
    }
    for (auto [name, t] : {std::pair<const char*, Tally*>{"ray casts", &rays},
                           {"segments", &segments},
                           {"points", &points},
                           {"model pairs", &pairs}}) {
      std::printf("%-20s %-12s %d checks, %d skipped, %d wrong%s%s\n", cat.name, name, t->checks, t->skipped, t->wrong,
                  t->wrong ? "; first: " : "", t->first.c_str());
      EXPECT_EQ(t->wrong, 0) << cat.name << " " << name << " (seed " << seed << "): " << t->first;
      // At most one in twenty: 40 cases of 4 rounds with 2 rays each make 320 checks, so 16 may be
      // skipped. Without this limit a category could pass by skipping nearly everything.
      EXPECT_LE(t->skipped, t->checks / 20) << cat.name << " " << name << " (seed " << seed << ")";
    }
  }
}
