#include "objects/stdexplosion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "client/base/sessioncvars.h"
#include "tests/objects/scriptanswers.h"
#include "tests/objects/weaponfixture.h"

namespace kestest {
namespace {

class ExplosionTest : public StdObjectTest {
 protected:
  StdExplosion* Blast(std::initializer_list<std::pair<const char*, const char*>> entries, uint16_t owner = kLocal,
                      uint16_t serial = 30) {
    StdExplosion* blast = Make<StdExplosion>(entries, owner, serial);
    blast->category = 9;
    return blast;
  }
  ProbeObject* Probe(uint16_t owner, int32_t category, const Float3& at, uint16_t serial = 50) {
    ProbeObject* probe = Make<ProbeObject>({{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}}, owner, serial, at);
    probe->category = category;
    return probe;
  }
  static bool Pushed(const Object& object) { return LengthSquared(object.force) > 0; }
};

TEST_F(ExplosionTest, RadiusIsKeptAtATenthSquaredAndAnInertBlastLeavesAtOnce) {
  StdExplosion* small = Blast({{"areaeffectradius", "0.2"}, {"Damage", "5"}});
  EXPECT_FLOAT_EQ(small->m_areaRadius2, 0.1f);
  EXPECT_FLOAT_EQ(small->radiusSquared, 0.1f);
  EXPECT_EQ(small->proximity, 1);
  EXPECT_EQ(small->m_areaCountdown, 2);
  Drop(small);

  StdExplosion* inert = Enter(Blast({{"areaeffectradius", "50"}}));
  EXPECT_EQ(inert->proximity, 0);
  ProbeObject* probe = Enter(Probe(kLocal, 4, {0, 0, 3}));
  const ObjectKey key = inert->id;
  Step();
  EXPECT_EQ(engine.GetObjectByID(key), nullptr);
  EXPECT_TRUE(probe->records.empty());
}

TEST_F(ExplosionTest, TheAreaEffectActsInTheSecondStepOnly) {
  StdExplosion* blast = Enter(Blast({{"areaeffectradius", "40"}, {"Damage", "100"}}));
  ProbeObject* mine = Enter(Probe(kLocal, 4, {0, 0, 15}));
  const ObjectKey key = blast->id;
  Step();
  EXPECT_TRUE(mine->records.empty());
  Step();
  ASSERT_EQ(mine->records.size(), 1u);
  EXPECT_EQ(mine->records[0].source, blast);
  EXPECT_EQ(mine->records[0].kind, 1);
  EXPECT_FLOAT_EQ(mine->records[0].amount[2], 1.0f);
  EXPECT_EQ(engine.GetObjectByID(key), nullptr);
  Step();
  EXPECT_EQ(mine->records.size(), 1u);
}

TEST_F(ExplosionTest, RemoteBlastPushesLocalModelsAndSetsOffMines) {
  const struct {
    const char* force;
    int32_t category;
    bool pushed;
    bool damaged;
  } cases[] = {{"500", 4, true, true}, {"500", 5, true, true}, {"0", 4, false, false}, {"500", 1, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.force) + " category " + std::to_string(c.category));
    StdExplosion* blast = Blast({{"areaeffectradius", "20"}, {"Damage", "100"}, {"Force", c.force}}, kRemote);
    blast->m_areaCountdown = 1;
    ProbeObject* target = Probe(kLocal, c.category, {0, 0, 15});
    blast->OnProximity(target, 225);
    EXPECT_EQ(Pushed(*target), c.pushed);
    EXPECT_EQ(target->records.size(), c.damaged ? 1u : 0u);
    Drop(target);
    Drop(blast);
  }
}

// The push of a blast of radius 20 and force 500 at the origin on a body
// whose model is the hull's triangle, which lies in the body's plane z = y,
// worked out by hand. With the body at (0, 0, 6) the triangle's point
// nearest the blast is (0, -3, 3), 18 squared away: falloff 1 - 18 / 400 =
// 0.955, a push of 477.5 along (0, -1, 1) / sqrt 2, (0, -337.644, 337.644).
// With the body at (0, -4, 8) it is (0, -6, 6), 72 squared away: 410 along
// the same line, (0, -289.914, 289.914). With the body at (0, 3, 3) the
// blast lies on the triangle: the push is the whole 500 along the line from
// the blast to the body's position, (0, 353.553, 353.553). The part of the
// push along the lever arm (from the centre of mass to the pushed point)
// moves the body; the rest turns it, as arm x rest.
TEST_F(ExplosionTest, ThePushIsSplitIntoForceAndTorqueAtTheNearestPoint) {
  struct Case {
    const char* what;
    Float3 at;
    const char* centreOfMass;
    Float3 force, torque;
  };
  const Case cases[] = {
      {"arm along the push: all of it moves", {0, -4, 8}, "0 -1 -3", {0, -289.914f, 289.914f}, {0, 0, 0}},
      // Arm (0, -3, -3), square to the push: arm x push.
      {"arm square to the push: all of it turns", {0, 0, 6}, "0 0 0", {0, 0, 0}, {-2025.86f, 0, 0}},
      // Arm (0, -3, 0): half of the push along it, (0, -337.644, 0), the rest
      // (0, 0, 337.644) turns.
      {"arm at 45 degrees: half moves, half turns", {0, 0, 6}, "0 0 -3", {0, -337.644f, 0}, {-1012.93f, 0, 0}},
      {"pushed at the centre of mass: no turn", {0, 0, 6}, "0 -3 -3", {0, -337.644f, 337.644f}, {0, 0, 0}},
      // Arm (0, 0, 3): the push's z part moves, its y part (0, 353.553, 0)
      // turns.
      {"blast on the body: away from it toward the body's position",
       {0, 3, 3},
       "0 -3 -6",
       {0, 0, 353.553f},
       {-1060.66f, 0, 0}},
      {"beyond the radius", {0, 0, 40}, "0 0 0", {0, 0, 0}, {0, 0, 0}},
  };
  for (const uint16_t owner : {kRemote, kLocal}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (owner == kRemote ? ", remote blast" : ", local blast"));
      StdExplosion* blast = Blast({{"areaeffectradius", "20"}, {"Damage", "100"}, {"Force", "500"}}, owner);
      blast->m_areaCountdown = 1;
      ProbeObject* body = Make<ProbeObject>(
          {{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}, {"CoM", c.centreOfMass}}, kLocal, 50, c.at);
      body->category = 4;
      ASSERT_EQ(body->shapeKind, 1);
      blast->OnProximity(body, LengthSquared(c.at));
      EXPECT_NEAR(body->force.x, c.force.x, 0.01f);
      EXPECT_NEAR(body->force.y, c.force.y, 0.01f);
      EXPECT_NEAR(body->force.z, c.force.z, 0.01f);
      EXPECT_NEAR(body->torque.x, c.torque.x, 0.05f);
      EXPECT_NEAR(body->torque.y, c.torque.y, 0.05f);
      EXPECT_NEAR(body->torque.z, c.torque.z, 0.05f);
      Drop(body);
      Drop(blast);
    }
  }
}

