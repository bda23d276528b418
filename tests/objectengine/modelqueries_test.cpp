// Compiled on its own: its helpers share names with other tests of the folder.
#include "objectengine/modelqueries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/objectengine/obbfixture.h"

using namespace obbtest;

namespace {

// Two squares of side 2 facing +z: one at z = 0, one at z = 1.
ModelPtr Deck() {
  // Both squares are split along the diagonal x = y and wound anticlockwise seen from above, which
  // makes their normals +z.
  return Read(TreeOver({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
                       {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}}));
}

const Matrix3 kIdentity = Matrix3::Identity();
const Float3 kOne{1, 1, 1};
// +z of the object points along world +x.
const Matrix3 kTurned{{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};

// The normal handed over separately must be the one inside the contact, not a copy. user is the
// vector that collects the contacts, so it can't be null when a crossing is reported.
void Record(const Contact& c, const Float3* normal, void* user) {
  EXPECT_EQ(normal, &c.normal);
  static_cast<std::vector<Contact>*>(user)->push_back(c);
}

PoseBlock At(const Float3& p, const Matrix3& r = Matrix3::Identity()) {
  PoseBlock pose;
  pose.position = p;
  pose.rotation = r;
  return pose;
}

}  // namespace

TEST(ModelQueries, RayCastReportsEveryCrossing) {
  ModelPtr deck = Deck();
  // The expected normal is the face's own, in world space: it stays +z for the ray going down.
  // Rays that cross a square keep off its diagonal, where two triangles meet and one crossing
  // could count twice.
  struct Case {
    const char* name;
    Float3 position;
    Matrix3 rotation;
    Float3 start, end;
    size_t crossings;
    Float3 normal;
  } cases[] = {
      {"up through both", {0, 0, 0}, kIdentity, {0.5f, -0.2f, -1}, {0.5f, -0.2f, 3}, 2, {0, 0, 1}},
      {"down through both", {0, 0, 0}, kIdentity, {0.3f, -0.4f, 5}, {0.3f, -0.4f, -5}, 2, {0, 0, 1}},
      {"stops just short", {0, 0, 0}, kIdentity, {0.5f, 0.5f, -3}, {0.5f, 0.5f, -0.01f}, 0, {}},
      {"through the lower only", {0, 0, 0}, kIdentity, {0.5f, -0.3f, -3}, {0.5f, -0.3f, 0.5f}, 1, {0, 0, 1}},
      {"beside", {0, 0, 0}, kIdentity, {1.5f, 0, -3}, {1.5f, 0, 3}, 0, {}},
      {"turned and moved", {10, 0, 0}, kTurned, {8, 0.2f, 0.1f}, {12, 0.2f, 0.1f}, 2, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<Contact> seen;
    float r = RayCastObject(deck.get(), c.position, c.rotation, kOne, c.start, c.end, Record, &seen);
    // The result only tells whether anything was crossed, 0 for yes and 1 for no; it isn't a
    // fraction along the ray.
    EXPECT_EQ(r, c.crossings ? 0.0f : 1.0f) << c.name;
    ASSERT_EQ(seen.size(), c.crossings) << c.name;
    for (const Contact& k : seen) {
      EXPECT_NEAR(k.normal.x, c.normal.x, 1e-5f) << c.name;
      EXPECT_NEAR(k.normal.z, c.normal.z, 1e-5f) << c.name;
      // The crossing lies on the segment.
      Float3 d = c.end - c.start, off = k.point - c.start;
      // The cross product vanishes when the point is on the ray's line. It grows with the ray's
      // length: for the one of length 10, 1e-3 allows about 0.003 off the line.
      EXPECT_NEAR(LengthSquared(Cross(d, off)), 0, 1e-3f) << c.name;
    }
  }
  // Record would write through the null user pointer, so this also relies on no callback being
  // made.
  EXPECT_EQ(RayCastObject(nullptr, {}, kIdentity, kOne, {0, 0, -1}, {0, 0, 1}, Record, nullptr), 1.0f);
}

TEST(ModelQueries, SegmentWithinRadius) {
  ModelPtr deck = Deck();
  // The first two pass 0.5 above the upper square, between the radii 0.6 and 0.4. The third stays
  // over 2.8 from the nearest corner. The last goes through both squares, which counts even with
  // radius 0.
  struct Case {
    Float3 start, end;
    float radius;
    bool hits;
  } cases[] = {
      {{-3, 0, 1.5f}, {3, 0, 1.5f}, 0.6f, true},
      {{-3, 0, 1.5f}, {3, 0, 1.5f}, 0.4f, false},
      {{3, 3, 0.5f}, {5, 5, 0.5f}, 1, false},
      {{0.5f, 0.5f, -3}, {0.5f, 0.5f, 3}, 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OBBModel::IntersectSegment(deck.get(), {0, 0, 0}, kIdentity, kOne, c.start, c.end, c.radius), c.hits)
        << c.start.x << " " << c.radius;
  EXPECT_FALSE(OBBModel::IntersectSegment(nullptr, {}, kIdentity, kOne, {0, 0, -1}, {0, 0, 1}, 5));
}

TEST(ModelQueries, NearestPointOfAModel) {
  ModelPtr deck = Deck();
  // The sevens are a mark that shows whether an output was written.
  Float3 closest{7, 7, 7}, normal{7, 7, 7};
  EXPECT_FLOAT_EQ(
      DistanceToObjectModel(deck.get(), {0, 0, 0}, kIdentity, kOne, {0.5f, 0.2f, 4}, &closest, &normal, 1e30f), 9);
  // The point at z = 4 is 3 above the upper square, hence the 9: results are squared.
  EXPECT_NEAR(closest.z, 1, 1e-6f);
  EXPECT_NEAR(closest.x, 0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(normal.z, 1);
  // Turned: the normal stays in model space.
  EXPECT_FLOAT_EQ(
      DistanceToObjectModel(deck.get(), {10, 0, 0}, kTurned, kOne, {14, 0.2f, 0.1f}, &closest, &normal, 1e30f), 9);
  EXPECT_NEAR(closest.x, 11, 1e-5f);
  // RayCastObject differs here, giving the world normal (1, 0, 0) for the same turn.
  EXPECT_FLOAT_EQ(normal.z, 1);
  // Below the limit only: the limit comes back and the outputs are left alone.
  closest = normal = {7, 7, 7};
  EXPECT_FLOAT_EQ(DistanceToObjectModel(deck.get(), {0, 0, 0}, kIdentity, kOne, {0.5f, 0.2f, 4}, &closest, &normal, 4),
                  4);
  // The limit is a square too: the plain distance 3 would be below 4, but 9 is not.
  EXPECT_FLOAT_EQ(closest.x, 7);
  EXPECT_FLOAT_EQ(normal.x, 7);
  EXPECT_FLOAT_EQ(
      DistanceToObjectModel(deck.get(), {0, 0, 0}, kIdentity, kOne, {0.5f, 0.2f, 4}, nullptr, nullptr, 1e30f), 9);
  // No model: the object's position.
  EXPECT_FLOAT_EQ(DistanceToObjectModel(nullptr, {1, 0, 0}, kIdentity, kOne, {1, 0, 3}, &closest, &normal, 1), 9);
  // The 9 came back in spite of a limit of 1, so the limit doesn't apply without a model.
  EXPECT_FLOAT_EQ(closest.x, 1);
  EXPECT_FLOAT_EQ(normal.z, 1);
}

TEST(ModelQueries, DistanceBetweenModels) {
  ModelPtr a = Deck(), b = Deck();
  Float3 pa, pb;
  // B's lower square three above A's upper one, and shifted half a side.
  EXPECT_NEAR(ModelDistance(a.get(), b.get(), At({0, 0, 0}), At({1, 0, 4}), &pa, &pb), 9, 1e-4f);
  EXPECT_NEAR(pa.z, 1, 1e-5f);
  EXPECT_NEAR(pb.z, 4, 1e-5f);
  // The squares overlap for x from 0 to 1, so many pairs are equally near; only their being
  // directly above each other is fixed.
  EXPECT_NEAR(pa.x, pb.x, 1e-5f);
  // Turned so that B's squares stand upright beside A.
  EXPECT_NEAR(ModelDistance(a.get(), b.get(), At({0, 0, 0}), At({3, 0, 0}, kTurned), &pa, &pb), 4, 1e-4f);
  // Overlapping models are at distance 0.
  EXPECT_NEAR(ModelDistance(a.get(), b.get(), At({0, 0, 0}), At({0.5f, 0, 0.5f}, kTurned), nullptr, nullptr), 0, 1e-6f);
  // Without models the positions stand in: 2 apart in z gives 4.
  EXPECT_FLOAT_EQ(ModelDistance(nullptr, nullptr, At({1, 2, 3}), At({1, 2, 5}), &pa, &pb), 4);
  EXPECT_FLOAT_EQ(pa.z, 3);
  EXPECT_FLOAT_EQ(pb.z, 5);
  // One missing model is enough to fall back to positions for both: A's upper square would be 4
  // away and give 16, not 25.
  EXPECT_FLOAT_EQ(ModelDistance(a.get(), nullptr, At({0, 0, 0}), At({0, 0, 5}), nullptr, nullptr), 25);
}
