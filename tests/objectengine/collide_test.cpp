#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "gk/gkmatrix.h"
#include "gk/gkquat.h"
#include "objectengine/collisionshape.h"
#include "tests/objectengine/obbfixture.h"

using namespace obbtest;

namespace {

// A square of two triangles in the plane z = 0 facing +z (or -z), side 2
// centred on the origin.
ModelPtr Square(bool up, float radius = 0) {
  std::vector<std::array<uint16_t, 3>> faces = up ? std::vector<std::array<uint16_t, 3>>{{0, 1, 2}, {0, 2, 3}}
                                                  : std::vector<std::array<uint16_t, 3>>{{0, 2, 1}, {0, 3, 2}};
  Fixture fx = TreeOver({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, faces);
  if (radius > 0) fx.radius = radius;
  return Read(fx);
}

// A line model: one segment along z from -2 to 2 (first and third vertex equal).
ModelPtr Line() {
  Fixture fx = TreeOver({{0, 0, -2}, {0, 0, 2}}, {{0, 1, 0}});
  fx.radius = 25;
  return Read(fx);
}

CollisionRecord At(const Float3& a, const Float3& b) {
  CollisionRecord r;
  r.pose[0].position = a;
  r.pose[1].position = b;
  return r;
}

CollisionShape Shape(int kind, OBBModel* model, float radius = 0) {
  CollisionShape s;
  s.kind = kind;
  s.model = model;
  s.radius = radius;
  s.radiusSquared = radius * radius;
  return s;
}

}  // namespace

TEST(Collide, DispatchByShapeKinds) {
  ModelPtr tree = Square(true), line = Line();
  struct Case {
    int kindA, kindB;
    bool hits;
  } cases[] = {
      {kShapeTree, kShapeLine, true},    {kShapeLine, kShapeTree, true},      {kShapeTree, kShapeSphere, true},
      {kShapeSphere, kShapeTree, true},  {kShapeLine, kShapeLine, false},     {kShapeLine, kShapeSphere, false},
      {kShapeSphere, kShapeLine, false}, {kShapeSphere, kShapeSphere, false}, {kShapeNone, kShapeTree, false},
      {kShapeTree, kShapeNone, false},
  };
  for (const Case& c : cases) {
    auto model = [&](int kind) { return kind == kShapeLine ? line.get() : tree.get(); };
    CollisionRecord r = At({0, 0, 0}, {0.2f, 0.3f, 0.5f});
    CollideShapes(Shape(c.kindA, model(c.kindA), 1), Shape(c.kindB, model(c.kindB), 1), r);
    EXPECT_EQ(!r.contacts.Empty(), c.hits) << c.kindA << "-" << c.kindB;
    EXPECT_EQ(r.timeOfImpact, c.hits ? 0.0f : 1.0f) << c.kindA << "-" << c.kindB;
  }
}

TEST(Collide, TreeAgainstLineCrossingsAndNormals) {
  // Two squares, one above the other, pierced by one vertical line.
  Fixture fx = TreeOver({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}},
                        {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}});
  ModelPtr deck = Read(fx), line = Line();
  CollisionRecord r = At({0, 0, 0}, {0.5f, -0.2f, 0});
  CollideShapes(Shape(kShapeTree, deck.get()), Shape(kShapeLine, line.get()), r);
  ASSERT_EQ(r.contacts.Size(), 2u);
  EXPECT_EQ(r.timeOfImpact, 0);
  for (const Contact& c : r.contacts) {
    EXPECT_NEAR(c.point.x, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(c.normal.z, 1);  // the tree's face normal
  }
  // The line first: its edge crosses the tree's face, the normal is negated.
  CollisionRecord back = At({0.5f, -0.2f, 0}, {0, 0, 0});
  CollideShapes(Shape(kShapeLine, line.get()), Shape(kShapeTree, deck.get()), back);
  ASSERT_EQ(back.contacts.Size(), 2u);
  EXPECT_FLOAT_EQ(back.contacts[0].normal.z, -1);
  // Moved aside, nothing.
  CollisionRecord miss = At({0, 0, 0}, {1.5f, 0, 0});
  CollideShapes(Shape(kShapeTree, deck.get()), Shape(kShapeLine, line.get()), miss);
  EXPECT_TRUE(miss.contacts.Empty());
  EXPECT_EQ(miss.timeOfImpact, 1);
}

