/*
 * Checks what a shot does when it hits, and how long it lives. A hit on a remote object goes out
 * as a report, if the rules on teammates and categories let it, and leaves the target untouched
 * here; a hit on a local one hands the target a damage record filled in by the weapon. The tests
 * call OnCollision and Do directly and read the results from the recording client or from the
 * probe target. The friendly fire setting is a global shared with other tests, so it has to be put
 * back.
 */
#include "objects/stdweapon.h"

#include <gtest/gtest.h>

#include <cmath>

#include "client/base/sessioncvars.h"
#include "gk/scene/gkmeshobject.h"
#include "tests/objects/scriptanswers.h"
#include "tests/objects/weaponfixture.h"

namespace kestest {
namespace {

class WeaponTest : public StdObjectTest {
 protected:
  // The category is set after the object is made and later appears as the damage type. Serial 20
  // is what a hit report must name as the weapon.
  StdWeapon* Shot(std::initializer_list<std::pair<const char*, const char*>> entries, int32_t category = 2,
                  uint16_t owner = kLocal, uint16_t serial = 20) {
    StdWeapon* shot = Make<StdWeapon>(entries, owner, serial);
    shot->category = category;
    return shot;
  }
  // The probe stores the damage records it is given, so a test can tell whether and with what it
  // was hit.
  ProbeObject* Target(uint16_t owner, int32_t category, uint16_t serial = 50) {
    ProbeObject* probe = Make<ProbeObject>({}, owner, serial, {0, 0, 5});
    probe->category = category;
    return probe;
  }
  // Calls the handler directly, so a hit needs neither movement nor overlap.
  void Hit(StdWeapon* shot, Object* other) {
    const Float3 zero, up{0, 0, 1};
    shot->OnCollision(other, &zero, &zero, &up, &zero);
  }
};

// The damage is split over the sides of the target that face the shot, and the sizes add up to the
// weapon's points: for the turned weapon 7.0710678 + 92.928932 = 100. The amounts are negative for
// damage of either sign, so it is kind, 1 or -1, that tells them apart.
TEST_F(WeaponTest, DamageVectorSumsToThePointsOnTheFacingSides) {
  const struct {
    Quat turn;  // of the weapon; the target keeps identity
    const char* damage;
    Float3 expected;
  } cases[] = {
      {{0, 0, 0, 1}, "100", {0, 0, -100}},
      // Forward turned 45° from +z towards +x.
      {{0, -std::sin(0.3926991f), 0, std::cos(0.3926991f)}, "100", {-7.0710678f, 0, -92.928932f}},
      {{0, 0, 0, 1}, "-20", {0, 0, -20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage);
    StdWeapon* shot = Shot({{"Damage", c.damage}});
    shot->orientation = c.turn;
    // Marks the stored rotation matrix as out of date. Without this the turned case could still
    // use the old direction.
    shot->rotationValid = 0;
    StdObject* target = Make({}, kRemote, 60);
    DamageRecord record;
    // On the way in, source names the target to be measured against, and it must come back
    // unchanged. In a record delivered by a hit it names the weapon.
    record.source = target;
    ASSERT_TRUE(shot->Do(kWeaponDamage, &record));
    EXPECT_EQ(record.source, target);
    EXPECT_NEAR(record.amount[0], c.expected.x, 1e-3);
    EXPECT_NEAR(record.amount[1], c.expected.y, 1e-3);
    EXPECT_NEAR(record.amount[2], c.expected.z, 1e-3);
    EXPECT_EQ(record.kind, c.damage[0] == '-' ? -1 : 1);
    EXPECT_EQ(record.damageType, 2);
    Drop(target);
    Drop(shot);
  }
}

// A TimeOut of 0 means no limit. The other shot has 0.05 seconds, which lasts through one step and
// runs out in the second.
TEST_F(WeaponTest, LifetimeCountsDownOnlyWhenSet) {
  StdWeapon* lasting = Enter(Shot({{"TimeOut", "0"}}, 2, kLocal, 21));
  StdWeapon* brief = Enter(Shot({{"TimeOut", "0.05"}}, 2, kLocal, 22));
  // The keys are taken first because a shot that has expired may no longer be read through its
  // pointer.
  const ObjectKey lastingKey = lasting->id, briefKey = brief->id;
  Step();
  EXPECT_NE(engine.GetObjectByID(briefKey), nullptr);
  Step();
  EXPECT_EQ(engine.GetObjectByID(briefKey), nullptr);
  for (int i = 0; i < 50; ++i) Step();
  EXPECT_NE(engine.GetObjectByID(lastingKey), nullptr);
  float timeOut = 1;
  EXPECT_TRUE(lasting->Do(kWeaponGetTimeOut, &timeOut));
  EXPECT_EQ(timeOut, 0);
  timeOut = 0.5f;
  EXPECT_TRUE(lasting->Do(kWeaponSetTimeOut, &timeOut));
  EXPECT_EQ(lasting->m_timeOut, 0.5f);
}

// On a teammate, harmful damage is reported with friendly fire on and dropped with it off, while
// the -20 weapon is reported even then. The last rows show that the categories count too: 8 on 4
// is reported, but 7 on 6 and 3 on 1 are not, and 3 on 1 does not shorten the shot's life either.
TEST_F(WeaponTest, HitsOnRemoteObjectsAreReportedUnlessOnATeammate) {
  RecordingEventClient client;
  kestest::ScriptAnswers answers;
  answers.teammates = {{kRemote, kLocal}};
  const struct {
    const char* damage;
    int32_t category;
    int32_t targetCategory;
    int32_t friendlyFire;
    bool reported;
    bool expiresSoon;
  } cases[] = {
      {"100", 2, 1, 0, false, true}, {"100", 2, 1, 1, true, false}, {"-20", 2, 1, 0, true, false},
      {"100", 8, 4, 1, true, false}, {"100", 7, 6, 1, false, true}, {"100", 3, 1, 1, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.damage) + " " + std::to_string(c.category) + " on " + std::to_string(c.targetCategory));
    client.sent.clear();
    g_cvars.sFriendlyFire = c.friendlyFire;
    StdWeapon* shot = Shot({{"Damage", c.damage}, {"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}}, c.category);
    // A value of its own, so the report's time can be traced to the shot and not to the clock.
    shot->time = 4321;
    ProbeObject* target = Target(kRemote, c.targetCategory, 66);
    Hit(shot, target);
    // An assertion, because sent[0] is read next.
    ASSERT_EQ(client.sent.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      const HitReport report = ReadHitReport(client.sent[0].event);
      EXPECT_EQ(report.type, 23);
      EXPECT_EQ(report.time, 4321u);
      EXPECT_EQ(report.owner, kRemote);
      EXPECT_EQ(report.serial, 66);
      EXPECT_EQ(report.weaponSerial, 20);
      EXPECT_EQ(client.sent[0].destination, 0x80000000u);
    }
    EXPECT_EQ(shot->m_timeOut == 0.001f, c.expiresSoon);
    // Reported or not, the shot has lost its shape and its mesh is hidden, so it can't hit or be
    // seen again while it waits to expire.
    EXPECT_EQ(shot->shapeKind, 0);
    ASSERT_NE(shot->mesh, nullptr);
    EXPECT_EQ(shot->mesh->m_visible, 0);
    // A remote target gets no damage record here.
    EXPECT_TRUE(target->records.empty());
    Drop(target);
    Drop(shot);
  }
  g_cvars.sFriendlyFire = 0;
}

// A target of category 1 is damaged whatever its generic type. One of category 0 needs generic
// type 2 or 4; type 3 is left alone.
TEST_F(WeaponTest, LocalShipsAndWeaponsTakeTheDamageRecord) {
  const struct {
    int32_t category;
    int32_t genericType;
    bool damaged;
  } cases[] = {{1, 0, true}, {0, 2, true}, {0, 4, true}, {0, 3, false}};
  for (const auto& c : cases) {
    StdWeapon* shot = Shot({{"Damage", "-40"}, {"BatteryDrain", "3"}});
    ProbeObject* target = Target(kLocal, c.category);
    target->genericType = c.genericType;
    Hit(shot, target);
    ASSERT_EQ(target->records.size(), c.damaged ? 1u : 0u);
    if (c.damaged) {
      const DamageRecord& r = target->records[0];
      EXPECT_EQ(r.source, shot);
      EXPECT_EQ(r.kind, -1);
      EXPECT_FLOAT_EQ(r.amount[2], -40);
      // Hit passes zero vectors, and scaling one of those to unit length would give NaN.
      EXPECT_FALSE(std::isnan(r.amount[0]) || std::isnan(r.amount[1]));
      EXPECT_FLOAT_EQ(r.batteryDrain, 3);
    }
    Drop(target);
    Drop(shot);
  }
}

}  // namespace
}  // namespace kestest
