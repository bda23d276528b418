#include "objects/stdmine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/base/sessioncvars.h"
#include "objects/mineinfo.h"
#include "objects/stdexplosion.h"
#include "objects/weaponmine.h"
#include "tests/objects/scriptanswers.h"
#include "tests/objects/statewire.h"
#include "tests/objects/weaponfixture.h"

namespace kestest {
namespace {

using Entries = std::initializer_list<std::pair<const char*, const char*>>;

// An object that keeps the commands an explosion is handed.
class HandOverProbe : public StdObject {
 public:
  explicit HandOverProbe(const ParameterMap& params) : StdObject(params) {}
  Object* Clone() override { return new HandOverProbe(*this); }
  bool Do(int command, void* data) override {
    if (command == kExplosionSetOwnerChar) charId = *static_cast<int32_t*>(data);
    if (command == kExplosionSetMineSerial) mineSerial = *static_cast<uint16_t*>(data);
    return true;
  }
  std::optional<int32_t> charId;
  std::optional<uint16_t> mineSerial;

 protected:
  HandOverProbe(const HandOverProbe& other) : StdObject(other) {}
};

class MineTest : public StdObjectTest {
 protected:
  ~MineTest() override {
    engine.Clear();
    g_mine_radius_factor = kDefaultMineRadiusFactor;
    g_mine_min_radius = kDefaultMineMinRadius;
  }
  // A local mine in the world, held by the test too.
  StdMine* Mine(Entries entries, uint16_t owner = kLocal, const Float3& velocity = {}) {
    StdMine* mine = Make<StdMine>(entries, owner, 20, {}, velocity);
    mine->category = kCategoryMine;
    mine->genericType = 2;
    Enter(mine)->AddRef();
    held.push_back(mine);
    return mine;
  }
  StdObject* Ship(uint16_t owner = kRemote, uint16_t serial = 7) {
    StdObject* ship = Enter(Make<StdObject>({}, owner, serial, {0, 0, 15}));
    ship->genericType = 1;
    ship->category = kCategoryShip;
    return ship;
  }
  void Step(StdMine* mine) {
    engine.m_TimeMs += 32;
    mine->Simulate();
  }
  void TearDown() override {
    for (Object* object : held) object->Release();
    held.clear();
  }

  std::vector<Object*> held;
};

TEST_F(MineTest, RadiusComesFromTheProximityRangeRaisedToTheMinimum) {
  const struct {
    const char* proximity;
    float factor;
    float minimum;
    float radius;
    float weaponMineRadius;
  } cases[] = {
      {"20", 1.5f, 50, 50, 20},
      {"40", 1.5f, 50, 60, 40},
      {"20", 3, 10, 60, 20},
      {"abc", 1.5f, 50, 50, 50},  // no range: the standard radius, raised
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proximity);
    g_mine_radius_factor = c.factor;
    g_mine_min_radius = c.minimum;
    ParameterMap params;
    params.Set("proximity", c.proximity);
    StdMine mine(params);
    EXPECT_FLOAT_EQ(mine.radius, c.radius);
    EXPECT_FLOAT_EQ(mine.radiusSquared, c.radius * c.radius);
    EXPECT_EQ(mine.proximity, 1);
    WeaponMine weaponMine(params);
    EXPECT_FLOAT_EQ(weaponMine.radius, c.weaponMineRadius);
    // A redefinition uses the usual numbers whatever the scripts set.
    mine.LoadParameters(params);
    EXPECT_FLOAT_EQ(mine.radius, c.proximity[0] == '4' ? 60 : 50);
  }
}

TEST_F(MineTest, GoesOffWhenTheNearestShipStopsComingCloser) {
  // The squared distances reported in each step; none: nothing reported.
  const struct {
    std::vector<float> reports;
    int detonationStep;  // -1: none
  } cases[] = {
      {{300, 200, 250}, 2},
      {{300, -1}, 1},  // it entered and left without a new report
      {{300, 200, 100, 50}, -1},
      {{500, 450}, -1},  // outside the range of 20
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.reports));
    StdMine* mine = Mine({{"proximity", "20"}, {"setuptime", "0"}, {"TimeOut", "100"}});
    StdObject* ship = Ship();
    int detonated = -1;
    for (size_t step = 0; step < c.reports.size() && detonated < 0; ++step) {
      if (c.reports[step] >= 0) mine->OnProximity(ship, c.reports[step]);
      Step(mine);
      if (mine->exploded) detonated = static_cast<int>(step);
    }
    EXPECT_EQ(detonated, c.detonationStep);
    if (detonated >= 0) {
      EXPECT_EQ(mine->m_nearest, nullptr);
    }
    TearDown();
    engine.Clear();
    engine.m_LocalOwner = kLocal;
  }
}

