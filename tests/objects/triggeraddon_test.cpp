/*
 * Checks an add-on that holds a beam between a ship and its target. Fire takes the trigger events
 * (0 press, 1 release, 2 cancel, 3 place the effect) and moves m_state, while Update charges
 * energy and drops the beam once its conditions fail. Starting and stopping each send a beam event
 * and make or remove the beam object; a refusal shows a text instead. The target is taken from the
 * ship, so a test must set it before the press.
 */
#include "objects/triggeraddon.h"

#include <gtest/gtest.h>

#include "objects/beamfence.h"
#include "objects/dynamicclassmgr.h"
#include "tests/objects/beamfixture.h"

namespace kestest {
namespace {

using Entries = std::initializer_list<std::pair<const char*, const char*>>;

class TriggerTest : public BeamTest {
 protected:
  TriggerTest() {
    // The manager needs the class table before the two Define calls, which name their families in
    // it.
    manager.m_ClassDefs = &TheDynamicClassMGR();
    Define("fence", "BeamFenceClass");
    Define("glow", "StdObjectClass");
  }
  ~TriggerTest() override {
    // Empty for tests that never made an add-on or have released it themselves.
    if (beam) beam->Release();
  }
  void Define(const char* name, const char* family) {
    ParameterMap params;
    DefDescription description;
    description.name = name;
    description.className = family;
    description.genericTypeName = "Fixed";
    manager.DefineClass(description, params, kNoClassId);
  }
  // Makes the add-on the way a class does: a prototype is filled from the parameters and then
  // cloned, and the clone is tested after the prototype is gone. The item number must not be 0, or
  // the add-on refuses to start.
  TriggerAddOn* Beam(Entries entries, int32_t itemId = 7) {
    ParameterMap params;
    SetParams(params, {{"BeamEffect", "fence"},
                       {"Effect", "glow"},
                       {"EnergyUsage", "10"},
                       {"TargetFailStr", "no target"},
                       {"DistanceFailStr", "too far"},
                       {"DistanceExceededStr", "out of range"},
                       {"TargetDisappearedStr", "target gone"}});
    // Applied after the defaults, so a test can add to them or replace them. Range is not among
    // the defaults.
    SetParams(params, entries);
    TriggerAddOn prototype(AddOnDefIdentity{"tractor", NewAddOnDefKey()}, params);
    prototype.m_mountPosition = {1, 2, 3};
    beam = static_cast<TriggerAddOn*>(prototype.Clone());
    beam->m_itemId = itemId;
    return beam;
  }
  void Fire(int trigger, BeamShip* ship) { beam->Fire(trigger, {}, ship); }
  std::vector<int> EventBits() const {
    std::vector<int> bits;
    for (const BeamEvent& e : BeamEvents()) bits.push_back(e.on);
    return bits;
  }