TEST_F(ExplosionTest, LocalBlastReportsShipsAndSparesTeammates) {
  RecordingEventClient client;
  kestest::ScriptAnswers answers;
  answers.teammates = {{kRemote, kLocal}};
  const struct {
    const char* damage;
    int32_t friendlyFire;
    size_t reports;
  } cases[] = {{"100", 0, 0}, {"100", 1, 1}, {"-50", 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage);
    client.sent.clear();
    g_cvars.sFriendlyFire = c.friendlyFire;
    StdExplosion* blast = Blast({{"areaeffectradius", "20"}, {"Damage", c.damage}}, kLocal, 31);
    blast->m_areaCountdown = 1;
    ProbeObject* ship = Probe(kRemote, 1, {0, 0, 15}, 77);
    blast->OnProximity(ship, 225);
    ASSERT_EQ(client.sent.size(), c.reports);
    if (c.reports) {
      EXPECT_EQ(client.sent[0].destination, 0x80000000u);
      EXPECT_EQ(client.sent[0].flags, kLocal);
      const HitReport report = ReadHitReport(client.sent[0].event);
      EXPECT_EQ(report.type, 23);
      EXPECT_EQ(report.time, 5000u);
      EXPECT_EQ(report.owner, kRemote);
      EXPECT_EQ(report.serial, 77);
      EXPECT_EQ(report.weaponSerial, 31);
    }
    EXPECT_TRUE(ship->records.empty());
    Drop(ship);
    Drop(blast);
  }
  g_cvars.sFriendlyFire = 0;

  // A local ship is reported, never handed the area record; other local
  // objects get it, as repair for a negative blast.
  StdExplosion* heal = Blast({{"areaeffectradius", "20"}, {"Damage", "-50"}});
  heal->m_areaCountdown = 1;
  ProbeObject* ship = Probe(kLocal, 1, {0, 0, 15}, 78);
  ProbeObject* rock = Probe(kLocal, 0, {0, 0, 15}, 79);
  client.sent.clear();
  heal->OnProximity(ship, 225);
  heal->OnProximity(rock, 225);
  EXPECT_EQ(client.sent.size(), 1u);
  EXPECT_TRUE(ship->records.empty());
  ASSERT_EQ(rock->records.size(), 1u);
  EXPECT_EQ(rock->records[0].kind, -1);
  Drop(rock);
  Drop(ship);
  Drop(heal);
}