TEST_F(MineTest, InTheEngineAPassingShipSetsItOffJustPastTheClosestApproach) {
  // A point of a ship as well as one of some size.
  for (const float shipRadius : {0.0f, 5.0f}) {
    SCOPED_TRACE(shipRadius);
    StdMine* mine = Mine({{"proximity", "20"}, {"setuptime", "0"}, {"TimeOut", "100"}});
    StdObject* ship = Make<StdObject>({}, kRemote, 7, {-60, 10, 0}, {200, 0, 0});
    ship->genericType = 1;
    ship->category = kCategoryShip;
    ship->radius = shipRadius;
    ship->radiusSquared = shipRadius * shipRadius;
    Enter(ship);
    float shipX = 0;
    for (int step = 0; step < 30 && !mine->exploded; ++step) {
      engine.m_TimeMs += engine.m_StepMs;
      engine.Interact();
      engine.Update();
      shipX = ship->position.x;
    }
    ASSERT_TRUE(mine->exploded);
    EXPECT_FALSE(mine->IsValid());
    // It passed 10 units from the mine at x = 0, moving 6.4 units a step.
    EXPECT_GT(shipX, 0);
    EXPECT_LT(shipX, 6.4f * 2);
    TearDown();
    engine.Clear();
    engine.m_LocalOwner = kLocal;
  }
}

TEST_F(MineTest, ARangeGivenInTheWorldReachesShipsAtTheNewRadius) {
  StdMine* mine = Mine({{"proximity", "20"}, {"setuptime", "0"}, {"TimeOut", "100"}});
  ParameterMap params;
  SetParams(params, {{"proximity", "100"}, {"setuptime", "0"}, {"TimeOut", "100"}});
  mine->LoadParameters(params);
  ASSERT_FLOAT_EQ(mine->radius, 150);
  int32_t quiet = 9;
  mine->Do(kMineSetQuietFlag, &quiet);
  // A point of a ship within the new radius, well beyond the old one and
  // below the mine, where its old cells never reached.
  StdObject* ship = Make<StdObject>({}, kRemote, 7, {0, -120, 0});
  ship->genericType = 1;
  ship->category = kCategoryShip;
  ship->radius = 0;
  ship->radiusSquared = 0;
  Enter(ship);
  engine.m_TimeMs += engine.m_StepMs;
  engine.Interact();
  mine->Do(kMineGetQuietFlag, &quiet);
  EXPECT_EQ(quiet, 0);
}

TEST_F(MineTest, SlowsToAStopAndTakesNoTargetDuringItsSetUpTime) {
  StdMine* mine =
      Mine({{"proximity", "20"}, {"setuptime", "0.5"}, {"TimeToStop", "1"}, {"TimeOut", "100"}}, kLocal, {0, 0, 10});
  StdObject* ship = Ship();
  int firstTarget = -1;
  for (int step = 0; step < 40; ++step) {
    mine->OnProximity(ship, 100.0f - static_cast<float>(step));  // ever closer
    if (mine->m_nearest && firstTarget < 0) firstTarget = step;
    Step(mine);
    if (step == 15) {
      EXPECT_NEAR(mine->velocity.z, 10 * (1 - 16 * 0.032f), 1e-3);
    }
  }
  // 0.5 s are 16 steps of 32 ms.
  EXPECT_EQ(firstTarget, 16);
  EXPECT_FALSE(mine->exploded);
  EXPECT_EQ(LengthSquared(mine->velocity), 0);
}

