// What damage and repair do to a ship: collisions, modifiers, the shield,
// a carrier's shield, teammates, the damage event and the local events,
// the hull level's damage effects and the ship's explosion.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "client/base/sessioncvars.h"
#include "objects/stdship.h"
#include "tests/objects/scriptanswers.h"
#include "tests/objects/shipfixture.h"
#include "tests/objects/velocityeffects.h"

using kestest::ShipTest;

namespace {

// The tests share one pattern: a ship is put into the world, DamageRecords reach it through
// ApplyDamage, Do or OnCollision, and the points are read back from m_damageState. That record
// holds six side counters that grow with damage, and a hull that is 3000 less their sum, stopping
// at 0. Objects the test holds a reference to must be given back with Drop at its end.
class ShipDamageTest : public ShipTest {
 protected:
  // A local ship in the world, held by the test too.
  StdShip* Placed(kestest::ShipTest::Entries extra = {}) {
    StdShip* ship = Ship(extra);
    // Generic type 1 keeps the ship in place when its hull reaches 0. With type 0 it would explode
    // at once and its damage record would be reset before the test could read it.
    ship->genericType = 1;
    // The extra reference belongs to the test, so the pointer stays usable after the ship leaves
    // the world, until Drop.
    ship->AddRef();
    return Enter(ship);
  }
  // An attacker of the remote owner (category 2), held by the test.
  StdObject* Attacker(uint16_t serial = 30) {
    StdObject* attacker = Make({}, kRemote, serial);
    // With category 2 the attacker's own owner is credited for the hit; a source of category 0 is
    // credited to the ship's owner instead.
    attacker->category = 2;
    // The ship records this class without its top bit, so the tests expect 444.
    attacker->classId = 0x8000 | 444;
    return attacker;
  }
  // The sign of each component picks the side that is hit: x = 10 counts on posX, x = -10 on negX.
  // The source pointer is stored as it is, without a reference taken here.
  static DamageRecord Record(Object* source, float x, float y, float z, int32_t kind = kDamageKind,
                             int32_t type = kPhysicalDamage) {
    DamageRecord record;
    record.source = source;
    record.amount[0] = x;
    record.amount[1] = y;
    record.amount[2] = z;
    record.kind = kind;
    record.damageType = type;
    return record;
  }
  static uint32_t Sides(const ShipDamage& d) { return d.negZ + d.posZ + d.posX + d.negX + d.negY + d.posY; }
};

// Each axis gives 0.0005 times the cube of its impact, times the modifier. The 6 point threshold
// applies to the sum over the axes, and each side then drops its fraction. For 25 that is 15625 *
// 0.0005 = 7.8, so 7 points; with modifier 2 it is 15.6, so 15. For {20, 20, 0} each axis gives 4,
// and the sum of 8 passes although neither side would alone.
TEST_F(ShipDamageTest, CollisionsCountTheCubeOfTheImpact) {
  const struct {
    Float3 impact;
    uint32_t posX, negX, posY;
    float modifier;
  } cases[] = {
      {{2, 0, 0}, 0, 0, 0, 1},     // 0.004 points: nothing
      {{25, 0, 0}, 7, 0, 0, 1},    // 7.8 points
      {{20, 0, 0}, 0, 0, 0, 1},    // 4 points, under 6: nothing
      {{-25, 0, 0}, 0, 7, 0, 1},   // the side of the sign
      {{20, 20, 0}, 4, 0, 4, 1},   // 8 points in all reach two sides
      {{25, 0, 0}, 15, 0, 0, 2},   // the collision modifier
      {{25, 0, 0}, 0, 0, 0, 0.5f}  // 3.9 points after the modifier: under 6
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.impact.x + c.impact.y);
    StdShip* ship = Placed({{"CollisionDamageModifier", c.modifier == 2 ? "2" : c.modifier == 1 ? "1" : "0.5"}});
    StdObject* rock = Make({}, kRemote, 60);
    rock->category = 2;
    ship->OnCollision(rock, &c.impact, nullptr, nullptr, nullptr);
    EXPECT_EQ(ship->m_damageState.posX, c.posX);
    EXPECT_EQ(ship->m_damageState.negX, c.negX);
    EXPECT_EQ(ship->m_damageState.posY, c.posY);
    EXPECT_EQ(ship->m_damageState.hull, 3000u - c.posX - c.negX - c.posY);
    // Each round builds its ship with the same default serial, so the old one leaves the world
    // before the next enters.
    ship->RemoveFromWorld();
    Drop(ship);
    Drop(rock);
  }
}