TEST_F(ExplosionTest, DamageForATargetFallsOffAndSplitsOverItsAxes) {
  StdExplosion* blast = Blast({{"areaeffectradius", "10"}, {"Damage", "80"}, {"SelfDamagePercent", "50"}}, kLocal);
  // Along its own z at half the radius, without a model.
  StdObject* plain = Make({}, kRemote, 60, {0, 0, 5});
  DamageRecord record;
  record.source = plain;
  ASSERT_TRUE(blast->Do(kExplosionDamage, &record));
  EXPECT_EQ(record.source, plain);
  EXPECT_FLOAT_EQ(record.amount[0], 0);
  EXPECT_FLOAT_EQ(record.amount[1], 0);
  EXPECT_FLOAT_EQ(record.amount[2], 60);
  EXPECT_EQ(record.kind, 1);
  EXPECT_EQ(record.damageType, 1);

  // Its owner's ship of 3000 hit points at the centre takes half of them.
  ProbeObject* own = Make<ProbeObject>({}, kLocal, 61);
  own->hitPoints = 3000;
  record = {};
  record.source = own;
  ASSERT_TRUE(blast->Do(kExplosionDamage, &record));
  EXPECT_FLOAT_EQ(record.amount[0] + record.amount[1] + record.amount[2], 1500);
  EXPECT_FLOAT_EQ(record.amount[2], 1500);
  Drop(own);
  Drop(plain);
  Drop(blast);
}

TEST_F(ExplosionTest, ARadiusThatIsNoFiniteNumberReadsAsTheSmallestArea) {
  const struct {
    const char* radius;
    float area2;  // the squared area radius kept
  } cases[] = {{"nan", 0.1f}, {"inf", 0.1f}, {"-inf", 0.1f}, {"1e39", 0.1f}, {"0.2", 0.1f}, {"3", 9}, {"-3", 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radius);
    StdExplosion* blast = Blast({{"areaeffectradius", c.radius}, {"Damage", "80"}});
    EXPECT_FLOAT_EQ(blast->m_areaRadius2, c.area2);
    EXPECT_FLOAT_EQ(blast->radiusSquared, c.area2);
    EXPECT_TRUE(std::isfinite(blast->radius));
    // A target 0.1 along z takes the damage of its falloff, a number.
    StdObject* plain = Make({}, kRemote, 60, {0, 0, 0.1f});
    DamageRecord record;
    record.source = plain;
    ASSERT_TRUE(blast->Do(kExplosionDamage, &record));
    EXPECT_NEAR(record.amount[2], 80 * (1 - 0.01f / c.area2), 1e-3f);
    Drop(plain);
    Drop(blast);
  }
}

TEST_F(ExplosionTest, CommandsKeepTheMineDetailsAndStopTheArea) {
  StdExplosion* blast = Blast({{"Damage", "10"}, {"ExplosionVisualType", "boom"}, {"SoundBegin", "bang"}});
  int32_t character = 4242;
  uint16_t serial = 0xBEEF;
  EXPECT_TRUE(blast->Do(kExplosionSetOwnerChar, &character));
  EXPECT_TRUE(blast->Do(kExplosionSetMineSerial, &serial));
  character = 0;
  serial = 0;
  EXPECT_TRUE(blast->Do(kExplosionGetOwnerChar, &character));
  EXPECT_TRUE(blast->Do(kExplosionGetMineSerial, &serial));
  EXPECT_EQ(character, 4242);
  EXPECT_EQ(serial, 0xBEEF);
  EXPECT_TRUE(blast->Do(kExplosionForgetVisual, nullptr));
  EXPECT_EQ(blast->m_visualName, nullptr);
  EXPECT_EQ(blast->m_soundName, nullptr);
  EXPECT_FALSE(blast->Do(kExplosionStop, nullptr));
  EXPECT_EQ(blast->m_areaCountdown, -1);
  EXPECT_FALSE(blast->Do(999, nullptr));
  Drop(blast);
}

}  // namespace
}  // namespace kestest