  TriggerAddOn* beam = nullptr;
};

// The cases with a range sit on both sides of the 99 units to the hull: 100 starts and 98 does
// not. Measured to the centre, 100 would fail as well. Without a Range a short reach remains,
// enough for 0.5 units but not for 2.
TEST_F(TriggerTest, TheRangeIsMeasuredToTheTargetsModel) {
  const struct {
    const char* range;  // null: no "Range"
    Float3 ship;        // the hull's nearest point is (0, -5, -5)
    bool starts;
  } cases[] = {
      {nullptr, {0, -5, -5.5f}, true},
      {nullptr, {0, -5, -7}, false},
      {"100", {0, -5, -104}, true},  // the hull 99 away, its centre 104
      {"98", {0, -5, -104}, false},
  };
  // Hulls and ships of earlier rounds are still in the world, so the serials keep counting up.
  uint16_t serial = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.range ? c.range : "no range") << " at z " << c.ship.z);
    client.sent.clear();
    client.texts.clear();
    if (c.range) {
      Beam({{"Range", c.range}});
    } else {
      Beam({});
    }
    StdObject* hull = Hull(serial++, {});
    BeamShip* ship = Ship(serial++, c.ship);
    ship->target = hull;
    Fire(0, ship);
    // The press is noted even when the start is refused, so ADDON_ACTIVE, not the state, tells
    // whether a beam holds.
    EXPECT_EQ(beam->m_state, 1);
    EXPECT_EQ(beam->GetValue(ADDON_ACTIVE), c.starts ? 1 : 0);
    if (c.starts) {
      ASSERT_EQ(client.sent.size(), 1u);
      const BeamEvent e = ReadBeamEvent(client.sent[0].event);
      EXPECT_EQ(e.on, 1);
      EXPECT_EQ(e.serial, hull->Serial());
      EXPECT_EQ(beam->m_target, hull);
      // The beam object runs from the hull's nearest point to the mount.
      auto* fence = dynamic_cast<BeamFence*>(beam->m_beam);
      ASSERT_NE(fence, nullptr);
      EXPECT_NEAR(fence->position.z, -5, 1e-4);
      EXPECT_EQ(fence->Anchor1(), ship);
      EXPECT_FLOAT_EQ(fence->m_endPoint.y, 2);
      EXPECT_TRUE(client.texts.empty());
    } else {
      EXPECT_TRUE(client.sent.empty());
      EXPECT_EQ(client.texts, std::vector<std::string>{"too far"});
    }
    beam->Release();
    // Cleared so that the destructor does not release it a second time.
    beam = nullptr;
  }
}

// The states are 0 idle, 1 pressed to start, 2 holding with the trigger up and 3 stopped with the
// trigger still down. State 3 is needed so that the release after a stop is not taken for a new
// action. A cancel also leads there, since the trigger is still held.
TEST_F(TriggerTest, PressToStartAndPressAgainToStop) {
  Beam({{"Range", "100"}});
  BeamShip* ship = Ship(1, {});
  BeamShip* target = Ship(2, {0, 0, 50});
  ship->target = target;
  const struct {
    int trigger;
    int32_t state;
    float active;
    std::vector<int> events;
  } steps[] = {
      {0, 1, 1, {1}},           // press: starts
      {1, 2, 1, {1}},           // release: stays on
      {0, 3, 0, {1, 0}},        // press: stops at once
      {1, 0, 0, {1, 0}},        // release: idle
      {0, 1, 1, {1, 0, 1}},     // and again
      {2, 3, 0, {1, 0, 1, 0}},  // cancel while pressed
      {1, 0, 0, {1, 0, 1, 0}},
  };
  // The expected events are the whole list so far, so a step that must send nothing repeats the
  // list before it.
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    Fire(steps[i].trigger, ship);
    EXPECT_EQ(beam->m_state, steps[i].state);
    EXPECT_EQ(beam->GetValue(ADDON_ACTIVE), steps[i].active);
    EXPECT_EQ(EventBits(), steps[i].events);
    // The beam object exists exactly as long as the add-on is active.
    EXPECT_EQ(beam->m_beam != nullptr, steps[i].active == 1);
  }
  EXPECT_EQ(beam->m_source, nullptr);
  EXPECT_EQ(beam->m_target, nullptr);
}

TEST_F(TriggerTest, WithoutATargetTheMessageShowsAndTheReleaseGoesIdle) {
  Beam({{"Range", "100"}});
  BeamShip* ship = Ship(1, {});
  Fire(0, ship);
  EXPECT_EQ(client.texts, std::vector<std::string>{"no target"});
  EXPECT_EQ(beam->m_state, 1);
  // State 1 ignores a further press, so a held trigger does not repeat the message.
  Fire(0, ship);  // still held: nothing new
  EXPECT_EQ(client.texts.size(), 1u);
  Fire(1, ship);
  // After a refused start the release leads to 0; after a successful one it leads to 2.
  EXPECT_EQ(beam->m_state, 0);
  EXPECT_TRUE(client.sent.empty());
  // An equipment item of no item (a prototype's copy) never starts.
  BeamShip* target = Ship(2, {0, 0, 10});
  ship->target = target;
  // A target is now set and within range, so the item number is the one reason left for not
  // starting.
  beam->m_itemId = 0;
  Fire(0, ship);
  EXPECT_EQ(beam->GetValue(ADDON_ACTIVE), 0);
}

