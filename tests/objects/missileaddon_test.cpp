/*
 * Fires missile launchers from a ship in the world and checks when missiles leave, where they
 * start, what they aim at and what is reported. Run plays a number of 32 ms steps, calling Fire
 * while the trigger is held and then Update, and notes the steps in which NewMissiles finds
 * something. A launcher looks its class up in the fixture's manager when it is built, so the
 * registration comes first. Missiles are found by serial, counted from 100 as the engine hands
 * them out.
 */
#include "objects/missileaddon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/objectfactories.h"
#include "objects/ubermissile.h"
#include "tests/objects/weaponfixture.h"

namespace kestest {
namespace {

constexpr uint32_t kPointyClass = 30;

class TextEventClient : public RecordingEventClient {
 public:
  void LocalEvent(int32_t type, void* data) override {
    if (type == 11) texts.emplace_back(static_cast<const char*>(data));
    if (type == 12) ++noEnergy;
  }
  std::vector<std::string> texts;
  int noEnergy = 0;
};

class LauncherTest : public StdObjectTest {
 protected:
  LauncherTest() {
    g_object_manager = &manager;
    manager.RegisterDef("PointyMissile", new UberMissileFactory, kPointyClass);
    manager.FindDef(kPointyClass)->SetParameter("TimeOut", "20");
    manager.FindDef(kPointyClass)->BuildPrototype();
    ship = Enter(Make<LauncherShip>({}, kLocal, 1, {0, 0, 0}, {0, 5, 0}));
    ship->AddRef();
    engine.m_NextSerial = 100;
  }
  ~LauncherTest() override {
    for (MissileAddOn* launcher : launchers) launcher->Release();
    ship->Release();
    engine.Clear();
    g_object_manager = nullptr;
  }
  MissileAddOn* Launcher(std::initializer_list<std::pair<const char*, const char*>> entries, int32_t ammo = 5) {
    ParameterMap params;
    SetParams(params, entries);
    auto* launcher = new MissileAddOn({"launcher", 1}, params);
    launcher->m_itemId = 77;
    launcher->SetValue(ADDON_AMMO, &ammo);
    launchers.push_back(launcher);
    return launcher;
  }
  std::vector<UberMissile*> NewMissiles() {
    std::vector<UberMissile*> missiles;
    for (; seen < engine.m_NextSerial; ++seen) {
      // The cast gives null both for a serial without an object and for an object of another type,
      // so these are passed over.
      if (auto* m = dynamic_cast<UberMissile*>(engine.GetObjectByID(MakeObjectKey(kLocal, seen)))) {
        missiles.push_back(m);
      }
    }
    return missiles;
  }
  std::vector<uint32_t> AmmoCounts() const {
    std::vector<uint32_t> counts;
    for (const auto& sent : client.sent) {
      EventBuf event = sent.event;
      event.StartRead();
      uint8_t code = 0;
      uint32_t item = 0, n = 0;
      if (event.GetByte(code, 2) && code == 4 && event.GetInt(item, 0) && event.GetInt(n, 0)) counts.push_back(n);
    }
    return counts;
  }
  // Steps the launcher (trigger held when `held`) and reports the steps that launched.
  std::vector<int> Run(MissileAddOn* launcher, int steps, bool held, std::vector<UberMissile*>* out = nullptr) {
    std::vector<int> launched;
    for (int step = 0; step < steps; ++step) {
      if (held) launcher->Fire(0, InventoryItemHandle(), ship);
      launcher->Update(0.032f);
      // Missiles are collected even when `out` is null, so a later NewMissiles does not report
      // them again.
      auto made = NewMissiles();
      if (!made.empty()) launched.push_back(step);
      if (out) out->insert(out->end(), made.begin(), made.end());
    }
    return launched;
  }

