// Fixed objects: one step to find out whether they move, then none while
// they are at rest.
#include "objects/fixedobject.h"

#include <gtest/gtest.h>

#include "gk/scene/gkmeshobject.h"
#include "tests/objects/stdfixture.h"

using kestest::StdObjectTest;

namespace {

// Counts both kinds of engine step, Simulate and Predict, in one number, so the same check serves
// local and remote objects. Each override still runs the base step, so counting leaves the
// object's motion as it is.
class CountedFixed : public FixedObject {
 public:
  explicit CountedFixed(const ParameterMap& params) : FixedObject(params) {}
  Object* Clone() override { return new CountedFixed(*this); }
  void Simulate() override {
    ++steps;
    FixedObject::Simulate();
  }
  void Predict() override {
    ++steps;
    FixedObject::Predict();
  }
  int steps = 0;

 protected:
  // The steps member is left out of the initializer list, so a clone starts again at 0 instead of
  // taking over the prototype's count.
  CountedFixed(const CountedFixed& prototype) : FixedObject(prototype) {}
};

using FixedObjectTest = StdObjectTest;

TEST_F(FixedObjectTest, AnObjectAtRestIsSteppedExactlyOnce) {
  for (uint16_t owner : {kLocal, kRemote}) {
    auto* rock = Enter(Make<CountedFixed>({{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}}, owner, 1));
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(rock->steps, 1) << owner;
    EXPECT_TRUE(rock->m_motionChecked);
    EXPECT_FALSE(rock->m_moving);
    // The sum covers both owners: neither the local nor the remote update set may still hold the
    // resting object.
    EXPECT_EQ(engine.m_UpdateSet_local.count(rock) + engine.m_UpdateSet_remote.count(rock), 0u);
    EXPECT_EQ(rock->mesh->m_post, 0);  // still shown
    EXPECT_EQ(engine.GetObjectByID(rock->id), rock);
    rock->RemoveFromWorld();
  }
}

TEST_F(FixedObjectTest, AnObjectWithOnlySpinKeepsBeingSteppedAndTurns) {
  auto* wheel =
      Enter(Make<CountedFixed>({{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}}, kLocal, 1, {}, {}, {0, 1, 0}));
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(wheel->steps, 5);
  EXPECT_TRUE(wheel->m_moving);
  EXPECT_NE(wheel->orientation.y, 0.0f);
  // The mesh carries the orientation from before the last step, so it is compared with
  // previousOrientation and not with the current one.
  EXPECT_EQ(wheel->mesh->m_orient.y, wheel->previousOrientation.y);
  EXPECT_FLOAT_EQ(wheel->mesh->m_angvelocity.y, 1);
}

TEST_F(FixedObjectTest, ACloneChecksItsMotionAgain) {
  auto* rock = Enter(Make<CountedFixed>({}, kLocal, 1));
  Step();
  ASSERT_TRUE(rock->m_motionChecked);
  auto* copy = static_cast<CountedFixed*>(rock->Clone());
  EXPECT_FALSE(copy->m_motionChecked);
  EXPECT_FALSE(copy->m_moving);
  copy->AddRef();
  Drop(copy);
}

}  // namespace