TEST(Collide, BoundingSpheresMustOverlapStrictly) {
  Fixture fx = TreeOver({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}}, {{0, 1, 2}});
  fx.radius = 0.25f;
  ModelPtr small = Read(fx), line = Line();
  // Radii 0.25 + 25 equal the distance: not tested although the shapes cross.
  for (float d : {25.25f, 25.2f}) {
    Fixture big = TreeOver({{0, 0, -30}, {0, 0, 30}}, {{0, 1, 0}});
    big.radius = 25;
    ModelPtr longLine = Read(big);
    CollisionRecord r = At({0, 0, 0}, {0, 0, d});
    // The line reaches back through the triangle from its own position.
    CollideShapes(Shape(kShapeTree, small.get()), Shape(kShapeLine, longLine.get()), r);
    EXPECT_EQ(!r.contacts.Empty(), d < 25.25f) << d;
  }
}

TEST(Collide, SphereAgainstTreeGivesOneContact) {
  ModelPtr tree = Square(true);
  // Centred over the shared diagonal: both leaves are within reach.
  CollisionRecord r = At({0, 0, 0}, {0.1f, 0.1f, 0.5f});
  CollideShapes(Shape(kShapeTree, tree.get()), Shape(kShapeSphere, nullptr, 1), r);
  ASSERT_EQ(r.contacts.Size(), 1u);
  EXPECT_EQ(r.timeOfImpact, 0);
  EXPECT_NEAR(r.contacts[0].point.z, 0, 1e-6f);
  // The normal points from the first shape to the second: out of the tree.
  EXPECT_FLOAT_EQ(r.contacts[0].normal.z, 1);
  // The sphere first: the record's poses are swapped and stay so, and the
  // normal points into the tree.
  CollisionRecord s = At({0.1f, 0.1f, 0.5f}, {0, 0, 0});
  CollideShapes(Shape(kShapeSphere, nullptr, 1), Shape(kShapeTree, tree.get()), s);
  ASSERT_EQ(s.contacts.Size(), 1u);
  EXPECT_FLOAT_EQ(s.contacts[0].normal.z, -1);
  EXPECT_FLOAT_EQ(s.pose[0].position.x, 0);
  EXPECT_FLOAT_EQ(s.pose[1].position.x, 0.1f);
  // Out of reach.
  CollisionRecord far = At({0, 0, 0}, {0, 0, 1.5f});
  CollideShapes(Shape(kShapeTree, tree.get()), Shape(kShapeSphere, nullptr, 1), far);
  EXPECT_TRUE(far.contacts.Empty());
}

TEST(Collide, SweptTreesMeetPartWayThroughTheStep) {
  ModelPtr floor = Square(true), ceiling = Square(false), sameWay = Square(true);
  struct Case {
    const char* name;
    OBBModel* b;
    float speed;  // of A along +z, per step; B waits at z = 10
    float toi;    // 1: no impact
  } cases[] = {
      {"meets at 40 %", ceiling.get(), 25, 0.4f},
      {"falls short", ceiling.get(), 9, 1},
      {"same facing", sameWay.get(), 25, 1},
  };
  for (const Case& c : cases) {
    CollisionRecord r = At({0, 0, 0}, {0, 0, 10});
    r.pose[0].displacement = {0, 0, c.speed};
    CollideShapes(Shape(kShapeTree, floor.get()), Shape(kShapeTree, c.b), r);
    EXPECT_NEAR(r.timeOfImpact, c.toi, 1e-5f) << c.name;
    EXPECT_EQ(r.contacts.Empty(), c.toi == 1) << c.name;
    for (const Contact& k : r.contacts) EXPECT_NEAR(k.point.z, 10, 1e-3f) << c.name;
  }
}

TEST(Collide, SweptKeepsOnlyTheEarliestContacts) {
  // A holds two squares, the upper one 2 units higher: it reaches B first.
  Fixture fx = TreeOver({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {-1, -1, 2}, {1, -1, 2}, {1, 1, 2}},
                        {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}});
  ModelPtr a = Read(fx), ceiling = Square(false);
  CollisionRecord r = At({0, 0, 0}, {0, 0, 10});
  r.pose[0].displacement = {0, 0, 20};
  CollideShapes(Shape(kShapeTree, a.get()), Shape(kShapeTree, ceiling.get()), r);
  EXPECT_NEAR(r.timeOfImpact, 0.4f, 1e-5f);
  ASSERT_FALSE(r.contacts.Empty());
  for (const Contact& k : r.contacts) EXPECT_NEAR(k.point.z, 10, 1e-3f);
}