TEST_F(ShipDamageTest, TheShieldTakesWhatItCanAndPassesTheRest) {
  auto* shieldMesh = new GKMesh;
  // The registration is handed a reference of its own, so the test can release the one it got from
  // new.
  RegisterMesh(shieldMesh->AddRef(), "hull_hull");
  shieldMesh->Release();
  StdShip* ship = Placed({{"ShieldMaxStrength", "100"}});
  StdObject* attacker = Attacker();

  int32_t shield = 50;
  ship->Do(kShipSetShield, &shield);
  // 50 points of shield cover all 30 of the hit: 20 remain and no side counts anything.
  ship->ApplyDamage(Record(attacker, 30, 0, 0));
  EXPECT_EQ(ship->m_shieldStrength, 20);
  EXPECT_EQ(Sides(ship->m_damageState), 0u);
  EXPECT_EQ(ship->m_shieldMesh->m_parent, ship->mesh);  // flashed

  shield = 10;
  ship->Do(kShipSetShield, &shield);
  // The shield of 10 is used up and 20 of the 30 points are left over. The hit vector shrinks by
  // the same share, 30 * 20 / 30 = 20, and an emptied shield takes its mesh off the ship.
  ship->ApplyDamage(Record(attacker, 30, 0, 0));
  EXPECT_EQ(ship->m_shieldStrength, 0);
  EXPECT_EQ(ship->m_damageState.posX, 20u);  // two thirds reach the side
  EXPECT_EQ(ship->m_shieldMesh->m_parent, nullptr);

  // A flash ends after two seconds of display.
  ship->Do(kShipSetShield, &shield);
  ship->ApplyDamage(Record(attacker, 0, 0, 6));
  ASSERT_EQ(ship->m_shieldMesh->m_parent, ship->mesh);
  // Setting the display time past the two seconds spares the test from stepping through them; the
  // next Step removes the mesh and sets the time back to 0.
  ship->m_shieldMesh->m_displaytime = 2.5f;
  Step();
  EXPECT_EQ(ship->m_shieldMesh->m_parent, nullptr);
  EXPECT_EQ(ship->m_shieldMesh->m_displaytime, 0.0f);
  Drop(attacker);
  Drop(ship);
}

// Five points first clear posZ (3), then take the remaining 2 off posY (4 to 2), and negZ gets
// none. The direction of the repair vector does not choose the side. The hull is worked out again
// from what is left: 3000 - (0 + 2 + 9).
TEST_F(ShipDamageTest, ARepairTakesPointsOffTheSidesInItsOrder) {
  StdShip* ship = Placed();
  ship->m_damageState.posZ = 3;
  ship->m_damageState.posY = 4;
  ship->m_damageState.negZ = 9;
  StdObject* helper = Attacker();
  ship->ApplyDamage(Record(helper, 5, 0, 0, kRepairKind));
  EXPECT_EQ(ship->m_damageState.posZ, 0u);
  EXPECT_EQ(ship->m_damageState.posY, 2u);
  EXPECT_EQ(ship->m_damageState.negZ, 9u);
  EXPECT_EQ(ship->m_damageState.hull, 3000u - 11u);
  // A repair names no attacker and raises no attack event.
  EXPECT_EQ(ship->m_lastAttackerOwner, 0);
  EXPECT_TRUE(client.Of(kShipAttackedEvent).empty());
  // The repair is still sent out as a damage event, although no local attack event is raised.
  ASSERT_EQ(client.sent.size(), 1u);
  // More than all of it: every side 0.
  ship->ApplyDamage(Record(helper, 0, -500, 0, 0));
  EXPECT_EQ(Sides(ship->m_damageState), 0u);
  EXPECT_EQ(ship->m_damageState.hull, 3000u);
  Drop(helper);
  Drop(ship);
}

