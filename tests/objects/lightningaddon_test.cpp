/*
 * Runs lightning guns, made by cloning a prototype on the stack, against ships and hulls in the
 * world and checks energy, damage, the bolt and the start and stop events. A gun with Damage hurts
 * its target and pays for the time of the step as long as the trigger is held, while one without
 * it scans and pays once per start. The fixture holds one gun at a time, so a test that makes
 * another releases the first.
 */
#include "objects/lightningaddon.h"

#include <gtest/gtest.h>

#include "gk/fx/gklightningline.h"
#include "tests/objects/beamfixture.h"

namespace kestest {
namespace {

class LightningTest : public BeamTest {
 protected:
  // A test that has released its gun itself must leave the pointer null at its end, or the gun is
  // released twice.
  ~LightningTest() override {
    if (gun) gun->Release();
  }
  // A copy of a lightning gun of the entries, on an equipment item of the id.
  LightningAddOn* Gun(std::initializer_list<std::pair<const char*, const char*>> entries, int32_t itemId = 7) {
    ParameterMap params;
    SetParams(params, entries);
    LightningAddOn prototype(AddOnDefIdentity{"zap", NewAddOnDefKey()}, params);
    prototype.m_mountPosition = {1, 2, 3};
    gun = static_cast<LightningAddOn*>(prototype.Clone());
    gun->m_itemId = itemId;
    return gun;
  }
  // Fire's first argument is 0 for the held trigger and 1 for the release.
  void Press(BeamShip* ship) { gun->Fire(0, {}, ship); }
  void Release(BeamShip* ship) { gun->Fire(1, {}, ship); }

  LightningAddOn* gun = nullptr;
};

// A press counts as a step of 0.032 s: 100 * 0.032 = 3.2 of damage. At 45 degrees the direction is
// (0.707, 0, 0.707), whose squares are 0.5 each, so the parts are 1.6 and add up to the whole.
// Negative damage turns the sign of the amount and of the kind.
TEST_F(LightningTest, EachStepDrainsAndDamagesAlongTheSquaredDirection) {
  const struct {
    const char* damage;
    Float3 target;
    Float3 amount;
    int32_t kind;
  } cases[] = {
      {"100", {0, 0, 50}, {0, 0, 3.2f}, 1},
      {"100", {40, 0, 40}, {1.6f, 0, 1.6f}, 1},
      {"-50", {0, 0, 50}, {0, 0, -1.6f}, -1},
  };
  uint16_t serial = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "damage " << c.damage << " target x " << c.target.x);
    client.sent.clear();
    Gun({{"Damage", c.damage},
         {"EnergyUsage", "10"},
         {"DamageType", "1"},
         {"BatteryDrain", "4"},
         {"LightningTexture", "bolt.png"}});
    BeamShip* ship = Ship(serial++, {});
    BeamShip* target = Ship(serial++, c.target);
    ship->target = target;

    Press(ship);
    Press(ship);
    EXPECT_EQ(gun->m_active, 1);
    EXPECT_NEAR(ship->energy, 1000 - 2 * 0.32f, 1e-3);
    ASSERT_EQ(target->damage.size(), 2u);
    const DamageRecord& d = target->damage.back();
    EXPECT_EQ(d.source, ship);
    EXPECT_NEAR(d.amount[0], c.amount.x, 1e-5);
    EXPECT_NEAR(d.amount[1], c.amount.y, 1e-5);
    EXPECT_NEAR(d.amount[2], c.amount.z, 1e-5);
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.damageType, 1);
    EXPECT_FLOAT_EQ(d.batteryDrain, 4);
    // The bolt is shown from the ship to the target.
    ASSERT_NE(gun->m_bolt, nullptr);
    // A post of 0 goes with a bolt that is shown, -1 with a hidden one.
    EXPECT_EQ(gun->m_bolt->m_post, 0);
    EXPECT_FLOAT_EQ(gun->m_bolt->m_end.x, c.target.x);
    EXPECT_FLOAT_EQ(gun->m_bolt->m_points.back().z, c.target.z);

    // Only the start told the server, with the target's key.
    const std::vector<BeamEvent> events = BeamEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, 9);
    EXPECT_EQ(events[0].time, 5000u);
    EXPECT_EQ(events[0].item, 7u);
    EXPECT_EQ(events[0].on, 1);
    EXPECT_EQ(events[0].owner, kLocal);
    EXPECT_EQ(events[0].serial, target->Serial());

    // The energy runs out: the beam stops at once.
    ship->energy = 0.1f;
    // A step costs 10 * 0.032 = 0.32, more than the 0.1 left. The gun stops before doing damage,
    // so the target keeps its two records, and the off event is sent.
    Press(ship);
    EXPECT_EQ(gun->m_active, 0);
    EXPECT_EQ(gun->m_bolt->m_post, -1);
    EXPECT_EQ(target->damage.size(), 2u);
    ASSERT_EQ(client.sent.size(), 2u);
    EXPECT_EQ(ReadBeamEvent(client.sent[1].event).on, 0);
    gun->Release();
    gun = nullptr;
  }
}