TEST(Collide, BoxPrunes) {
  OBBNode box;
  box.axis[0] = {1, 0, 0}, box.axis[1] = {0, 1, 0}, box.axis[2] = {0, 0, 1};
  box.half[0] = box.half[1] = box.half[2] = 1;
  PoseBlock here, there;
  Quat q{0, 0, std::sin(0.3926991f), std::cos(0.3926991f)};  // 45 degrees about z
  QuatToMatrix3(there.rotation, q);
  struct Case {
    Float3 at;
    Float3 move;  // of the second box over the step
    bool staticApart, sweptApart;
  } cases[] = {
      {{2.3f, 0, 0}, {0, 0, 0}, false, false},  // rotated corner reaches in
      {{2.5f, 2.5f, 0}, {0, 0, 0}, true, true},
      {{0, 0, 5}, {0, 0, -10}, true, false},  // passes through during the step
      {{0, 0, 5}, {0, 0, 3}, true, true},     // moves away
      {{0, 0, 5}, {6, 0, -10}, true, false},
  };
  for (const Case& c : cases) {
    there.position = c.at;
    there.displacement = c.move;
    NodeTransform xa, xb;
    SweptNodeTransform(xa, box, here, EndOfStep(here));
    SweptNodeTransform(xb, box, there, EndOfStep(there));
    EXPECT_EQ(BoxBoxStatic(box, box, xa, xb), c.staticApart) << c.at.x << "," << c.at.y << "," << c.at.z;
    EXPECT_EQ(BoxBoxSwept(box, box, xa, xb), c.sweptApart) << c.at.x << "," << c.at.y << "," << c.at.z;
  }
  NodeTransform xf;
  StaticNodeTransform(xf, box, here);
  EXPECT_FALSE(BoxSphereApart(box, {1.5f, 0, 0}, 0.6f, xf));
  EXPECT_TRUE(BoxSphereApart(box, {1.8f, 1.8f, 0}, 1.0f, xf));  // beyond the corner along the diagonal
  EXPECT_FALSE(BoxSphereApart(box, {1.5f, 1.5f, 0}, 1.0f, xf));
}

TEST(Collide, SweptTreesFollowTheObjectsAxes) {
  // Both objects turned so that their +z points along world -y.
  Matrix3 turned{{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}};
  ModelPtr floor = Square(true), ceiling = Square(false);
  CollisionRecord r = At({0, 0, 0}, {0, -10, 0});
  r.pose[0].rotation = r.pose[1].rotation = turned;
  r.pose[0].displacement = {0, -25, 0};
  CollideShapes(Shape(kShapeTree, floor.get()), Shape(kShapeTree, ceiling.get()), r);
  EXPECT_NEAR(r.timeOfImpact, 0.4f, 1e-5f);
  ASSERT_FALSE(r.contacts.Empty());
  for (const Contact& k : r.contacts) {
    EXPECT_NEAR(k.point.y, -10, 1e-3f);
    EXPECT_NEAR(std::fabs(k.normal.y), 1, 1e-5f);
  }
}