TEST_F(ShipDamageTest, TeammatesAreSparedUnlessFriendlyFireIsOn) {
  kestest::ScriptAnswers answers;
  // The pair names the attacker's owner first and the ship's owner second.
  answers.teammates = {{kRemote, kLocal}};
  StdShip* ship = Placed();
  StdObject* mate = Attacker();
  ship->ApplyDamage(Record(mate, 10, 0, 0));
  EXPECT_EQ(ship->m_damageState.posX, 0u);
  EXPECT_TRUE(client.sent.empty());
  // Repairs reach teammates.
  ship->m_damageState.posX = 4;
  ship->ApplyDamage(Record(mate, 10, 0, 0, kRepairKind));
  EXPECT_EQ(ship->m_damageState.posX, 0u);
  g_cvars.sFriendlyFire = 1;
  ship->ApplyDamage(Record(mate, 10, 0, 0));
  // g_cvars outlives this test, so the setting is put back for the tests that follow.
  g_cvars.sFriendlyFire = 0;
  EXPECT_EQ(ship->m_damageState.posX, 10u);
  Drop(mate);
  Drop(ship);
}

// Each condition is set and lifted in turn on one ship, so the final hit of 50 proves that nothing
// else was blocking. A remote ship takes no points here, even from a direct ApplyDamage.
TEST_F(ShipDamageTest, NoDamageWhileInvulnerableWithoutShapeOrForARemoteShip) {
  StdShip* ship = Placed();
  StdObject* attacker = Attacker();
  float seconds = 1;
  ship->Do(kShipSetInvulnerable, &seconds);
  ship->ApplyDamage(Record(attacker, 50, 0, 0));
  EXPECT_EQ(ship->m_damageState.posX, 0u);
  seconds = 0;
  ship->Do(kShipSetInvulnerable, &seconds);
  ship->shapeKind = 0;
  ship->ApplyDamage(Record(attacker, 50, 0, 0));
  EXPECT_EQ(ship->m_damageState.posX, 0u);
  ship->shapeKind = 1;
  ship->exploded = 1;  // the command refuses an exploded ship
  DamageRecord record = Record(attacker, 50, 0, 0);
  // Do still answers true for the exploded ship: the command counts as handled even though no
  // damage is applied.
  EXPECT_TRUE(ship->Do(kShipApplyDamage, &record));
  EXPECT_EQ(ship->m_damageState.posX, 0u);
  ship->exploded = 0;
  EXPECT_TRUE(ship->Do(kShipApplyDamage, &record));
  EXPECT_EQ(ship->m_damageState.posX, 50u);

  StdShip* remote = Enter(Ship({}, kRemote, 8));
  // The test took no reference to this ship, which is why it has no Drop below.
  remote->ApplyDamage(Record(attacker, 50, 0, 0));
  EXPECT_EQ(remote->m_damageState.posX, 0u);
  Drop(attacker);
  Drop(ship);
}

// A hit of 10 becomes 30 with the physical modifier and 5 with the energy one. Unscaled damage and
// type 3 keep their 10, even though both modifiers are set on the ship.
TEST_F(ShipDamageTest, ModifiersScaleOnlyDamageOfTheirType) {
  StdShip* ship = Placed({{"PhysicalDamageModifier", "3"}, {"EnergyDamageModifier", "0.5"}});
  StdObject* attacker = Attacker();
  const struct {
    int32_t type;
    uint32_t expected;
  } cases[] = {{kPhysicalDamage, 30}, {kEnergyDamage, 5}, {kUnscaledDamage, 10}, {3, 10}};
  for (const auto& c : cases) {
    // Side counters add up from hit to hit, so this one is cleared before each case.
    ship->m_damageState.negZ = 0;
    ship->ApplyDamage(Record(attacker, 0, 0, -10, kDamageKind, c.type));
    EXPECT_EQ(ship->m_damageState.negZ, c.expected) << c.type;
  }
  Drop(attacker);
  Drop(ship);
}

