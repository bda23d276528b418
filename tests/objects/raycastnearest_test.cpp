#include "objects/raycastnearest.h"

#include <gtest/gtest.h>

#include "tests/objects/beamfixture.h"

namespace kestest {
namespace {

class RayCastTest : public BeamTest {};

TEST_F(RayCastTest, TheNearestModelOnTheSegmentOtherThanTheSkippedOne) {
  StdObject* far = Hull(1, {0, 0, 50});
  StdObject* near = Hull(2, {0, 0, 20});
  StdObject* aside = Hull(3, {40, 0, 10});  // its model is off the segment
  BeamShip* bare = Ship(4, {0, 0, 10});     // on the segment, no model
  const struct {
    Object* skip;
    Float3 from, to;
    Object* expected;
    float d2;
  } cases[] = {
      {nullptr, {0, 0, 0}, {0, 0, 100}, near, 400},   {near, {0, 0, 0}, {0, 0, 100}, far, 2500},
      {nullptr, {0, 0, 100}, {0, 0, 0}, far, 2500},    // from the other end
      {nullptr, {0, 0, 0}, {0, 0, 15}, nullptr, 225},  // only the bare ship within reach
      {far, {0, 0, 30}, {0, 0, 90}, nullptr, 3600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "from z " << c.from.z << " to z " << c.to.z);
    float d2 = -1;
    EXPECT_EQ(RayCastNearestObject(c.skip, c.from, c.to, 0.01f, &d2), c.expected);
    EXPECT_NEAR(d2, c.d2, 1e-2);
    EXPECT_TRUE(RayCastCandidates().empty());
  }
  (void)aside;
  (void)bare;
}

TEST_F(RayCastTest, ModelLessObjectsAloneGiveNothingAndTheSegmentLength) {
  Ship(1, {0, 0, 10});
  Ship(2, {0, 0, 20});
  float d2 = 0;
  EXPECT_EQ(RayCastNearestObject(nullptr, {0, 0, 0}, {0, 3, 4}, 5, &d2), nullptr);
  EXPECT_FLOAT_EQ(d2, 25);
  EXPECT_TRUE(RayCastCandidates().empty());
  // Without an engine there is nothing to find.
  g_object_engine = nullptr;
  EXPECT_EQ(RayCastNearestObject(nullptr, {0, 0, 0}, {0, 0, 2}, 1, &d2), nullptr);
  EXPECT_FLOAT_EQ(d2, 4);
  g_object_engine = &engine;
}

}  // namespace
}  // namespace kestest