TEST(Collide, FlatLeavesMeetWhereverTheirZeroAxisIsStored) {
  // One triangle each; B comes at A. Each leaf box has no thickness along
  // its triangle's normal and stores that axis as zeros in the slot of the
  // row; both objects either only B moves or both drift alike, which
  // leaves the meeting where it is.
  const std::vector<Float3> a = {{0x1.698f4p-1f, -0x1.e6046cp-2f, -0x1.87ce2ap-1f},
                                 {-0x1.46a144p-2f, 0x1.0af36p-3f, 0x1.1e798p-2f},
                                 {0x1.a9153p-2f, 0x1.f30ep-3f, 0x1.8d4aa8p-1f}};
  const std::vector<Float3> b = {{0x1.edf7ap-3f, 0x1.18329p-3f, 0x1.a80538p-3f},
                                 {0x1.82becep+0f, 0x1.99ad16p-1f, 0x1.54062p-1f},
                                 {0x1.4ad2cep-1f, 0x1.213d0ep+0f, 0x1.2dab4ep-1f}};
  const Float3 approach{0x1.04d97ep+1f, -0x1.3b651p+0f, 0x1.4c565p-2f};
  const Float3 drift{0.3f, -0.2f, 0.1f};
  for (int slot = 0; slot < 3; ++slot) {
    Fixture fa = SpatialTreeOver(a, {{0, 1, 2}}), fb = SpatialTreeOver(b, {{0, 1, 2}});
    FitLeaves(fa, slot);
    FitLeaves(fb, slot);
    ModelPtr ma = Read(fa), mb = Read(fb);
    for (bool drifting : {false, true}) {
      CollisionRecord r = At({0, 0, 0}, {0, 0, 0});
      r.pose[0].displacement = drifting ? drift : Float3{};
      r.pose[1].displacement = drifting ? approach + drift : approach;
      CollideShapes(Shape(kShapeTree, ma.get()), Shape(kShapeTree, mb.get()), r);
      EXPECT_NEAR(r.timeOfImpact, 0.109025f, 2e-6f) << "zero axis in slot " << slot << (drifting ? ", drifting" : "");
      EXPECT_EQ(r.contacts.Size(), 1u) << "zero axis in slot " << slot << (drifting ? ", drifting" : "");
    }
  }
}

TEST(Collide, SphereCrossingAThinSlabWithinTheStep) {
  // A slab 0.2 thick (two squares back to back at z = ±0.1), a sphere of
  // radius 0.5 from z = 3 to z = -3 over the step: apart at both ends, it
  // first touches the upper face when its centre is at z = 0.6.
  Fixture fx = TreeOver({{-1, -1, 0.1f}, {1, -1, 0.1f}, {1, 1, 0.1f}, {-1, 1, 0.1f}, {-1, -1, -0.1f},
                         {1, -1, -0.1f}, {1, 1, -0.1f}, {-1, 1, -0.1f}},
                        {{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6}});
  ModelPtr slab = Read(fx);
  struct Case {
    const char* name;
    Float3 sphereAt, sphereMove, slabMove;
    float toi;  // 1: no contact
    float contactZ;
  } cases[] = {
      {"through the slab", {0.2f, 0.3f, 3}, {0, 0, -6}, {0, 0, 0}, 0.4f, 0.1f},
      {"the slab moving through it", {0.2f, 0.3f, 3}, {0, 0, 0}, {0, 0, 6}, 0.4f, 2.5f},
      {"both moving the same way", {0.2f, 0.3f, 3}, {0, 0, -6}, {0, 0, -6}, 1, 0},
      {"past the edge", {1.6f, 0.3f, 3}, {0, 0, -6}, {0, 0, 0}, 1, 0},
      {"grazing the edge", {1.4f, 0.3f, 3}, {0, 0, -6}, {0, 0, 0}, 0.4f + 0.5f / 6 - 0.3f / 6, 0.1f},
  };
  for (const Case& c : cases) {
    for (bool sphereFirst : {false, true}) {
      CollisionRecord r = sphereFirst ? At(c.sphereAt, {0, 0, 0}) : At({0, 0, 0}, c.sphereAt);
      r.pose[sphereFirst ? 0 : 1].displacement = c.sphereMove;
      r.pose[sphereFirst ? 1 : 0].displacement = c.slabMove;
      CollisionShape sphere = Shape(kShapeSphere, nullptr, 0.5f), tree = Shape(kShapeTree, slab.get());
      CollideShapes(sphereFirst ? sphere : tree, sphereFirst ? tree : sphere, r);
      std::string name = std::string(c.name) + (sphereFirst ? ", sphere first" : "");
      EXPECT_NEAR(r.timeOfImpact, c.toi, 1e-5f) << name;
      if (c.toi == 1) {
        EXPECT_TRUE(r.contacts.Empty()) << name;
        continue;
      }
      ASSERT_EQ(r.contacts.Size(), 1u) << name;
      // Where the two stand at that time, on the slab's upper face; the
      // normal points from the first shape to the second.
      EXPECT_NEAR(r.contacts[0].point.z, c.contactZ, 1e-4f) << name;
      EXPECT_NEAR(r.contacts[0].normal.z, sphereFirst ? -1 : 1, 1e-6f) << name;
    }
  }
}

