// What the radar detects: ranges in each condition, line of sight past
// occluding objects, AWACS detection and relay, the entries' removal, and
// the sweep.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/iuplua5/radarfixture.h"

namespace radartest {
namespace {

bool Lists(RadarHUD& hud, ObjectKey observer, ObjectKey object) {
  const auto found = hud.m_observers.find(observer);
  return found != hud.m_observers.end() &&
         std::find(found->second.begin(), found->second.end(), object) != found->second.end();
}

TEST_F(RadarTest, RangesFollowTheStormTheFogAndTheEntries) {
  // Its link is too short to relay anything, yet the entry answers its ranges.
  const ObjectKey awacs = MakeObjectKey(kEnemy, 40);
  hud->SetAWACS(awacs, 1.0f, 100, 200, 300);
  struct Case {
    bool fog;
    int32_t storm;
    float own, entry;
  };
  const Case cases[] = {{false, 0, 5000, 100}, {true, 0, 500, 200}, {false, 1, 500, 300}, {true, 1, 500, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fog " << c.fog << " storm " << c.storm);
    Fog(c.fog);
    g_sensor_ranges.stormFlag = c.storm;
    EXPECT_EQ(RadarHUD::GetRadarRange(Local()), c.own);
    EXPECT_EQ(RadarHUD::GetRadarRange(awacs), c.entry);
  }
}

TEST_F(RadarTest, ThePlayersRadarDetectsWithinItsRange) {
  struct Case {
    bool fog;
    int32_t storm;
    float distance;
    int detected;
  };
  const Case cases[] = {{false, 0, 4999, 1}, {false, 0, 5001, 0}, {true, 0, 499, 1},
                        {true, 0, 501, 0},   {false, 1, 499, 1},  {false, 1, 501, 0}};
  uint16_t serial = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fog " << c.fog << " storm " << c.storm << " at " << c.distance);
    Fog(c.fog);
    g_sensor_ranges.stormFlag = c.storm;
    StdShip* ship = ShipAt(kEnemy, serial++, {c.distance, 0, 0});
    EXPECT_EQ(hud->UpdateDetection(ship), c.detected);
    EXPECT_EQ(ObserverOf(ship), c.detected ? Local() : 0u);
    EXPECT_EQ(Lists(*hud, Local(), ship->id), c.detected == 1);
  }
  // An entry for the player's own key widens the player's radar.
  Fog(false);
  g_sensor_ranges.stormFlag = 0;
  hud->SetAWACS(Local(), 0, 8000, 800, 800);
  StdShip* far = ShipAt(kEnemy, serial++, {0, 7000, 0});
  EXPECT_EQ(hud->UpdateDetection(far), 1);
  EXPECT_EQ(ObserverOf(far), Local());
}

TEST_F(RadarTest, OccludingObjectsBlockTheLineOfSightAsTheirSettingSays) {
  // The viewer at the origin, the ship 200 ahead, the blocker halfway and
  // off the line by `offset`; the rocks have radius 10 and a triangle in
  // the plane y = z that the line crosses at offset 0.
  StdShip* target = ShipAt(kEnemy, 1, {0, 0, 200});
  struct Case {
    const char* occlude;  // null: a ship in the way
    float offset;
    bool blocked;
  };
  const Case cases[] = {
      {"1", 10.9f, true}, {"1", 11.1f, false},  // the radius-1 capsule meets the rock's radius
      {"3", 0, true},     {"3", 8, false},      // only the collision model counts
      {"0", 0, false},    {"2", 0, false},      // never
      {nullptr, 0, false},                      // ships never occlude
  };
  uint16_t serial = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.occlude ? c.occlude : "ship") << " at " << c.offset);
    Object* blocker = c.occlude ? static_cast<Object*>(RockAt(kEnemy, serial++, {c.offset, 0, 100}, c.occlude))
                                : ShipAt(kEnemy, serial++, {c.offset, 0, 100});
    EXPECT_EQ(hud->HasLineOfSight({0, 0, 0}, {0, 0, 200}), c.blocked ? 0 : 1);
    EXPECT_EQ(hud->UpdateDetection(target), c.blocked ? 0 : 1);
    EXPECT_EQ(ObserverOf(target), c.blocked ? 0u : Local());
    blocker->RemoveFromWorld();
  }
}

TEST_F(RadarTest, AwacsEntriesDetectBeyondThePlayersRangeAndRelay) {
  // The ship is 9000 ahead, beyond the player's 5000. `relay` comes first
  // in the entries' order (serial 1), `near` second (serial 2).
  StdShip* target = ShipAt(kEnemy, 1, {0, 0, 9000});
  const StdShip* near = ShipAt(4, 2, {0, 0, 8500});   // 500 from the ship
  const StdShip* relay = ShipAt(5, 1, {0, 0, 6000});  // 6000 from the viewer, 3000 from the ship
  struct Case {
    float nearLink;   // 0: no entry for `near`
    float relayLink;  // 0: no entry for `relay`
    ObjectKey observer;
    int result;
  };
  const Case cases[] = {
      {0, 0, 0, 0},
      // An entry whose link is not above 1.0 takes no part.
      {1.0f, 0, 0, 0},
      // Seen within the entry's own range, wherever the entry is.
      {2.0f, 0, near->id, 1},
      // `relay` sees nothing itself but reaches the viewer (6000² = 3.6e7)
      // and, through its link, `near`, which sees the ship: relayed, so
      // credited to `near` without counting as a direct detection.
      {2.0f, 3.7e7f, near->id, 0},
      // Short of the viewer: no relay; `near` then sees it itself.
      {2.0f, 3.5e7f, near->id, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "links " << c.nearLink << " " << c.relayLink);
    hud->ClearAWACS(false);
    if (c.nearLink != 0) hud->SetAWACS(near->id, c.nearLink, 1000, 100, 100);
    if (c.relayLink != 0) hud->SetAWACS(relay->id, c.relayLink, 1000, 100, 100);
    EXPECT_EQ(hud->UpdateDetection(target), c.result);
    EXPECT_EQ(ObserverOf(target), c.observer);
  }
}

