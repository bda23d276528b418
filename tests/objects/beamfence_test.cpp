/*
 * Exercises fences, beams drawn between two points that may hang on other objects. They are made
 * through CreateBeamObject from a class defined in the fixture, so the class registry and the
 * object manager take part in each test. With a first anchor the end point is an offset in that
 * anchor's frame, and with a second one the start is taken from that object. The drawn line is
 * brought up to date in the fence's step, and a fence with nothing to follow drops out of the
 * stepped set until a state gives it an anchor.
 */
#include "objects/beamfence.h"

#include <gtest/gtest.h>

#include "gk/fx/gktexturedline.h"
#include "objects/dynamicclassmgr.h"
#include "tests/objects/beamfixture.h"
#include "tests/objects/statewire.h"

namespace kestest {
namespace {

// The manager needs the class registry before Define can resolve a family name. Serials from 40 on
// go to the fences, leaving the low ones to the ships and hulls numbered by hand.
class BeamFenceTest : public BeamTest {
 protected:
  BeamFenceTest() {
    manager.m_ClassDefs = &TheDynamicClassMGR();
    engine.m_NextSerial = 40;
    Define("fence", "BeamFenceClass", {{"BeamTexture", "fence.png"}});
  }
  uint32_t Define(const char* name, const char* family,
                  std::initializer_list<std::pair<const char*, const char*>> entries = {}) {
    ParameterMap params;
    SetParams(params, entries);
    DefDescription description;
    description.name = name;
    description.className = family;
    description.genericTypeName = "Fixed";
    return manager.DefineClass(description, params, kNoClassId);
  }
  // Returns null when no fence was made. The pointer is borrowed: the creation reference is given
  // back at once, so it is good only while the fence stays in the world.
  BeamFence* Fence(const Float3& start, const Float3& end, Object* anchor1 = nullptr, Object* anchor2 = nullptr) {
    Object* made = CreateBeamObject("fence", start, end, anchor1, anchor2);
    if (made) made->Release();  // the engine holds it
    return dynamic_cast<BeamFence*>(made);
  }
  // Membership in the engine's local update set decides whether an object gets a step.
  bool Stepped(Object* object) const { return engine.m_UpdateSet_local.count(object) != 0; }
  // Turns the local z axis onto the given direction. The cached rotation matrix is marked stale,
  // or the old heading would still be used.
  static void Turn(Object* object, const Float3& nose) {
    QuatFromTo(object->orientation, Float3{0, 0, 1}, nose);
    object->rotationValid = 0;
  }
  static void ExpectNear(const Float3& a, const Float3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4);
    EXPECT_NEAR(a.y, b.y, 1e-4);
    EXPECT_NEAR(a.z, b.z, 1e-4);
  }
};

// The offset turns with the anchor but is not scaled. With scale 3 and the nose along x, the end
// {0, 0, 10} lands at 100 + 10 = 110 on x, not at 130.
TEST_F(BeamFenceTest, TheFarEndHangsOnAnchorOneWhateverItsScale) {
  const struct {
    Float3 scale;
    Float3 nose;
  } cases[] = {{{1, 1, 1}, {0, 0, 1}}, {{3, 3, 3}, {1, 0, 0}}, {{0.5f, 2, 7}, {0, -1, 0}}};
  uint16_t serial = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "nose " << c.nose.x << "," << c.nose.y << "," << c.nose.z);
    BeamShip* anchor = Ship(serial++, {100, 50, 0});
    anchor->scale = c.scale;
    Turn(anchor, c.nose);
    BeamFence* fence = Fence({1, 2, 3}, {0, 0, 10}, anchor);
    ASSERT_NE(fence, nullptr);
    EXPECT_EQ(fence->Anchor1(), anchor);
    EXPECT_TRUE(anchor->m_children.empty());  // held, not attached
    const Float3 far = Float3{100, 50, 0} + c.nose * 10;
    ExpectNear(fence->m_endWorld, far);
    ASSERT_NE(fence->m_line, nullptr);
    EXPECT_EQ(fence->m_line->m_post, 0);
    EXPECT_FLOAT_EQ(fence->m_line->m_halfWidth, 0.5f);
    ExpectNear(fence->m_line->m_points[0], {1, 2, 3});
    ExpectNear(fence->m_line->m_points[1], far);

    // The anchor moves; the end follows at the fence's step.
    anchor->position = {0, 0, 0};
    // Moving the anchor alone does not touch the line; its far point is recomputed in this step.
    Step();
    ExpectNear(fence->m_line->m_points[1], c.nose * 10);
    EXPECT_TRUE(Stepped(fence));

    // The anchor leaves the world: the fence lets go and looks for it again.
    anchor->RemoveFromWorld();
    Step();
    EXPECT_EQ(fence->Anchor1(), nullptr);
    // The flag outlives the pointer: it says an anchor is wanted, and it keeps the fence in the
    // stepped set while the object is gone.
    EXPECT_EQ(fence->m_hasAnchor1, 1);
    EXPECT_TRUE(Stepped(fence));
  }
}

// The far end is worked out first, {0, -20, -15} plus the offset 10 on z, giving {0, -20, -5}. The
// start is then the point of the second anchor's triangle closest to it, or that anchor's position
// when it has no model. The start passed in, {50, 50, 50}, is dropped in both cases.
TEST_F(BeamFenceTest, WithAnchorTwoTheStartSnapsToItsModelNearestTheFarEnd) {
  BeamShip* anchor1 = Ship(1, {0, -20, -15});
  const struct {
    const char* name;
    bool model;
    Float3 start;
  } cases[] = {{"a model", true, {0, -5, -5}}, {"no model", false, {7, 7, 7}}};
  uint16_t serial = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Object* anchor2 = c.model ? static_cast<Object*>(Hull(serial++, {})) : Ship(serial++, {7, 7, 7});
    BeamFence* fence = Fence({50, 50, 50}, {0, 0, 10}, anchor1, anchor2);
    ASSERT_NE(fence, nullptr);
    ExpectNear(fence->m_endWorld, {0, -20, -5});
    ExpectNear(fence->m_line->m_points[0], c.start);
    ExpectNear(fence->m_line->m_points[1], {0, -20, -5});
  }
}