// The bounding test that lets the collision pass leave a pair without a
// record: wherever it says two shapes stay apart, the full test finds
// nothing; where there is no test for the two kinds it says apart; and
// where the two bounding spheres (grown for the turn) keep clearly apart
// over the whole step, which is measured here by sampling the two paths,
// it says apart too.
TEST(Collide, ShapesMayMeetPassesOverOnlyWhatTheTestWouldMiss) {
  const unsigned seed = 90210;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 g(seed);
  auto u = [&g](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(g); };
  ModelPtr tree = Square(true), line = Line();
  const int kinds[] = {kShapeNone, kShapeTree, kShapeLine, kShapeSphere};
  int passedOver = 0, clearlyApart = 0, found = 0;
  for (int i = 0; i < 6000; ++i) {
    const int kind[2] = {kinds[g() % 4], kinds[g() % 4]};
    CollisionShape shape[2];
    CollisionRecord r;
    float reach[2];
    float spin[2];
    for (int k = 0; k < 2; ++k) {
      PoseBlock& pose = r.pose[k];
      const float s = u(0.5f, 2);
      pose.scale = {s, s, s};
      Quat q{u(-1, 1), u(-1, 1), u(-1, 1), u(-1, 1)};
      NormalizeQuaternion(q);
      QuatToMatrix3(pose.rotation, q);
      if (g() % 2) pose.angularDisplacement = {u(-0.4f, 0.4f), u(-0.4f, 0.4f), u(-0.4f, 0.4f)};
      spin[k] = std::sqrt(pose.angularDisplacement.x * pose.angularDisplacement.x +
                          pose.angularDisplacement.y * pose.angularDisplacement.y +
                          pose.angularDisplacement.z * pose.angularDisplacement.z);
      if (kind[k] == kShapeSphere) {
        shape[k] = Shape(kShapeSphere, nullptr, u(0.2f, 1.5f));
        reach[k] = shape[k].radius;
      } else {
        OBBModel* model = kind[k] == kShapeLine ? line.get() : tree.get();
        shape[k] = Shape(kind[k], kind[k] == kShapeNone ? nullptr : model);
        reach[k] = model->radius * s * (1 + spin[k]);
      }
    }
    const float span = reach[0] + reach[1];
    r.pose[0].position = {u(-span, span), u(-span, span), u(-span, span)};
    r.pose[1].position = {u(-span, span), u(-span, span), u(-span, span)};
    for (PoseBlock& pose : r.pose) {
      if (g() % 3) pose.displacement = {u(-span, span), u(-span, span), u(-span, span)};
    }
    const std::string name = std::to_string(i) + ": kinds " + std::to_string(kind[0]) + "-" + std::to_string(kind[1]);

    const bool may = ShapesMayMeet(shape[0], shape[1], r.pose[0], r.pose[1]);
    CollisionRecord full = r;
    CollideShapes(shape[0], shape[1], full);
    if (!full.contacts.Empty()) ++found;
    if (!may) {
      ++passedOver;
      EXPECT_TRUE(full.contacts.Empty()) << name;
      EXPECT_EQ(full.timeOfImpact, 1.0f) << name;
    }
    const bool tested = (kind[0] == kShapeTree && kind[1] != kShapeNone) || (kind[1] == kShapeTree && kind[0] != kShapeNone);
    if (!tested) {
      EXPECT_FALSE(may) << name;
      continue;
    }
    // The closest the two centres come, sampled along the step; between
    // samples they come at most half a sample's relative move closer.
    const Float3 from = r.pose[1].position - r.pose[0].position;
    const Float3 move = r.pose[1].displacement - r.pose[0].displacement;
    constexpr int kSamples = 400;
    float closest = 1e30f;
    for (int t = 0; t <= kSamples; ++t) {
      const Float3 at = from + move * (static_cast<float>(t) / kSamples);
      closest = std::min(closest, std::sqrt(at.x * at.x + at.y * at.y + at.z * at.z));
    }
    const float slack = std::sqrt(move.x * move.x + move.y * move.y + move.z * move.z) / kSamples;
    if (closest - slack > 1.01f * span) {
      ++clearlyApart;
      EXPECT_FALSE(may) << name;
    }
  }
  // Every way round came up often enough to count.
  EXPECT_GT(passedOver, 1500);
  EXPECT_GT(clearlyApart, 500);
  EXPECT_GT(found, 80);
}