  ObjectManager manager;
  TextEventClient client;
  LauncherShip* ship = nullptr;
  std::vector<MissileAddOn*> launchers;
  uint16_t seen = 100;
};

// The ship moves at 5 along y and the missile takes that over. Two launches leave 3 of the 5
// missiles.
TEST_F(LauncherTest, DefaultsLaunchOneAlongTheNoseThenWait) {
  MissileAddOn* launcher = Launcher({});
  EXPECT_EQ(launcher->m_shotClass, static_cast<int32_t>(kPointyClass));
  std::vector<UberMissile*> made;
  // 1.5 s is 47 steps of 32 ms.
  EXPECT_EQ(Run(launcher, 60, true, &made), (std::vector<int>{0, 47}));
  ASSERT_EQ(made.size(), 2u);
  EXPECT_NEAR(made[0]->velocity.y, 5, 0.2);
  EXPECT_NEAR(made[0]->GetRotationMatrix().m[2][2], 1, 1e-5);
  EXPECT_EQ(made[0]->m_friendlyOwner, kLocal);
  EXPECT_EQ(launcher->m_ammo, 3);
  EXPECT_EQ(AmmoCounts(), (std::vector<uint32_t>{1, 1}));
}

// Three missiles 0.2 s apart need 0.6 s, so the delay of 0.5 is raised to that. The first leaves
// in Fire, the others in Update. The wait of 0.2 s takes 7 updates (6.25 rounded up) and starts
// anew after a launch, which gives the steps 6 and 13. Missile k starts at k + 1 times the offset:
// z = 2, 4, 6.
TEST_F(LauncherTest, BurstsLeaveSevenStepsApartAlongTheOffset) {
  MissileAddOn* launcher =
      Launcher({{"BurstNumber", "3"}, {"BurstDelay", "0.2"}, {"Delay", "0.5"}, {"BurstOffset", "0 0 2"}});
  EXPECT_FLOAT_EQ(launcher->m_delay, 0.6f);
  launcher->m_mountPosition = {1, 0, 0};
  launcher->Fire(0, InventoryItemHandle(), ship);
  std::vector<UberMissile*> made = NewMissiles();
  EXPECT_EQ(Run(launcher, 16, false, &made), (std::vector<int>{6, 13}));
  ASSERT_EQ(made.size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(made[k]->position.z, 2.0f * (k + 1), 1e-4) << k;
}

// With 3 missiles the first pull launches a pair and the second the one left. A pair is reported
// as one event with a count of 2.
TEST_F(LauncherTest, DualFireMirrorsTheMountAndCountsBoth) {
  MissileAddOn* launcher = Launcher({{"DualFire", "true"}}, 3);
  launcher->m_mountPosition = {3, 0, 0};
  std::vector<UberMissile*> made;
  Run(launcher, 100, true, &made);
  ASSERT_EQ(made.size(), 3u);
  EXPECT_NEAR(made[0]->position.x, -launcher->m_mountPosition.x, 1e-4);
  EXPECT_NEAR(made[1]->position.x, launcher->m_mountPosition.x, 1e-4);
  EXPECT_EQ(AmmoCounts(), (std::vector<uint32_t>{2, 1}));
}

TEST_F(LauncherTest, AlternatingDualFireSwitchesSides) {
  MissileAddOn* launcher = Launcher({{"DualFire", "true"}, {"SimultaneousDualFire", "false"}});
  launcher->m_mountPosition = {3, 0, 0};
  std::vector<UberMissile*> made;
  Run(launcher, 100, true, &made);
  ASSERT_GE(made.size(), 3u);
  const float x = launcher->m_mountPosition.x;
  // The mount is read after the run. Its x must not be 0, or both sides would be the same and the
  // comparison below would prove nothing.
  EXPECT_NE(x, 0);
  const float expected[] = {-x, x, -x};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(made[i]->position.x, expected[i], 1e-4) << i;
}

TEST_F(LauncherTest, HomingHandsOverTheShipsTarget) {
  StdObject* target = Enter(Make<StdObject>({}, kRemote, 9, {0, 0, 300}));
  ship->target = target;
  // A new launcher has no delay running, so one step is enough. Both fire from a ship with a
  // target; without Homing the missile gets null.
  for (const char* homing : {"true", "false"}) {
    SCOPED_TRACE(homing);
    MissileAddOn* launcher = Launcher({{"Homing", homing}});
    std::vector<UberMissile*> made;
    Run(launcher, 1, true, &made);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->m_target, std::string(homing) == "true" ? target : nullptr);
  }
  ship->target = nullptr;
}

TEST_F(LauncherTest, AmmunitionIsClampedToTheMagazine) {
  MissileAddOn* launcher = Launcher({{"MaxMissiles", "5"}});
  // The cases follow on from each other: after -3 leaves 0, adding 2 gives 2, and adding 10 more
  // stops at 5.
  const struct {
    int code;
    int32_t value;
    int32_t expected;
  } cases[] = {{ADDON_AMMO, 9, 5}, {ADDON_AMMO, -3, 0}, {ADDON_ADD_AMMO, 2, 2}, {ADDON_ADD_AMMO, 10, 5}};
  for (const auto& c : cases) {
    int32_t value = c.value;
    launcher->SetValue(c.code, &value);
    EXPECT_EQ(launcher->m_ammo, c.expected) << c.code << " " << c.value;
    EXPECT_FLOAT_EQ(launcher->GetValue(ADDON_AMMO), static_cast<float>(c.expected));
  }
}

// The 60 steps hold two tries, at 0 and 47, so two texts come and no ammunition event.
TEST_F(LauncherTest, EmptyLauncherClicksOncePerDelay) {
  MissileAddOn* launcher = Launcher({}, 0);
  EXPECT_TRUE(Run(launcher, 60, true).empty());
  EXPECT_EQ(client.texts.size(), 2u);
  EXPECT_TRUE(AmmoCounts().empty());
}

// The failed try starts the delay, so ten steps give one report, and no missile is used up.
TEST_F(LauncherTest, NoEnergyReportsAndWaits) {
  MissileAddOn* launcher = Launcher({{"EnergyUsage", "10"}});
  ship->energy = 5;
  EXPECT_TRUE(Run(launcher, 10, true).empty());
  EXPECT_EQ(client.noEnergy, 1);
  EXPECT_EQ(launcher->m_ammo, 5);
}

// Both failures leave the count at 5 but wait differently: a name that is not registered pauses
// for 1 s, a class id without a definition for the usual 1.5 s. Run has already taken one step of
// 0.032 off the timer.
TEST_F(LauncherTest, UnknownOrBrokenClassLaunchesNothing) {
  MissileAddOn* unknown = Launcher({{"ObjectType", "Nothing"}});
  EXPECT_TRUE(Run(unknown, 1, true).empty());
  EXPECT_FLOAT_EQ(unknown->m_refireTime, 1 - 0.032f);
  EXPECT_EQ(unknown->m_ammo, 5);

  MissileAddOn* broken = Launcher({});
  broken->m_shotClass = kPointyClass + 1;  // a class without a definition
  EXPECT_TRUE(Run(broken, 1, true).empty());
  EXPECT_EQ(broken->m_ammo, 5);
  EXPECT_NEAR(broken->m_refireTime, 1.5f - 0.032f, 1e-5);
  EXPECT_TRUE(AmmoCounts().empty());
}

}  // namespace
}  // namespace kestest