// Three presses in a row are one start, so 30 is paid once: 1000 - 30 = 970. The sweep is started
// on the ship that fires, at the gun's mount.
TEST_F(LightningTest, AScannerPaysOncePerStartAndRunsTheShipsSweepUntilItStops) {
  Gun({{"EnergyUsage", "30"}});
  BeamShip* ship = Ship(1, {});
  BeamShip* target = Ship(2, {0, 0, 80});
  ship->target = target;
  for (int i = 0; i < 3; ++i) Press(ship);
  EXPECT_FLOAT_EQ(ship->energy, 970);
  EXPECT_TRUE(target->damage.empty());
  EXPECT_EQ(ship->scans, (std::vector<std::string>{"start 1.000000,2.000000,3.000000"}));
  Release(ship);
  EXPECT_EQ(ship->scans.back(), "stop");
  EXPECT_EQ(gun->m_attached, nullptr);
  const std::vector<BeamEvent> events = BeamEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].on, 1);
  EXPECT_EQ(events[1].on, 0);
  // The next press starts it again and pays again.
  Press(ship);
  EXPECT_FLOAT_EQ(ship->energy, 940);

  // The scanned ship leaves the world: the gun lets go at its next update.
  ship->AddRef();
  // The extra reference keeps the ship's object past its removal, so its scans can still be read.
  ship->RemoveFromWorld();
  gun->Update(0.032f);
  EXPECT_EQ(gun->m_attached, nullptr);
  EXPECT_EQ(ship->scans.back(), "stop");
  ship->Release();
}

// At 150 the hull is beyond the range of 100: the gun is active, but the bolt is hidden and no
// event goes out. At 60 it is hit, and the start event carries the hull's serial.
TEST_F(LightningTest, WithoutATargetTheBeamLooksAheadWithinItsRange) {
  const struct {
    const char* name;
    float ahead;  // where a hull lies on the ship's nose
    bool hit;
  } cases[] = {{"nothing within range", 150, false}, {"a hull within range", 60, true}};
  uint16_t serial = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    client.sent.clear();
    Gun({{"Damage", "100"}, {"Range", "100"}, {"LightningTexture", "bolt.png"}});
    BeamShip* ship = Ship(serial++, {});
    StdObject* hull = Hull(serial++, {0, 0, c.ahead});
    Press(ship);
    EXPECT_EQ(gun->m_active, 1);
    EXPECT_EQ(gun->m_bolt->m_post, c.hit ? 0 : -1);
    const std::vector<BeamEvent> events = BeamEvents();
    ASSERT_EQ(events.size(), c.hit ? 1u : 0u);
    if (c.hit) {
      EXPECT_EQ(events[0].serial, hull->Serial());
    }
    gun->Release();
    gun = nullptr;
  }
}

// The item id decides: with 0 neither start nor stop is sent, with 7 both are.
TEST_F(LightningTest, OnlyAnItemsBeamTellsTheServerItStopped) {
  BeamShip* ship = Ship(1, {});
  BeamShip* target = Ship(2, {0, 0, 30});
  // Without an item id a beam needs a target, and reports nothing.
  Gun({{"Damage", "10"}}, 0);
  Press(ship);
  EXPECT_EQ(gun->m_active, 0);
  ship->target = target;
  Press(ship);
  EXPECT_EQ(gun->m_active, 1);
  Release(ship);
  EXPECT_EQ(gun->m_active, 0);
  EXPECT_TRUE(client.sent.empty());
  gun->Release();

  Gun({{"Damage", "10"}}, 7);
  Press(ship);
  gun->SetValue(ADDON_RESET, nullptr);  // value 22 stops it too
  EXPECT_EQ(gun->m_active, 0);
  ASSERT_EQ(client.sent.size(), 2u);
  EXPECT_EQ(ReadBeamEvent(client.sent[1].event).on, 0);
  EXPECT_EQ(gun->GetValue(ADDON_AMMO), -1);
}

// The bolt is made by Clone and needs a texture name. The points, width and amplitude checked here
// are what a gun gets without entries for them.
TEST_F(LightningTest, APrototypeHasNoBoltAndACopyWithoutATextureNone) {
  ParameterMap params;
  SetParams(params, {{"LightningTexture", "bolt.png"}});
  LightningAddOn prototype(AddOnDefIdentity{"zap", NewAddOnDefKey()}, params);
  EXPECT_EQ(prototype.m_bolt, nullptr);
  auto* copy = static_cast<LightningAddOn*>(prototype.Clone());
  ASSERT_NE(copy->m_bolt, nullptr);
  ASSERT_NE(copy->m_boltMaterial, nullptr);
  EXPECT_EQ(copy->m_boltMaterial->flags, 3u);
  EXPECT_FLOAT_EQ(copy->m_boltMaterial->diffuse[1], 1);
  EXPECT_EQ(copy->m_bolt->PointCount(), 11u);
  EXPECT_FLOAT_EQ(copy->m_bolt->m_halfWidth, 0.1f);
  EXPECT_FLOAT_EQ(copy->m_bolt->m_amplitude, 5.0f);
  copy->Release();
  Gun({});
  EXPECT_EQ(gun->m_bolt, nullptr);
}

}  // namespace
}  // namespace kestest