TEST_F(RadarTest, OfTwoAwacsThatSeeTheObjectTheFirstBySerialThenOwnerIsCredited) {
  StdShip* target = ShipAt(kEnemy, 1, {0, 0, 9000});
  const StdShip* first = ShipAt(6, 1, {0, 0, 8500});   // serial 1, owner 6
  const StdShip* second = ShipAt(4, 2, {0, 0, 8600});  // serial 2, owner 4
  hud->SetAWACS(second->id, 2.0f, 1000, 100, 100);
  hud->SetAWACS(first->id, 2.0f, 1000, 100, 100);
  EXPECT_EQ(hud->UpdateDetection(target), 1);
  EXPECT_EQ(ObserverOf(target), first->id);
  EXPECT_TRUE(Lists(*hud, first->id, target->id));
  // Credited to the other one, it moves lists.
  hud->RemoveAWACS(first->id);
  EXPECT_EQ(hud->UpdateDetection(target), 1);
  EXPECT_EQ(ObserverOf(target), second->id);
  EXPECT_FALSE(Lists(*hud, first->id, target->id));
  EXPECT_TRUE(Lists(*hud, second->id, target->id));
}

TEST_F(RadarTest, RemovingOrClearingEntriesResetsTheirDetectionsAsAsked) {
  StdShip* far = ShipAt(kEnemy, 1, {0, 0, 9000});
  StdShip* close = ShipAt(kEnemy, 2, {0, 0, 100});
  const StdShip* awacs = ShipAt(4, 1, {0, 0, 8500});
  enum Change { kRemove, kClearKeeping, kClearResetting };
  struct Case {
    Change change;
    ObjectKey farAfter;
  };
  const Case cases[] = {{kRemove, 0}, {kClearKeeping, awacs->id}, {kClearResetting, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    hud->SetAWACS(awacs->id, 2.0f, 1000, 100, 100);
    ASSERT_EQ(hud->UpdateDetection(far), 1);
    ASSERT_EQ(hud->UpdateDetection(close), 1);
    ASSERT_EQ(ObserverOf(far), awacs->id);
    switch (c.change) {
      case kRemove:
        hud->RemoveAWACS(awacs->id);
        EXPECT_EQ(hud->m_observers.count(awacs->id), 0u);
        break;
      case kClearKeeping:
        hud->ClearAWACS(true);
        EXPECT_TRUE(hud->m_observers.empty());
        break;
      case kClearResetting:
        hud->ClearAWACS(false);
        EXPECT_TRUE(hud->m_observers.empty());
        break;
    }
    EXPECT_TRUE(hud->m_awacs.empty());
    EXPECT_EQ(ObserverOf(far), c.farAfter);
    // The player's own detections stay in every case.
    EXPECT_EQ(ObserverOf(close), Local());
    // The next look finds nobody for the far ship.
    EXPECT_EQ(hud->UpdateDetection(far), 0);
    EXPECT_EQ(ObserverOf(far), 0u);
  }
}

TEST_F(RadarTest, TheSweepExaminesOneObjectPerTwentyMillisecondsAndDropsTheGone) {
  StdShip* first = ShipAt(kEnemy, 1, {0, 0, 100});
  StdShip* second = ShipAt(kEnemy, 2, {0, 0, 200});
  StdShip* awacs = ShipAt(kEnemy, 3, {0, 0, 300});
  const ObjectKey gone = MakeObjectKey(kEnemy, 99);
  g_radar_detection_queue = {gone, first->id, second->id};
  hud->RunDetectionSweep(0.02f);  // not past 20 ms yet
  EXPECT_EQ(ObserverOf(first), 0u);
  EXPECT_EQ(g_radar_detection_queue.size(), 3u);
  hud->RunDetectionSweep(0.005f);
  EXPECT_NEAR(g_radar_sweep_time, 0.005f, 1e-6f);
  EXPECT_EQ(ObserverOf(first), Local());
  EXPECT_EQ(ObserverOf(second), 0u);
  EXPECT_EQ(g_radar_detection_queue, (std::deque<ObjectKey>{second->id, first->id}));
  // A long frame still examines one object, and starts the count afresh.
  hud->RunDetectionSweep(2.0f);
  EXPECT_EQ(g_radar_sweep_time, 0.0f);
  EXPECT_EQ(ObserverOf(second), Local());
  EXPECT_EQ(g_radar_detection_queue, (std::deque<ObjectKey>{first->id, second->id}));
  // An object that left the world leaves the queue for good.
  second->RemoveFromWorld();
  hud->RunDetectionSweep(0.03f);
  hud->RunDetectionSweep(0.03f);
  EXPECT_EQ(g_radar_detection_queue, (std::deque<ObjectKey>{first->id}));
  // AWACS objects are not examined.
  hud->SetAWACS(awacs->id, 2.0f, 1000, 100, 100);
  SetObserver(awacs, MakeObjectKey(7, 7));
  EXPECT_EQ(hud->UpdateDetection(awacs), 0);
  EXPECT_EQ(ObserverOf(awacs), MakeObjectKey(7, 7));
}

}  // namespace
}  // namespace radartest