// One hit must show up in three places: the ship's record of its last attacker, a local attack
// event and an event to be sent. Fractions are cut per side, so 12.7, 3.2 and 0.5 count as 12, 3
// and 0.
TEST_F(ShipDamageTest, TheDamageEventAndTheAttackEvent) {
  StdShip* ship = Placed();
  // Serial 31 differs from the ship's own 1, so the two cannot be confused in the events.
  StdObject* attacker = Attacker(31);
  ship->ApplyDamage(Record(attacker, 12.7f, -3.2f, 0.5f));
  EXPECT_EQ(ship->m_damageState.posX, 12u);
  EXPECT_EQ(ship->m_damageState.negY, 3u);
  EXPECT_EQ(ship->m_lastAttackerOwner, kRemote);
  EXPECT_EQ(ship->m_lastAttackerClass, 444);

  const auto attacked = client.Of(kShipAttackedEvent);
  ASSERT_EQ(attacked.size(), 1u);
  EXPECT_EQ(attacked[0].values[0], kRemote);
  EXPECT_EQ(attacked[0].values[1], 31);
  EXPECT_EQ(attacked[0].values[2], 1);
  EXPECT_EQ(attacked[0].values[3], 0);

  ASSERT_EQ(client.sent.size(), 1u);
  EXPECT_EQ(client.sent[0].destination, 0x80000000u);
  EXPECT_EQ(client.sent[0].flags, kLocal);
  EventBuf& event = client.sent[0].event;
  // The reads below follow the order in which the fields were written. A change to the event's
  // layout must be made here too, or later fields decode from the wrong bits; HasUnreadBits then
  // checks that nothing is left over.
  event.StartRead();
  uint8_t code = 0;
  ASSERT_TRUE(event.GetByte(code, 2));
  EXPECT_EQ(code, 7);
  float x, y, z;
  ASSERT_TRUE(event.GetVector(x, y, z, 24, 18, 8, 8));
  float ex, ey, ez;
  // The vector loses precision when packed, so the expected values go through the same
  // quantization instead of being compared with 12.7, -3.2 and 0.5.
  QuantizeVector(12.7f, -3.2f, 0.5f, ex, ey, ez, 8, 8);
  EXPECT_FLOAT_EQ(x, ex);
  EXPECT_FLOAT_EQ(y, ey);
  EXPECT_FLOAT_EQ(z, ez);
  EXPECT_EQ(event.GetBit(), 1);
  uint16_t owner = 0, classId = 0, serial = 0;
  uint32_t points = 0, character = 99;
  ASSERT_TRUE(event.GetShort(owner, 7));
  ASSERT_TRUE(event.GetShort(classId, 10));
  ASSERT_TRUE(event.GetInt(points, 0));
  ASSERT_TRUE(event.GetShort(serial, 8));
  ASSERT_TRUE(event.GetInt(character, 0));
  EXPECT_FALSE(event.HasUnreadBits());
  EXPECT_EQ(owner, kRemote);
  EXPECT_EQ(classId, 444);
  // The points are the sum of the cut sides, 12 + 3 + 0, and not the 16 that cutting 16.4 would
  // give.
  EXPECT_EQ(points, 15u);
  EXPECT_EQ(serial, 1);
  EXPECT_EQ(character, 0u);  // the source does not answer
  EXPECT_TRUE(engine.m_UpdateQueue.count(ship));
  Drop(attacker);
  Drop(ship);
}

// A source of category 0 has a remote owner here, yet the ship names its own owner as the last
// attacker.
TEST_F(ShipDamageTest, DamageFromTheWorldItselfCountsAsTheShipsOwn) {
  StdShip* ship = Placed();
  StdObject* rock = Make({}, kRemote, 70);
  rock->category = 0;
  ship->ApplyDamage(Record(rock, 10, 0, 0));
  EXPECT_EQ(ship->m_lastAttackerOwner, kLocal);
  Drop(rock);
  Drop(ship);
}

// A child ship is covered by its carrier's shield while that has strength. Once it is 0, the whole
// hit lands on the rider itself.
TEST_F(ShipDamageTest, ACarriersShieldTakesTheHit) {
  StdShip* carrier = Placed({{"ShieldMaxStrength", "100"}});
  int32_t shield = 80;
  carrier->Do(kShipSetShield, &shield);
  StdShip* rider = Ship({}, kLocal, 2);
  carrier->AddChild(rider, {0, 5, 0}, {});
  // This reference is the test's, apart from the one the carrier uses, and is matched by
  // Drop(rider).
  rider->AddRef();
  Enter(rider);
  StdObject* attacker = Attacker();
  rider->ApplyDamage(Record(attacker, 40, 0, 0));
  EXPECT_EQ(rider->m_damageState.posX, 0u);
  EXPECT_EQ(carrier->m_shieldStrength, 80);  // not given back to the carrier
  // The event still carries a vector, now zero, and the points.
  ASSERT_EQ(client.sent.size(), 1u);
  shield = 0;
  carrier->Do(kShipSetShield, &shield);
  rider->ApplyDamage(Record(attacker, 40, 0, 0));
  EXPECT_EQ(rider->m_damageState.posX, 40u);
  Drop(attacker);
  Drop(rider);
  Drop(carrier);
}