// The trigger is pressed and released first, so the beam is holding by itself in state 2. Each way
// of losing it sends the off event and returns to idle; running out of energy does so without a
// text.
TEST_F(TriggerTest, TheBeamDropsWhenTheTargetLeavesRangeOrWorldOrTheEnergyRunsOut) {
  const struct {
    const char* name;
    int how;  // 0 out of range, 1 gone, 2 no energy
    std::vector<std::string> texts;
  } cases[] = {{"out of range", 0, {"out of range"}}, {"gone", 1, {"target gone"}}, {"no energy", 2, {}}};
  uint16_t serial = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    client.sent.clear();
    client.texts.clear();
    Beam({{"Range", "100"}});
    BeamShip* ship = Ship(serial++, {});
    BeamShip* target = Ship(serial++, {0, 0, 50});
    ship->target = target;
    Fire(0, ship);
    Fire(1, ship);
    beam->Update(0.5f);
    // Half a second at 10 per second costs 5, here from 1000.
    EXPECT_FLOAT_EQ(ship->energy, 995);
    if (c.how == 0) target->position = {0, 0, 101};
    if (c.how == 1) target->RemoveFromWorld();
    // The next half second would cost 5, so 1 is too little.
    if (c.how == 2) ship->energy = 1;
    beam->Update(0.5f);
    EXPECT_EQ(beam->GetValue(ADDON_ACTIVE), 0);
    EXPECT_EQ(beam->m_state, 0);
    EXPECT_EQ(client.texts, c.texts);
    EXPECT_EQ(EventBits(), (std::vector<int>{1, 0}));
    EXPECT_EQ(beam->m_beam, nullptr);
    beam->Release();
    beam = nullptr;
  }
}

// The effect is made on trigger 3, and only while a beam holds. After that it is the add-on's to
// move in Update and to remove when the beam ends.
TEST_F(TriggerTest, TriggerThreePlacesTheEffectAtTheMuzzleFacingTheBeam) {
  Beam({{"Range", "100"}});
  BeamShip* ship = Ship(1, {10, 0, 0});
  BeamShip* target = Ship(2, {10, 0, 50});
  ship->target = target;
  Fire(3, ship);  // nothing holds yet
  EXPECT_EQ(beam->m_effect, nullptr);
  Fire(0, ship);
  Fire(3, ship);
  Object* effect = beam->m_effect;
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->valid, 1);
  EXPECT_EQ(effect->networked, 1);
  EXPECT_EQ(effect->dynamic, 1);
  EXPECT_EQ(effect->Owner(), kLocal);
  // The ship's 10 plus the mount's 1; z is the mount's 3 alone.
  EXPECT_FLOAT_EQ(effect->position.x, 11);
  EXPECT_FLOAT_EQ(effect->position.z, 3);
  // Its nose points at the beam object, which starts at the target.
  const Matrix3& m = effect->GetRotationMatrix();
  const Float3 toward = beam->m_beam->position - effect->position;
  const float length = std::sqrt(LengthSquared(toward));
  // Row 2 of the matrix is the direction the nose points in, compared here with the unit vector
  // towards the beam object.
  EXPECT_NEAR(m.m[2][0], toward.x / length, 1e-4);
  EXPECT_NEAR(m.m[2][2], toward.z / length, 1e-4);

  // It follows the muzzle while the beam holds, and goes with the beam.
  ship->position = {20, 0, 0};
  beam->Update(0.032f);
  // The ship moved to 20 and the mount adds 1.
  EXPECT_FLOAT_EQ(effect->position.x, 21);
  // Keeps the effect readable after the cancel below has made the add-on drop it.
  effect->AddRef();
  Fire(2, ship);
  EXPECT_EQ(effect->valid, 0);
  EXPECT_EQ(beam->m_effect, nullptr);
  effect->Release();
}

}  // namespace
}  // namespace kestest
