// The player's target: who may be targeted, what selecting sends and
// fires, the grace of an undetected target and its re-acquire, and the
// targeting console commands.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "client/frame/renderframe.h"
#include "gk/gkassert.h"
#include "tests/gk/net/nettest.h"
#include "tests/iuplua5/radarfixture.h"

namespace radartest {
namespace {

std::string Text(const Float3& v) {
  return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
}

class TargetTest : public RadarTest {
 protected:
  // A remote ship the player's radar has detected.
  StdShip* SeenShip(uint16_t owner, uint16_t serial, const Float3& at) {
    StdShip* ship = ShipAt(owner, serial, at);
    SetObserver(ship, Local());
    return ship;
  }
  // Ship item 10 flown by the player, in the world as 1:5 at the point.
  StdShip* FlyShip(const Float3& at) {
    ShipItem* item = MakeShipItem(10);
    StdShip* ship = item->CreateShip(at, {}, {}, {});
    EXPECT_NE(ship, nullptr);
    ship->id = MakeObjectKey(kLocal, 5);
    ship->AddToWorld(false);
    SetControlledShip(Handle(10));
    return ship;
  }
  static Object* ShipTarget(Object* ship) {
    Object* target = reinterpret_cast<Object*>(1);
    EXPECT_TRUE(ship->Do(25, &target));
    return target;
  }
  void Command(const char* name) { RunRadarTargetCommand(name); }
  ObjectKey Target() const { return hud->m_target; }
};

TEST_F(TargetTest, SelectingTellsTheScriptsTheServerAndTheShipOnce) {
  StdShip* own = FlyShip({50, 0, 0});
  EXPECT_EQ(Text(hud->GetShipPosition()), Text({50, 0, 0}));
  StdShip* ship = SeenShip(kEnemy, 1, {0, 0, 1000});
  hud->SetTarget(ship->id);
  EXPECT_EQ(Target(), ship->id);
  EXPECT_EQ(TargetEvents(), (std::vector<std::string>{"2:1"}));
  EXPECT_EQ(Events(), "TARGET_CHANGED");
  EXPECT_EQ(ShipTarget(own), ship);
  // The same target again: nothing.
  hud->SetTarget(ship->id);
  EXPECT_TRUE(TargetEvents().empty());
  EXPECT_EQ(Events(), "TARGET_CHANGED");
  // Clearing sends owner 0, serial 0.
  hud->SetTarget(0);
  EXPECT_EQ(Target(), 0u);
  EXPECT_EQ(hud->m_previousTarget, ship->id);
  EXPECT_EQ(TargetEvents(), (std::vector<std::string>{"0:0"}));
  EXPECT_EQ(Events(), "TARGET_CHANGED TARGET_CHANGED");
  EXPECT_EQ(ShipTarget(own), nullptr);
  // An undetected ship, long after any successful check, is refused: no
  // change, nothing sent; and the pending re-acquire is off.
  SetClock(200000);
  StdShip* hidden = ShipAt(kEnemy, 2, {0, 0, 100});
  hud->m_reacquireTime = 1.5f;
  hud->SetTarget(hidden->id);
  EXPECT_EQ(Target(), 0u);
  EXPECT_EQ(hud->m_reacquireTime, 0.0f);
  EXPECT_TRUE(TargetEvents().empty());
  EXPECT_EQ(Events(), "TARGET_CHANGED TARGET_CHANGED");
  // Without a ship of the player's the view position stands for it.
  ReleaseControlledShip();
  hud->m_viewPosition = {1, 2, 3};
  EXPECT_EQ(Text(hud->GetShipPosition()), Text({1, 2, 3}));
}

// A flown ship without its mesh object (its model could not be loaded) is
// a broken invariant the radar meets every frame: it is reported once while
// it lasts, and when it passes the log says how often it was met besides.
TEST_F(TargetTest, AShipWithoutItsMeshObjectIsReportedOncePerSpell) {
  StdShip* own = FlyShip({50, 0, 0});
  GKMeshObject* mesh = std::exchange(own->mesh, nullptr);
  int reports = 0;
  const GKAssertHook old = SetAssertHook([&](const char*, unsigned, const char* expression) {
    reports += std::string(expression) == "shipobj!=NULL";
  });
  nettest::LogCapture log;
  constexpr int kFrames = 300;
  for (int spell = 0; spell < 2; ++spell) {
    for (int frame = 0; frame < kFrames; ++frame) {
      EXPECT_EQ(Text(hud->GetShipPosition()), Text({50, 0, 0}));
      hud->GetShipOrientation();
    }
    EXPECT_EQ(reports, spell + 1);
    EXPECT_EQ(log.Lines().size(), static_cast<size_t>(spell));
    // The mesh back: the spell ends and its count is said.
    own->mesh = std::exchange(mesh, nullptr);
    hud->GetShipPosition();
    EXPECT_EQ(log.Lines().size(), static_cast<size_t>(spell + 1));
    EXPECT_EQ(log.Count("left out: " + std::to_string(2 * kFrames - 1) + " more of \"radar: shipobj!=NULL\"\n"),
              spell + 1);
    mesh = std::exchange(own->mesh, nullptr);
  }
  own->mesh = mesh;
  SetAssertHook(old);
}

TEST_F(TargetTest, WhoMayBeTargeted) {
  answers.group = {7};
  StdShip* grouped = ShipAt(7, 1, {0, 0, 90000});  // undetected, far
  StdShip* hidden = ShipAt(kEnemy, 2, {0, 0, 100});
  StdShip* ownPlayerShip = ShipAt(kLocal, 3, {0, 0, 90000});
  ownPlayerShip->classId |= 0x8000;
  StationObject* station = StationAt(kEnemy, 4, {0, 0, 6000});
  StationObject* nearStation = StationAt(kEnemy, 5, {0, 0, 499});
  StationObject* edgeStation = StationAt(kEnemy, 6, {0, 0, 501});
  StationObject* unselectable = StationAt(kEnemy, 7, {0, 0, 100});
  unselectable->selectable = 0;
  struct Case {
    const char* what;
    ObjectKey key;
    bool fog;
    int32_t sinceLastSuccess;  // ms
    int expected;
  };
  const Case cases[] = {
      {"group ship", grouped->id, false, 5000, 1},
      {"own player ship", ownPlayerShip->id, false, 5000, 1},
      {"undetected ship", hidden->id, false, 5000, 0},
      {"undetected ship in grace", hidden->id, false, 2000, 2},
      {"station at 6000", station->id, false, 5000, 0},
      {"station at 499", nearStation->id, false, 5000, 1},
      {"station at 501", edgeStation->id, false, 5000, 1},
      {"station at 501 in fog", edgeStation->id, true, 5000, 0},
      {"station at 499 in fog", nearStation->id, true, 5000, 1},
      {"unselectable", unselectable->id, false, 5000, 0},
      {"no object, no owner", MakeObjectKey(0, 9), false, 5000, 1},
      {"no object, serial 0", MakeObjectKey(9, 0), false, 5000, 1},
      {"no object", MakeObjectKey(9, 9), false, 5000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fog(c.fog);
    g_radar_last_target_check = clock.time - c.sinceLastSuccess;
    EXPECT_EQ(hud->CheckTarget(c.key), c.expected);
  }
}

TEST_F(TargetTest, AnUndetectedTargetStaysForItsGraceAndComesBackWhenSeenInTime) {
  for (const bool seenAgain : {true, false}) {
    SCOPED_TRACE(seenAgain);
    StdShip* ship = SeenShip(kEnemy, seenAgain ? 1 : 2, {0, 0, 1000});
    SetClock(100000);
    hud->SetTarget(ship->id);
    ASSERT_EQ(Target(), ship->id);
    TargetEvents();
    SetObserver(ship, 0);  // out of radar
    SetClock(102000);
    EXPECT_EQ(hud->GetTargetObject(), ship);
    SetClock(102001);
    EXPECT_EQ(hud->GetTargetObject(), nullptr);
    EXPECT_EQ(Target(), 0u);
    EXPECT_EQ(hud->m_previousTarget, ship->id);
    EXPECT_EQ(hud->m_reacquireTime, 2.0f);
    EXPECT_EQ(TargetEvents(), (std::vector<std::string>{"0:0"}));
    UpdateHUDTarget(0.5f);
    EXPECT_EQ(Target(), 0u);
    if (seenAgain) SetObserver(ship, Local());
    UpdateHUDTarget(0.5f);
    UpdateHUDTarget(0.5f);
    UpdateHUDTarget(0.5f);
    UpdateHUDTarget(0.5f);
    EXPECT_EQ(Target(), seenAgain ? ship->id : 0u);
    EXPECT_EQ(hud->m_previousTarget, 0u);
    EXPECT_EQ(TargetEvents(), seenAgain ? std::vector<std::string>{"2:1"} : std::vector<std::string>{});
    hud->SetTarget(0);
    TargetEvents();
  }
}

TEST_F(TargetTest, NearestEnemyCommandsStepInwardAndClearAtTheNearest) {
  StdShip* far = SeenShip(kEnemy, 1, {0, 0, 300});
  StdShip* middle = SeenShip(kEnemy, 2, {0, 200, 0});
  StdShip* near = SeenShip(kEnemy, 3, {100, 0, 0});
  SeenShip(kFriend, 4, {0, 0, 50});       // friendly
  SeenShip(kEnemy, 5, {0, 0, 0});          // at the view point: never chosen
  ShipAt(kEnemy, 6, {0, 0, 20});           // undetected
  Command("RadarNextNearestEnemy");
  EXPECT_EQ(Target(), near->id);
  Command("RadarNone");
  EXPECT_EQ(Target(), 0u);
  // Without a target the farthest, then ever nearer, then none.
  Command("RadarPrevNearestEnemy");
  EXPECT_EQ(Target(), far->id);
  Command("RadarPrevNearestEnemy");
  EXPECT_EQ(Target(), middle->id);
  Command("RadarPrevNearestEnemy");
  EXPECT_EQ(Target(), near->id);
  Command("RadarPrevNearestEnemy");
  EXPECT_EQ(Target(), 0u);
}

TEST_F(TargetTest, FrontCommandsPickFromTheViewCone) {
  // Viewing from the origin along +z.
  StdShip* onAxis = SeenShip(kEnemy, 1, {0, 0, 400});
  StdShip* farOff = SeenShip(kEnemy, 2, {20, 0, 600});
  SeenShip(kEnemy, 3, {0, 0, -100});  // behind
  SeenShip(kEnemy, 4, {300, 0, 100});  // beyond 30 degrees
  StdShip* friendly = SeenShip(kFriend, 5, {0, 0, 650});
  // The enemy right on the axis is the best aligned there is.
  Command("RadarNextFrontEnemy");
  EXPECT_EQ(Target(), onAxis->id);
  Command("RadarPrevFrontEnemy");
  EXPECT_EQ(Target(), farOff->id);
  Command("RadarPrevFront");
  EXPECT_EQ(Target(), friendly->id);
  // Scenery ahead within 800 comes before any ship; this client's own is
  // never found, not even a point right on the axis.
  Enter(Make({}, kLocal, 20, {0, 0, 200}));
  StdObject* rock = RockAt(kEnemy, 21, {0, 0, 700});
  Command("RadarNextFront");
  EXPECT_EQ(Target(), rock->id);
  rock->RemoveFromWorld();
  Command("RadarNextFront");
  EXPECT_EQ(Target(), onAxis->id);
}

TEST_F(TargetTest, PowerUpCommandsTakeTheNearestEnemyOnes) {
  PowerUpAt(kFriend, 1, {0, 0, 50});
  PowerUpObject* near = PowerUpAt(kEnemy, 2, {0, 0, 100});
  PowerUpObject* far = PowerUpAt(kEnemy, 3, {0, 0, 200});
  Command("RadarNextNearestPowerup");
  EXPECT_EQ(Target(), near->id);
  hud->SetTarget(far->id);
  Command("RadarPrevNearestPowerup");
  EXPECT_EQ(Target(), near->id);
  Command("RadarPrevNearestPowerup");
  EXPECT_EQ(Target(), 0u);
}

TEST_F(TargetTest, NextAndPrevWalkTheRemoteTableFromTheTarget) {
  StdShip* a = SeenShip(kEnemy, 1, {0, 0, 100});
  ShipAt(kEnemy, 2, {0, 0, 150});  // undetected: skipped
  StdShip* b = SeenShip(kEnemy, 3, {0, 0, 200});
  StdShip* c = SeenShip(kEnemy, 4, {0, 0, 300});
  const struct {
    const char* command;
    ObjectKey after;
  } steps[] = {
      {"RadarNext", a->id}, {"RadarNext", b->id}, {"RadarNext", c->id}, {"RadarNext", 0},
      {"RadarPrev", c->id}, {"RadarPrev", b->id}, {"RadarPrev", a->id}, {"RadarPrev", 0},
  };
  for (const auto& step : steps) {
    Command(step.command);
    EXPECT_EQ(Target(), step.after) << step.command;
  }
}

TEST_F(TargetTest, LocalCommandsWalkTheLocalTableSkippingScenery) {
  const struct {
    int32_t category;
    uint16_t serial;
  } objects[] = {{2, 1}, {5, 2}, {9, 3}, {14, 4}, {3, 5}, {15, 6}};
  for (const auto& o : objects) RockAt(kLocal, o.serial, {0, 100, 10.0f * o.serial})->category = o.category;
  const struct {
    const char* command;
    uint16_t after;  // serial of the local object, 0 none
  } steps[] = {
      {"LocalRadarNext", 2}, {"LocalRadarNext", 5}, {"LocalRadarNext", 0},
      {"LocalRadarPrev", 5}, {"LocalRadarPrev", 2}, {"LocalRadarPrev", 0},
  };
  for (const auto& step : steps) {
    Command(step.command);
    EXPECT_EQ(Target(), step.after ? MakeObjectKey(kLocal, step.after) : 0u) << step.command;
  }
}

}  // namespace
}  // namespace radartest