TEST_F(ShipDamageTest, HugeDamageSaturatesInsteadOfWrapping) {
  StdShip* ship = Placed();
  StdObject* attacker = Attacker();
  // Converting a float beyond the range of uint32_t is undefined in C++, so the amounts must be
  // limited before they are turned into points. NAN stands in for a component that fails every
  // ordered comparison.
  ship->ApplyDamage(Record(attacker, 1e30f, -1e30f, NAN));
  EXPECT_EQ(ship->m_damageState.posX, UINT32_MAX);
  EXPECT_EQ(ship->m_damageState.negY, UINT32_MAX);
  EXPECT_EQ(ship->m_damageState.hull, 0u);
  // A second hit on a full counter checks the addition: it must stay at UINT32_MAX and not wrap
  // round to a small number, which would bring hull back.
  ship->ApplyDamage(Record(attacker, 1e30f, 0, 0));
  EXPECT_EQ(ship->m_damageState.posX, UINT32_MAX);
  Drop(attacker);
  Drop(ship);
}

TEST_F(ShipDamageTest, TheHullLevelChoosesTheDamageEffects) {
  // Effects whose emitters keep the velocity they are given.
  kestest::VelocityEffects effects({"smoke"});
  // The null entry makes a node without an Index property. Neither it nor index 2 appears in the
  // lists expected below, so both check that an effect stays off.
  for (const char* index : std::initializer_list<const char*>{"2", "3", "5", "7", nullptr}) {
    MeshAttachment node;
    node.name = std::string("fx") + (index ? index : "");
    node.properties = std::string("Type = 5 ; Name = smoke") + (index ? std::string(" ; Index = ") + index : "");
    hull->m_attachments.push_back(std::make_shared<MeshAttachment>(node));
  }
  StdShip* ship = Placed();
  // Collects the indices of the attached effects in the order the ship stores them, so the
  // comparisons below check that order too. Each one found must hang on the ship's mesh.
  auto attachedIndices = [&] {
    std::vector<int32_t> out;
    for (const DamageEffect& e : ship->m_damageEffects) {
      if (e.attached) {
        EXPECT_EQ(e.effect->m_parent, ship->mesh);
        out.push_back(e.index);
      }
    }
    return out;
  };
  EXPECT_EQ(attachedIndices(), (std::vector<int32_t>{7}));  // whole: only 7 and above

  StdObject* attacker = Attacker();
  // Three sides of 700 make 2100 points and leave 900 of 3000. ApplyDamage refreshes the effects
  // itself, so no UpdateDamageEffects call is needed before the check.
  ship->ApplyDamage(Record(attacker, 700, 700, 700));
  EXPECT_EQ(ship->m_damageState.hull, 900u);
  EXPECT_EQ(ship->HullLevel(), 10u);
  EXPECT_EQ(attachedIndices(), (std::vector<int32_t>{3, 5, 7}));

  // Invulnerable, it shows as whole again.
  float seconds = 2;
  ship->Do(kShipSetInvulnerable, &seconds);
  ship->UpdateDamageEffects();
  EXPECT_EQ(attachedIndices(), (std::vector<int32_t>{7}));
  seconds = 0;
  ship->Do(kShipSetInvulnerable, &seconds);

  // Hidden, none hang on the mesh; shown again, as the hull says.
  ship->UpdateDamageEffects();
  // A null argument hides the ship, while a pointer to 1 shows it.
  ship->Do(kShipShow, nullptr);
  EXPECT_TRUE(attachedIndices().empty());
  int32_t on = 1;
  ship->Do(kShipShow, &on);
  EXPECT_EQ(attachedIndices(), (std::vector<int32_t>{3, 5, 7}));
  // Damage effects move with the ship.
  ship->velocity = {0, 0, 9};
  ship->UpdateEffectMotion();
  EXPECT_EQ(kestest::VelocityEffects::Given(ship->m_damageEffects[1].effect.get()).z, 9.0f);

  // Leaving the world takes them off the mesh.
  ship->RemoveFromWorld();
  EXPECT_TRUE(attachedIndices().empty());
  Drop(attacker);
  Drop(ship);
}

