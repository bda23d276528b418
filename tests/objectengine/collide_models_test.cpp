// Whole models through the collision test: fast blobs against the
// long-double reference (every pair of triangles), a passing pair that must
// not mask a later real meeting, and a spinning rod meeting a wall.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "gk/gkmatrix.h"
#include "objectengine/collisionshape.h"
#include "tests/objectengine/exactref.h"
#include "tests/objectengine/obbfixture.h"
#include "tests/objectengine/randomgeometry.h"

using namespace obbtest;
using namespace exactref;

namespace {

struct ModelSide {
  const OBBModel* model;
  PoseBlock pose;
  MovingTri Face(uint32_t i) const {
    const OBBFace& f = model->faces[i];
    const Float3 m[3] = {*f.v[0], *f.v[1], *f.v[2]};
    return Carry(pose, m);
  }
};

// A triangle's bounding sphere.
void Sphere(const Tri& t, V3& centre, Real& radius) {
  centre = t.Centroid();
  radius = 0;
  for (const V3& p : t.v) radius = std::max(radius, Len(p - centre));
}

struct ModelMeeting {
  Real sure = 2, maybe = 2;  // first certain meeting, earliest possible one
};

// Every facing pair of triangles of the two (translating) models; pairs whose
// bounding spheres stay apart over the step are passed over.
ModelMeeting Reference(const ModelSide& a, const ModelSide& b) {
  ModelMeeting m;
  std::vector<MovingTri> fb;
  for (uint32_t j = 0; j < b.model->numfaces; ++j) fb.push_back(b.Face(j));
  V3 v = L(b.pose.displacement) - L(a.pose.displacement);
  for (uint32_t i = 0; i < a.model->numfaces; ++i) {
    MovingTri ta = a.Face(i);
    V3 na = PlaceNormal(a.pose, a.model->faces[i].normal), ca;
    Real ra;
    Sphere(ta.start, ca, ra);
    for (uint32_t j = 0; j < b.model->numfaces; ++j) {
      V3 cb;
      Real rb;
      Sphere(fb[j].start, cb, rb);
      V3 d = cb - ca;
      Real s = Len2(v) > 0 ? Clamp01(-Dot(d, v) / Len2(v)) : 0;
      if (Len(d + v * s) > ra + rb + 1e-3L) continue;
      if (Dot(na, PlaceNormal(b.pose, b.model->faces[j].normal)) > 0) continue;
      // A pair meeting only after the first certain meeting changes nothing.
      Meeting maybe = FirstContact(ta.Scaled(1 + 1e-4L), fb[j].Scaled(1 + 1e-4L), true, m.sure);
      if (!maybe.hit) continue;
      m.maybe = std::min(m.maybe, maybe.first);
      Meeting sure = FirstContact(ta.Scaled(1 - 1e-4L), fb[j].Scaled(1 - 1e-4L), true, m.sure);
      if (sure.hit) m.sure = sure.first;
    }
  }
  return m;
}

Real DistanceToModel(const ModelSide& s, Real t, const V3& p) {
  Real best = HUGE_VALL;
  for (uint32_t i = 0; i < s.model->numfaces; ++i) best = std::min(best, PointTriangleSq(p, s.Face(i).At(t)));
  return std::sqrt(best);
}

CollisionShape Tree(const OBBModel* model) {
  CollisionShape s;
  s.kind = kShapeTree;
  s.model = const_cast<OBBModel*>(model);
  return s;
}

}  // namespace

// Blobs of 80 faces crossing each other's path fast, from well outside
// their bounding spheres.
TEST(CollideModels, FastBlobsAgainstEveryPairOfTriangles) {
  const unsigned seed = 4711;
  std::mt19937 g(seed);
  int hits = 0, misses = 0, skipped = 0;
  for (int i = 0; i < 60; ++i) {
    Fixture fa = randomgeometry::Blob(g), fb = randomgeometry::Blob(g);
    ModelPtr ma = Read(fa), mb = Read(fb);
    ModelSide a{ma.get(), {}}, b{mb.get(), {}};
    a.pose.position = randomgeometry::Cube(g, 3);
    a.pose.rotation = randomgeometry::Rotation(g);
    a.pose.displacement = randomgeometry::Cube(g, 0.5f);
    Float3 from = randomgeometry::Direction(g) * randomgeometry::U(g, 3, 6);
    b.pose.position = a.pose.position + from;
    b.pose.rotation = randomgeometry::Rotation(g);
    Float3 side = Cross(from, randomgeometry::Direction(g));
    b.pose.displacement = from * -2 + side * (randomgeometry::U(g, 1, 6.5f) / std::sqrt(LengthSquared(side)));
    CollisionRecord r;
    r.pose[0] = a.pose;
    r.pose[1] = b.pose;
    CollideShapes(Tree(ma.get()), Tree(mb.get()), r);
    ModelMeeting ref = Reference(a, b);
    std::string where = "seed " + std::to_string(seed) + " case " + std::to_string(i);
    if (ref.maybe > 1) {
      ++misses;
      EXPECT_TRUE(r.contacts.Empty()) << where;
      EXPECT_EQ(r.timeOfImpact, 1) << where;
      continue;
    }
    if (ref.sure > 1) {
      ++skipped;
      continue;
    }
    ++hits;
    ASSERT_FALSE(r.contacts.Empty()) << where << ": meets at " << double(ref.sure);
    EXPECT_GE(r.timeOfImpact, ref.maybe - 1e-5L) << where;
    EXPECT_LE(r.timeOfImpact, ref.sure + 1e-5L) << where;
    for (const Contact& k : r.contacts) {
      EXPECT_LE(DistanceToModel(a, r.timeOfImpact, L(k.point)), 5e-3L) << where;
      EXPECT_LE(DistanceToModel(b, r.timeOfImpact, L(k.point)), 5e-3L) << where;
    }
  }
  std::printf("fast blobs: %d meetings, %d misses, %d skipped\n", hits, misses, skipped);
  EXPECT_GT(hits, 10);
  EXPECT_GT(misses, 10);
  EXPECT_LE(skipped, 3);
}

