/*
 * Drives laser add-ons by hand and checks the shots they make, the ammunition events they send and
 * the fields they keep. A test builds an add-on from a parameter list, calls Fire for a held
 * trigger and Update for the passing of time, then collects the shots with NewShots. That works
 * because the engine hands out serials upward from 100, the number the scan starts at. Shot
 * classes are looked up in the fixture's own object manager, so they are registered before an
 * add-on is built.
 */
#include "objects/laseraddon.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "client/base/sessioncvars.h"
#include "objects/objectfactories.h"
#include "objects/stdmissile.h"
#include "platform/crt.h"
#include "tests/objects/weaponfixture.h"

namespace kestest {
namespace {

constexpr uint32_t kClassA = 20, kClassB = 21, kClassC = 22, kLaserClass = 23;

class LocalEventClient : public RecordingEventClient {
 public:
  void LocalEvent(int32_t type, void* data) override {
    // The data behind type 12 is read as four 32-bit integers; FailuresReportAndPause expects the
    // shot class, the item id, the energy asked for cut to a whole number, and 0.
    if (type == 12) {
      int32_t record[4];
      std::memcpy(record, data, sizeof record);
      noEnergy.push_back({record[0], record[1], record[2], record[3]});
    }
  }
  std::vector<std::vector<int32_t>> noEnergy;
};

class LaserTest : public StdObjectTest {
 protected:
  LaserTest() {
    g_object_manager = &manager;
    for (auto [name, id] : {std::pair{"A", kClassA}, {"B", kClassB}, {"C", kClassC}, {"StdLaser", kLaserClass}}) {
      manager.RegisterDef(name, new StdMissileFactory, id);
      manager.FindDef(id)->SetParameter("TimeOut", "2.5");
      manager.FindDef(id)->BuildPrototype();
    }
    ship = Enter(Make<LauncherShip>({}, kLocal, 1));
    ship->AddRef();
    engine.m_NextSerial = 100;
  }
  // Gives back the fixture's references while the engine and the manager still exist. Tests switch
  // auto-aim off, so it is put back to 1 for the next one.
  ~LaserTest() override {
    for (LaserAddOn* laser : lasers) laser->Release();
    ship->Release();
    engine.Clear();
    g_object_manager = nullptr;
    g_cvars.autoaim = 1;
  }
  // The destructor releases what is made here, so tests must not. Item id 321 is what AmmoEvents
  // expects in the events.
  LaserAddOn* Laser(std::initializer_list<std::pair<const char*, const char*>> entries) {
    ParameterMap params;
    SetParams(params, entries);
    auto* laser = new LaserAddOn({"laser", 0}, params);
    laser->m_itemId = 321;
    lasers.push_back(laser);
    return laser;
  }
  // The shots made since the last call, oldest first.
  std::vector<Object*> NewShots() {
    std::vector<Object*> shots;
    // `seen` stays where the last call ended, so a shot is reported once. A serial whose object is
    // already gone is passed over.
    for (; seen < engine.m_NextSerial; ++seen) {
      if (Object* shot = engine.GetObjectByID(MakeObjectKey(kLocal, seen))) shots.push_back(shot);
    }
    return shots;
  }
  size_t AmmoEvents() const {
    size_t count = 0;
    for (const auto& sent : client.sent) {
      EventBuf event = sent.event;
      event.StartRead();
      uint8_t code = 0;
      uint32_t item = 0, n = 0;
      if (event.GetByte(code, 2) && code == 4 && event.GetInt(item, 0) && event.GetInt(n, 0)) {
        EXPECT_EQ(item, 321u);
        EXPECT_EQ(n, 1u);
        ++count;
      }
    }
    return count;
  }