// Which ships set an ordinary mine off, by contact and by coming near (the
// reports 300, 200, 250 turn back in the third step): not a ship in my
// group, nor, with friendly fire off, a teammate of the mine's owner; by
// contact the local player's own ship too, by proximity only remote ships;
// another client's mine never.
TEST_F(MineTest, AShipSetsOffAnOrdinaryMineByContactOrNearnessUnlessItIsAFriend) {
  kestest::ScriptAnswers answers;
  answers.teammates = {{3, kLocal}, {3, kRemote}};
  answers.group = {4};
  const int32_t friendlyFire = g_cvars.sFriendlyFire;
  const struct {
    uint16_t mineOwner;
    uint16_t shipOwner;
    int32_t friendlyFire;
    bool byContact, byNearness;
  } cases[] = {
      {kLocal, kLocal, 0, true, false},    // the local player's own ship
      {kLocal, kRemote, 0, true, true},    // an enemy
      {kLocal, 3, 0, false, false},        // a teammate
      {kLocal, 3, 1, true, true},          // a teammate, with friendly fire
      {kLocal, 4, 0, false, false},        // in my group
      {kLocal, 4, 1, false, false},        // in my group, whatever friendly fire says
      {kRemote, kLocal, 0, false, false},  // another client's mine
      {kRemote, kRemote, 1, false, false},
  };
  for (const auto& c : cases) {
    for (const bool contact : {true, false}) {
      SCOPED_TRACE(testing::Message() << "mine of " << c.mineOwner << ", ship of " << c.shipOwner << ", friendly fire "
                                      << c.friendlyFire << (contact ? ", by contact" : ", by nearness"));
      g_cvars.sFriendlyFire = c.friendlyFire;
      StdMine* mine = Mine({{"proximity", "20"}, {"setuptime", "0"}, {"TimeOut", "100"}}, c.mineOwner, {0, 0, 3});
      StdObject* ship = Ship(c.shipOwner, 30);
      if (contact) {
        mine->OnCollision(ship, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(LengthSquared(mine->velocity), 0);
      } else {
        for (float d2 : {300.0f, 200.0f, 250.0f}) {
          mine->OnProximity(ship, d2);
          Step(mine);
        }
      }
      EXPECT_EQ(mine->exploded != 0, contact ? c.byContact : c.byNearness);
      TearDown();
      engine.Clear();
      engine.m_LocalOwner = kLocal;
    }
  }
  g_cvars.sFriendlyFire = friendlyFire;
}

TEST_F(MineTest, DamageFromAnotherClientSetsItOffOnlyByExplosionOrMissile) {
  const struct {
    uint16_t sourceOwner;
    int32_t sourceCategory;
    bool explodes;
    bool damagerLine;
  } cases[] = {
      {kLocal, kCategoryShip, true, false},
      {kRemote, kCategoryExplosion, true, true},
      {kRemote, kCategoryMissile, true, true},
      {kRemote, kCategoryShip, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sourceOwner << " " << c.sourceCategory);
    StdMine* mine = Mine({});
    StdObject* source = Ship(c.sourceOwner, 31);
    source->category = c.sourceCategory;
    DamageRecord record;
    record.source = source;
    log.text.clear();
    EXPECT_TRUE(mine->Do(kWeaponApplyDamage, &record));
    EXPECT_EQ(mine->exploded != 0, c.explodes);
    EXPECT_EQ(log.text == "StdMine::Do damager is non-local explosion (or weapon) - dying\n", c.damagerLine)
        << log.text;
    TearDown();
    engine.Clear();
    engine.m_LocalOwner = kLocal;
    // Each case as a session of its own: its first line is written again.
    engine.m_EngineLines.End(g_game_log);
  }
  StdMine* mine = Mine({});
  EXPECT_FALSE(mine->Do(kWeaponApplyDamage, nullptr));
  EXPECT_FALSE(mine->exploded);
}

TEST_F(MineTest, OwnedMineIgnoresItsIgnoredOwnerAndSaysWhatOnlyTheServerKnows) {
  StdMine* mine = Mine({{"proximity", "20"}, {"setuptime", "0"}});
  int32_t charId = 77;
  uint16_t ignored = kRemote;
  int32_t group = 5;
  mine->Do(kMineSetCharId, &charId);
  mine->Do(kMineSetIgnoredOwner, &ignored);
  mine->Do(kMineSetGroupId, &group);
  int32_t answer = 0;
  mine->Do(kMineGetIgnoredOwner, &answer);
  EXPECT_EQ(answer, kRemote);
  EXPECT_FALSE(mine->Qualifies(Ship(kRemote, 30)));
  log.text.clear();
  EXPECT_TRUE(mine->Qualifies(Ship(kLocal, 31)));
  EXPECT_EQ(log.text,
            "GroupIdOf called in client (just a stub)!\n"
            "IsNodeTeammateOfCharId called in client (just a stub)!\n"
            "IsNodeFriendlyToMines called in client (just a stub)!\n");
  // Anything within the radius clears the quiet flag.
  int32_t quiet = 9;
  mine->Do(kMineSetQuietFlag, &quiet);
  mine->OnProximity(Ship(kRemote, 32), 2600);
  mine->Do(kMineGetQuietFlag, &quiet);
  EXPECT_EQ(quiet, 9);
  mine->OnProximity(Ship(kRemote, 33), 2400);
  mine->Do(kMineGetQuietFlag, &quiet);
  EXPECT_EQ(quiet, 0);
  mine->m_owner_charid = 0;
}

TEST_F(MineTest, CharacterIdTravelsInTheStateOfAMineOfCategoryFour) {
  const struct {
    int32_t category;
    int32_t charId;
    int32_t received;
  } cases[] = {{kCategoryMine, 77, 77}, {kCategoryMine, 0, 0}, {kCategoryShip, 77, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.category << " " << c.charId);
    StdMine* sender = Make<StdMine>({}, kLocal, 20);
    sender->category = c.category;
    sender->m_owner_charid = c.charId;
    EventBuf state;
    sender->WriteState(&state);
    state.FinishWrite();
    state.StartRead();
    StdMine* receiver = Make<StdMine>({}, kRemote, 20);
    receiver->category = c.category;
    receiver->m_owner_charid = 5;
    receiver->m_groupId = 6;
    receiver->m_ignoredOwner = 7;
    receiver->ReadState(&state);
    EXPECT_EQ(receiver->m_owner_charid, c.category == kCategoryMine ? c.received : 5);
    EXPECT_EQ(receiver->m_ignoredOwner, 0);
    sender->m_owner_charid = receiver->m_owner_charid = 0;
    Drop(sender);
    Drop(receiver);
  }
}

TEST_F(MineTest, LeavingHandsTheCharacterIdToItsExplosion) {
  StdMine* mine = Mine({});
  int32_t charId = 77;
  mine->Do(kMineSetCharId, &charId);
  HandOverProbe* explosion = Enter(Make<HandOverProbe>({}, kLocal, 9));
  mine->m_explosionSerial = 9;
  mine->RemoveFromWorld();
  EXPECT_EQ(explosion->charId, 77);
  EXPECT_EQ(explosion->mineSerial, 20);
  EXPECT_EQ(mine->m_owner_charid, 0);
}

TEST_F(MineTest, DetonationKeepsTheSpawnedExplosionForTheHandOver) {
  RecordingEventClient client;
  engine.m_NextSerial = 60;
  StdMine* mine = Mine({});
  mine->explosionClassId = 40;
  mine->m_owner_charid = 77;
  // Inside an engine step the removal waits for the step's end.
  engine.m_DeferRemoves = 1;
  mine->Detonate();
  EXPECT_EQ(mine->m_explosionSerial, 60);
  ASSERT_EQ(client.sent.size(), 1u);
  HandOverProbe* explosion = Enter(Make<HandOverProbe>({}, kLocal, 60));
  engine.ProcessDeferredRemoves(true);
  EXPECT_EQ(explosion->charId, 77);
  EXPECT_EQ(mine->m_owner_charid, 0);

  // Taken out at once: the hand-over still happens, with the new serial.
  StdMine* other = Make<StdMine>({}, kLocal, 21);
  Enter(other)->AddRef();
  held.push_back(other);
  other->explosionClassId = 40;
  other->m_owner_charid = 78;
  other->Detonate();
  EXPECT_FALSE(other->IsValid());
  EXPECT_EQ(other->m_explosionSerial, 61);
  EXPECT_EQ(other->m_owner_charid, 0);
  // A second detonation spawns nothing and keeps the serial.
  other->Detonate();
  EXPECT_EQ(other->m_explosionSerial, 61);
  EXPECT_EQ(client.sent.size(), 2u);
}

TEST_F(MineTest, TheStateIsTheWeaponsStateThenTheCharacterIdInContextZero) {
  StdMine* mine = Make<StdMine>({}, kLocal, 20);
  mine->category = kCategoryMine;
  mine->m_owner_charid = 0x01020304;
  EXPECT_TRUE(WritesAsApart(*mine, [&](EventBuf& apart) {
    mine->StdWeapon::WriteState(&apart);
    apart.PutInt(0x01020304, 0);
  }));
  mine->m_owner_charid = 0;
  Drop(mine);
}

}  // namespace
}  // namespace kestest