// B's ceiling comes down on A's floor at 70 % of the step, moving sideways
// too. On the way B's blade passes A's post at 0.3 at the closest; on every
// axis of their test the two overlap at some time, but never all at once.
// That pair must neither report a time nor empty the record of the real
// meeting.
TEST(CollideModels, PassingPairDoesNotMaskALaterMeeting) {
  ModelPtr a = Read(SpatialTreeOver({{-1, -1, 0},
                                     {1, -1, 0},
                                     {1, 1, 0},
                                     {-1, 1, 0},
                                     {5.15625f, -0.359375f, 0.40625f},
                                     {5.40625f, 0.140625f, 0.296875f},
                                     {5.203125f, 0.5625f, 0.625f}},
                                    {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}}));
  ModelPtr b = Read(SpatialTreeOver({{1.5f, -1, 7},
                                     {3.5f, -1, 7},
                                     {3.5f, 1, 7},
                                     {1.5f, 1, 7},
                                     {7.296875f, -0.421875f, 4.5625f},
                                     {7.65625f, 0.8125f, 4.59375f},
                                     {7.8125f, 0.515625f, 4.296875f}},
                                    {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}}));
  for (bool postFirst : {false, true}) {
    // Either order of the pairs in the descent.
    CollisionRecord r;
    r.pose[1].displacement = {-4, 0, -10};
    if (postFirst) {
      std::swap(r.pose[0], r.pose[1]);
      CollideShapes(Tree(b.get()), Tree(a.get()), r);
    } else {
      CollideShapes(Tree(a.get()), Tree(b.get()), r);
    }
    EXPECT_NEAR(r.timeOfImpact, 0.7f, 1e-5f) << postFirst;
    ASSERT_FALSE(r.contacts.Empty()) << postFirst;
    for (const Contact& k : r.contacts) {
      EXPECT_NEAR(k.point.z, 0, 1e-4f);
      EXPECT_LE(std::fabs(k.point.x), 1 + 1e-4f);
      EXPECT_NEAR(std::fabs(k.normal.z), 1, 1e-5f);
    }
  }
}

// A rod along y from the object's position, spinning about z: its tip, 3
// out, sweeps toward +x as the object's own step turns it (a point at r
// moves by -Θ × r), and meets a wall at x = 0.3 half way through the step.
TEST(CollideModels, SpinningRodMeetsAWall) {
  ModelPtr wall = Read(SpatialTreeOver({{0.3f, -5, -1}, {0.3f, 5, -1}, {0.3f, 5, 1}, {0.3f, -5, 1}},
                                       {{0, 2, 1}, {0, 3, 2}}));  // facing -x
  ModelPtr rod = Read(SpatialTreeOver({{-0.05f, 0, 0}, {0.05f, 0, 0}, {0, 3, 0}}, {{0, 1, 2}}));
  CollisionRecord r;
  r.pose[1].angularDisplacement = {0, 0, 0.2f};
  CollideShapes(Tree(wall.get()), Tree(rod.get()), r);
  EXPECT_NEAR(r.timeOfImpact, 0.5f, 1e-4f);
  ASSERT_FALSE(r.contacts.Empty());
  for (const Contact& k : r.contacts) {
    EXPECT_NEAR(k.point.x, 0.3f, 1e-3f);
    EXPECT_NEAR(k.point.y, 3, 1e-2f);
  }
  // Spinning the other way the tip turns away: the wall is not reached.
  CollisionRecord away;
  away.pose[1].angularDisplacement = {0, 0, -0.2f};
  CollideShapes(Tree(wall.get()), Tree(rod.get()), away);
  EXPECT_TRUE(away.contacts.Empty());
  EXPECT_EQ(away.timeOfImpact, 1);
}

// The end-of-step orientation is the object's own integration: the model's
// axes end where the straight-line motion of their points (-Θ × r) takes
// them, to second order in the turn.
TEST(CollideModels, EndOfStepTurnsAsTheObjectIntegrates) {
  std::mt19937 g(99);
  for (int i = 0; i < 50; ++i) {
    PoseBlock pose;
    pose.rotation = randomgeometry::Rotation(g);
    pose.angularDisplacement = randomgeometry::Direction(g) * randomgeometry::U(g, 0.01f, 0.3f);
    Quat q;
    Matrix3ToQuat(q, pose.rotation);
    q.IntegrateAngularVelocity(pose.angularDisplacement);
    Matrix3 engine, end;
    QuatToMatrix3(engine, q);
    EndRotation(end, pose);
    StepEnd step = EndOfStep(pose);
    EXPECT_TRUE(step.turning);
    float theta2 = LengthSquared(pose.angularDisplacement);
    for (int k = 0; k < 3; ++k) {
      Float3 axis{k == 0 ? 1.0f : 0, k == 1 ? 1.0f : 0, k == 2 ? 1.0f : 0};
      Float3 r = PoseDirection(pose.rotation, axis);
      Float3 moved = r - Cross(pose.angularDisplacement, r);
      Float3 turned = PoseDirection(end, axis);
      EXPECT_NEAR(turned.x, PoseDirection(engine, axis).x, 1e-6f);
      EXPECT_LE(std::sqrt(LengthSquared(turned - moved)), theta2) << "case " << i;
      // The spread covers the gap between the two.
      EXPECT_LE(std::sqrt(LengthSquared(turned - moved)), step.spread) << "case " << i;
    }
  }
}