  ObjectManager manager;
  LocalEventClient client;
  LauncherShip* ship = nullptr;
  std::vector<LaserAddOn*> lasers;
  uint16_t seen = 100;
};

// 0.15 s is 4.7 steps of 32 ms, so the timer runs out during the fifth update and the next Fire
// shoots: steps 0, 5, 10. With no MaxAmmo the laser shoots at a count of 0 and sends no ammunition
// events.
TEST_F(LaserTest, AHeldTriggerFiresEveryFifthStepAtTheDelay) {
  LaserAddOn* laser = Laser({{"Delay", "0.15"}});
  EXPECT_EQ(laser->m_shotClass, static_cast<int32_t>(kLaserClass));
  EXPECT_FLOAT_EQ(laser->m_shotLife, 2.5f);
  std::vector<int> fired;
  for (int step = 0; step < 12; ++step) {
    laser->Fire(0, {}, ship);
    laser->Update(0.032f);
    if (!NewShots().empty()) fired.push_back(step);
  }
  EXPECT_EQ(fired, (std::vector<int>{0, 5, 10}));
  EXPECT_EQ(AmmoEvents(), 0u);
  EXPECT_EQ(laser->m_ammo, 0);
}

// A delay of 0 lets Fire shoot again without an Update between. The eleventh pull finds the count
// at 0 and gives neither shot nor event.
TEST_F(LaserTest, TenRoundsAreTenShotsEachReported) {
  LaserAddOn* laser = Laser({{"MaxAmmo", "10"}, {"Delay", "0"}});
  int32_t rounds = 10;
  laser->SetValue(ADDON_AMMO, &rounds);
  for (int shot = 0; shot < 11; ++shot) laser->Fire(0, {}, ship);
  EXPECT_EQ(NewShots().size(), 10u);
  EXPECT_EQ(AmmoEvents(), 10u);
  EXPECT_EQ(laser->m_ammo, 0);
  // Adding rounds never passes the maximum.
  rounds = 50;
  laser->SetValue(ADDON_ADD_AMMO, &rounds);
  EXPECT_EQ(laser->GetValue(ADDON_AMMO), 10);
}

// The mount's x changes sign from shot to shot: 2, -2, 2. The ship's own velocity is added to the
// shot's, 100 + 10 = 110 along z.
TEST_F(LaserTest, AlternateMountsAndTheForwardAxisWithoutAutoAim) {
  LaserAddOn* laser = Laser({{"Alternate", "1"}, {"Delay", "0"}, {"Velocity", "100"}});
  laser->m_mountPosition = {2, 0, 1};
  ship->velocity = {0, 0, 10};
  StdObject* target = Enter(Make({}, kRemote, 9, {50, 0, 100}));
  ship->target = target;
  g_cvars.autoaim = 0;
  std::vector<float> xs;
  for (int shot = 0; shot < 3; ++shot) {
    laser->Fire(0, {}, ship);
    for (Object* made : NewShots()) {
      xs.push_back(made->position.x);
      EXPECT_NEAR(made->velocity.z, 110, 1e-3);
      EXPECT_NEAR(made->velocity.x, 0, 1e-3);
    }
  }
  EXPECT_EQ(xs, (std::vector<float>{2, -2, 2}));

  // With auto-aim a target straight ahead is led; one off to the side is
  // outside the cone and the shot keeps the forward axis.
  g_cvars.autoaim = 1;
  // Ship and target now move alike, so the lead is zero and the shot heads for the target itself.
  // Its x of -6 lies below both mount sides, 2 and -2, so the shot's x is negative from either.
  target->position = {-6, 0, 200};
  target->velocity = {0, 0, 10};
  laser->Fire(0, {}, ship);
  std::vector<Object*> aimed = NewShots();
  ASSERT_EQ(aimed.size(), 1u);
  EXPECT_LT(aimed[0]->velocity.x, 0);
  target->position = {50, 0, 100};
  laser->Fire(0, {}, ship);
  aimed = NewShots();
  ASSERT_EQ(aimed.size(), 1u);
  EXPECT_NEAR(aimed[0]->velocity.x, 0, 1e-3);
}

// Auto-aim leads a moving target by the shot's flight time: r is the
// target's velocity over the ship's, per unit of shot speed; t0 = |d|,
// t1 = |d + r t0|, t2 = |d + r t1|, and the shot flies along d + r t2 when
// that lies inside the cone. The velocities below were worked from those
// steps in double precision, apart from the code. The shot keeps its velocity
// as sent to the server (a direction of 8 step bits): a per cent of its speed.
TEST_F(LaserTest, AutoAimLeadsAMovingTargetByTheShotsFlightTime) {
  struct Case {
    const char* what;
    float speed;
    Float3 shipVelocity, targetAt, targetVelocity;
    Float3 shot;  // the shot's velocity
  };
  // The third case worked through: r = (0, 0, -0.25), t0 = 203.96, t1 = 154.29, t2 = 166.31, so
  // the lead point is (0, 40, 158.42) at a distance of 163.39. At a speed of 120 that gives y =
  // 120 * 40 / 163.39 = 29.38.
  const Case cases[] = {
      // r = (0.2, 0, 0): t0 = 300, t1 = 305.941, t2 = 306.176.
      {"a target crossing ahead", 150, {0, 0, 0}, {0, 0, 300}, {30, 0, 0}, {29.99908f, 0, 146.96957f}},
      // The ship's own drift is led too (r = (0, 0.2, 0)) and then carried
      // by the shot: the two cancel across.
      {"a ship drifting down past a still target", 100, {0, -20, 0}, {0, 0, 250}, {0, 0, 0},
       {0, -0.00061f, 97.97972f}},
      // Closing on the ship: the lead point lies higher than the target.
      {"a target above coming closer", 120, {0, 0, 0}, {0, 40, 200}, {0, 0, -30}, {0, 29.37682f, 116.34862f}},
      // The target lies inside the cone (0.995), its lead point far outside
      // (0.599): the shot keeps the forward axis.
      {"a lead point outside the cone", 100, {0, 0, 0}, {10, 0, 100}, {80, 0, 0}, {0, 0, 100}},
  };
  uint16_t serial = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char speed[32];
    std::snprintf(speed, sizeof speed, "%g", c.speed);
    // 0.9 is the cosine between nose and lead point that bounds the cone, about 26 degrees; the
    // third case has 0.97 and passes.
    LaserAddOn* laser = Laser({{"Delay", "0"}, {"Velocity", speed}, {"AutoAimThreshhold", "0.9"}});
    laser->m_mountPosition = {0, 0, 0};
    ship->velocity = c.shipVelocity;
    StdObject* target = Enter(Make({}, kRemote, serial++, c.targetAt, c.targetVelocity));
    ship->target = target;
    laser->Fire(0, {}, ship);
    const std::vector<Object*> shots = NewShots();
    ASSERT_EQ(shots.size(), 1u);
    const float tolerance = 0.01f * c.speed;
    EXPECT_NEAR(shots[0]->velocity.x, c.shot.x, tolerance);
    EXPECT_NEAR(shots[0]->velocity.y, c.shot.y, tolerance);
    EXPECT_NEAR(shots[0]->velocity.z, c.shot.z, tolerance);
  }
}

// A charge of 5 is within the first level, 10, and gives A; 15 is within 20 and gives B; 45, past
// the last level, still gives C.
TEST_F(LaserTest, AChargedShotTakesTheClassOfItsLevel) {
  const struct {
    float charge;
    int32_t expected;  // 0: no shot
  } cases[] = {{15, kClassB}, {30, kClassC}, {5, kClassA}, {0, 0}, {45, kClassC}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charge);
    LaserAddOn* laser = Laser({{"ObjectType", "A B C"}, {"PowerLevels", "10 20 30"}, {"EnergyUsage", "7"}});
    ASSERT_EQ(laser->m_charged, 1);
    // Sets the state a held trigger leaves behind. Update without a Fire before it then counts as
    // the release.
    laser->m_charge = c.charge;
    laser->m_charging = 1;
    laser->m_heldShip = ship;
    const float before = ship->energy;
    laser->Update(0.032f);
    // The energy is taken even when the charge is 0 and no shot comes.
    EXPECT_FLOAT_EQ(before - ship->energy, 7);
    const std::vector<Object*> shots = NewShots();
    ASSERT_EQ(shots.size(), c.expected ? 1u : 0u);
    if (c.expected) {
      EXPECT_EQ(shots[0]->classId, c.expected);
    }
    EXPECT_EQ(laser->m_charge, 0);
  }
}