// Without anchors the end point is already a world position, so one step is enough and the fence
// then leaves the update set.
TEST_F(BeamFenceTest, AnUnanchoredFenceAtRestIsSteppedOnce) {
  BeamFence* fence = Fence({1, 2, 3}, {4, 5, 6});
  ASSERT_NE(fence, nullptr);
  EXPECT_TRUE(Stepped(fence));
  ExpectNear(fence->m_line->m_points[1], {4, 5, 6});
  Step();
  EXPECT_FALSE(Stepped(fence));
  EXPECT_EQ(fence->shapeKind, 0);
  EXPECT_FLOAT_EQ(fence->mass, 0);
}

// Checks the bit layout, the reading into a fence with other anchors, and the refusal of shortened
// states.
TEST_F(BeamFenceTest, StatesRoundTripWithTheirAnchors) {
  BeamShip* a = Ship(1, {10, 0, 0});
  BeamShip* b = Ship(2, {0, 10, 0});
  const struct {
    const char* name;
    Object* anchor1;
    Object* anchor2;
  } cases[] = {{"none", nullptr, nullptr}, {"one", a, nullptr}, {"two", a, b}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BeamFence* source = Fence({1, 2, 3}, {4, 5, 6}, c.anchor1, c.anchor2);
    ASSERT_NE(source, nullptr);
    EventBuf state;
    source->WriteState(&state);
    state.FinishWrite();
    // Time in context 16, the six coordinates in 22, then a bit before each
    // anchor's owner (7) and serial (8).
    EXPECT_TRUE(WritesAsApart(*source, [&](EventBuf& apart) {
      apart.PutInt(static_cast<uint32_t>(source->time), 16);
      for (const Float3* p : {&source->position, &source->m_endPoint})
        for (float v : {p->x, p->y, p->z}) apart.PutFloat(v, 22);
      for (Object* anchor : {c.anchor1, c.anchor2}) {
        apart.PutBit(anchor != nullptr);
        // A 0 bit ends the list: without a first anchor no bit is written for the second.
        if (!anchor) break;
        apart.PutShort(KeyOwner(anchor->id), 7);
        apart.PutShort(KeySerial(anchor->id), 8);
      }
    }));

    // Into a fence that held both anchors before.
    BeamFence* copy = Fence({}, {}, b, a);
    EventBuf read = state;
    read.StartRead();
    copy->ReadState(&read);
    EXPECT_EQ(copy->time, 5000);
    ExpectNear(copy->position, {1, 2, 3});
    ExpectNear(copy->m_endPoint, {4, 5, 6});
    EXPECT_EQ(copy->m_hasAnchor1, c.anchor1 ? 1 : 0);
    EXPECT_EQ(copy->Anchor1(), c.anchor1);
    EXPECT_EQ(copy->m_hasAnchor2, c.anchor2 ? 1 : 0);
    EXPECT_EQ(copy->m_anchor2, c.anchor2);
    if (c.anchor2) {
      EXPECT_EQ(copy->m_anchor2Key, c.anchor2->id);
    }

    // Every state cut short changes nothing.
    for (int32_t keep = 0; keep < state.m_len; ++keep) {
      BeamFence* untouched = Fence({9, 9, 9}, {8, 8, 8}, b);
      EventBuf cut = state;
      cut.m_len = keep;
      cut.m_lastbits = 0;
      cut.StartRead();
      untouched->ReadState(&cut);
      ExpectNear(untouched->position, {9, 9, 9});
      EXPECT_EQ(untouched->Anchor1(), b);
      // Taken out again so that the fences of this loop do not pile up in the world.
      untouched->RemoveFromWorld();
    }
  }
}

// ReadState has to put the fence back into the update set, since a fence at rest gets no step in
// which it could notice its new anchor. The end then becomes {10, 0, 0} plus 10 on z.
TEST_F(BeamFenceTest, AFenceGainingAnAnchorByStateIsSteppedAgain) {
  BeamShip* a = Ship(1, {10, 0, 0});
  BeamFence* anchored = Fence({1, 2, 3}, {0, 0, 10}, a);
  EventBuf state;
  anchored->WriteState(&state);
  state.FinishWrite();
  state.StartRead();

  BeamFence* still = Fence({}, {});
  Step();
  ASSERT_FALSE(Stepped(still));
  still->ReadState(&state);
  EXPECT_TRUE(Stepped(still));
  Step();
  ExpectNear(still->m_line->m_points[1], {10, 0, 10});
}

// Covers an undefined name, a class of another family and a null name. The unchanged set size
// shows that no rock is left behind in the world when the made object turns out not to be a fence.
TEST_F(BeamFenceTest, OnlyAFenceClassMakesABeamObject) {
  Define("rock", "StdObjectClass");
  const struct { const char* name; } cases[] = {{"nothing"}, {"rock"}, {nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    const size_t before = engine.m_UpdateSet_local.size();
    EXPECT_EQ(CreateBeamObject(c.name, {}, {0, 0, 1}, nullptr, nullptr), nullptr);
    EXPECT_EQ(engine.m_UpdateSet_local.size(), before);
  }
  EXPECT_EQ(TheFenceObject().m_flags, 0);
  EXPECT_EQ(TheFenceObject().valid, 0);
}

}  // namespace
}  // namespace kestest