// Generic type decides who ends the ship: type 0 explodes by itself as soon as its hull is gone,
// while type 1 stays at hull 0 until a damage record with no hull arrives through kShipSetDamage.
TEST_F(ShipDamageTest, AGenericShipExplodesWhenItsHullIsGone) {
  StdShip* ship = Placed();
  ship->genericType = 0;
  StdObject* attacker = Attacker();
  ship->ApplyDamage(Record(attacker, 5000, 0, 0));
  EXPECT_TRUE(ship->exploded);
  EXPECT_FALSE(ship->valid);
  // A fresh hull and empty ports for the ship's next life.
  EXPECT_EQ(ship->m_damageState.hull, 3000u);
  EXPECT_EQ(ship->m_damageState.posX, 0u);
  Drop(attacker);
  Drop(ship);

  // A ship of generic type "Ship" waits for the server.
  StdShip* fighter = Placed();
  StdObject* other = Attacker(32);
  fighter->ApplyDamage(Record(other, 5000, 0, 0));
  EXPECT_FALSE(fighter->exploded);
  EXPECT_EQ(fighter->m_damageState.hull, 0u);
  // The server's damage record with no hull left destroys it.
  ShipDamage gone = fighter->m_damageState;
  EXPECT_TRUE(fighter->Do(kShipSetDamage, &gone));
  EXPECT_TRUE(fighter->exploded);
  EXPECT_FALSE(fighter->valid);
  Drop(other);
  Drop(fighter);
}

// No AddRef and no Drop here: leaving the world frees the ship, and the pointer must not be used
// afterwards. The checks therefore look the ship up by its key. Both DestroyShip and the
// kShipDestroy command must finish without touching a freed ship.
TEST_F(ShipDamageTest, ALastReferenceDroppedByTheExplosionIsSafe) {
  StdShip* ship = Ship();
  Enter(ship);          // the world holds it alone
  ship->DestroyShip();  // leaves the world, and goes once it is done
  EXPECT_EQ(engine.GetObjectByID(MakeObjectKey(kLocal, 1)), nullptr);
  StdShip* again = Ship({}, kLocal, 2);
  Enter(again);
  EXPECT_TRUE(again->Do(kShipDestroy, nullptr));
  EXPECT_EQ(engine.GetObjectByID(MakeObjectKey(kLocal, 2)), nullptr);
}

TEST_F(ShipDamageTest, ARemoteShipFlashesAndPassesCollisionsToItsCarrier) {
  auto* shieldMesh = new GKMesh;
  RegisterMesh(shieldMesh->AddRef(), "hull_hull");
  shieldMesh->Release();
  StdShip* carrier = Enter(Ship({}, kRemote, 40));
  carrier->AddRef();
  StdShip* remote = Ship({{"ShieldMaxStrength", "50"}}, kRemote, 41);
  carrier->AddChild(remote, {}, {});
  Enter(remote);
  // The strength is written directly, since a shield above 0 is what lets this ship flash.
  remote->m_shieldStrength = 20;
  StdObject* rock = Make({}, kRemote, 60);
  // An impact of 30 is worth 13.5 points, well over the threshold of 6, so the zeros below do not
  // come from too weak a hit.
  const Float3 impact{30, 0, 0};
  remote->OnCollision(rock, &impact, nullptr, nullptr, nullptr);
  EXPECT_EQ(remote->m_shieldMesh->m_parent, remote->mesh);
  EXPECT_EQ(remote->m_damageState.posX, 0u);
  EXPECT_EQ(carrier->m_damageState.posX, 0u);  // passed on with zero vectors
  Drop(rock);
  // The test holds a reference to the carrier alone; it took none for the remote child.
  Drop(carrier);
}

}  // namespace