// An update that follows a Fire adds ChargeRate times the step: 5 * 0.05 * 100 = 25. The sixth
// update has no Fire before it, which is the release, and 25 lies between 20 and 30, so class C
// leaves.
TEST_F(LaserTest, ChargingDrainsWhileHeldAndFiresOnRelease) {
  LaserAddOn* laser = Laser({{"ObjectType", "A B C"}, {"PowerLevels", "10 20 30"}, {"ChargeRate", "100"}});
  for (int step = 0; step < 5; ++step) {
    laser->Fire(0, {}, ship);
    laser->Update(0.05f);
  }
  EXPECT_NEAR(laser->m_charge, 25, 1e-3);
  EXPECT_TRUE(NewShots().empty());
  laser->Update(0.05f);
  const std::vector<Object*> shots = NewShots();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0]->classId, static_cast<int32_t>(kClassC));
}

TEST_F(LaserTest, OddListsAreSafe) {
  LaserAddOn* single = Laser({{"ObjectType", "B"}, {"PowerLevels", "10 20"}});
  EXPECT_EQ(single->m_charged, 0);
  EXPECT_EQ(single->m_shotClass, static_cast<int32_t>(kClassB));

  LaserAddOn* noLevels = Laser({{"ObjectType", "A B"}});
  EXPECT_EQ(noLevels->m_charged, 0);

  // Three levels but two classes: a charge of 30 reaches the third level and takes the last class
  // there is, B.
  LaserAddOn* shortList = Laser({{"ObjectType", "A B"}, {"PowerLevels", "10 20 30"}});
  ASSERT_EQ(shortList->m_charged, 1);
  shortList->m_charge = 30;
  shortList->Shoot({}, ship);
  const std::vector<Object*> shots = NewShots();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0]->classId, static_cast<int32_t>(kClassB));

  // The double space makes an empty name between A and Nope. Empty and unknown names become 0xFFFF
  // and keep their place in the list.
  LaserAddOn* blanks = Laser({{"ObjectType", "A  Nope"}, {"PowerLevels", "1 2 3"}});
  EXPECT_EQ(blanks->m_shotClasses, (std::vector<int32_t>{static_cast<int32_t>(kClassA), 0xFFFF, 0xFFFF}));
}

TEST_F(LaserTest, FailuresReportAndPause) {
  ship->energy = 1;
  LaserAddOn* hungry = Laser({{"EnergyUsage", "2.9"}});
  hungry->Fire(0, {}, ship);
  ASSERT_EQ(client.noEnergy.size(), 1u);
  EXPECT_EQ(client.noEnergy[0], (std::vector<int32_t>{static_cast<int32_t>(kLaserClass), 321, 2, 0}));
  EXPECT_TRUE(NewShots().empty());

  ship->energy = 100;
  LaserAddOn* unknown = Laser({{"ObjectType", "Nothing"}});
  unknown->Fire(0, {}, ship);
  EXPECT_TRUE(NewShots().empty());
  EXPECT_FLOAT_EQ(unknown->m_refireTime, 1);
}

// The lists are replaced and not added to, three entries after the second load, and the count of
// rounds goes back to 0.
TEST_F(LaserTest, AReloadEmptiesTheRoundsAndRebuildsTheLists) {
  LaserAddOn* laser = Laser({{"ObjectType", "A B C"}, {"PowerLevels", "10 20 30"}, {"MaxAmmo", "5"}});
  int32_t rounds = 5;
  laser->SetValue(ADDON_AMMO, &rounds);
  ParameterMap params;
  SetParams(params, {{"ObjectType", "A B C"}, {"PowerLevels", "10 20 30"}, {"MaxAmmo", "5"}, {"ChargeRate", "9"}});
  laser->LoadParameters(params);
  EXPECT_EQ(laser->m_ammo, 0);
  EXPECT_EQ(laser->m_shotClasses.size(), 3u);
  EXPECT_EQ(laser->m_powerLevels, (std::vector<int32_t>{10, 20, 30}));
  EXPECT_FLOAT_EQ(laser->m_chargeRate, 9);
  ParameterMap without;
  SetParams(without, {{"ObjectType", "A B C"}, {"PowerLevels", "10 20 30"}});
  laser->LoadParameters(without);
  EXPECT_FLOAT_EQ(laser->m_chargeRate, 9);  // absent: kept
}

// The seed makes the random turn repeatable, and auto-aim is off so that it cannot turn the shot
// as well. The turn changes the direction but not the speed, which stays at 150.
TEST_F(LaserTest, InaccuracyTurnsTheShotOffTheAxis) {
  plat::CrtSrand(7);
  LaserAddOn* laser = Laser({{"Inaccuracy", "0.5"}, {"Delay", "0"}});
  g_cvars.autoaim = 0;
  laser->Fire(0, {}, ship);
  const std::vector<Object*> shots = NewShots();
  ASSERT_EQ(shots.size(), 1u);
  const Float3 v = shots[0]->velocity;
  EXPECT_NEAR(std::sqrt(LengthSquared(v)), 150, 1e-2);
  EXPECT_GT(std::fabs(v.x) + std::fabs(v.y), 0.01f) << "seed 7";
}

}  // namespace
}  // namespace kestest
