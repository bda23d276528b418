// The HUD's frame update: blip types and fading, the detection queue, the
// nearest jump-blocking distance, the blink of homing weapons, the lock-on
// tones and the eased target distance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "client/base/sessioncvars.h"
#include "gk/runcontrol.h"
#include "gk/sound/soundsource.h"
#include "tests/iuplua5/hudfixture.h"

namespace radartest {
namespace {

// The fade of an object r from the view with reach R, as the radar shows
// it: full at the view, nothing from 200 before the reach on.
float Fade(float reach, float r) {
  const float room = std::clamp(reach - r, 200.0f, reach);
  return (room - 200) / (reach - 200);
}

float Distance(const Object* object) { return std::sqrt(LengthSquared(object->position)); }

class FrameTest : public HudTest {
 protected:
  FrameTest() {
    Lua(R"(
      function IsCharInMyGroup(c) return c == 77 end
      function IsCharTeammate(c, owner) return c == 88 end
    )");
    g_player_char_id = 55;
    g_cvars.sFriendlyFire = 0;
  }
  ~FrameTest() override {
    g_player_char_id = 0;
    g_cvars = SessionCVarValues{};
  }
  // The blips of one update, in order.
  std::vector<RadarBlip> Blips() { return {hud->Blips(), hud->Blips() + hud->m_blipCount}; }
  int Classify(Object* object, float& alpha) {
    Float3 d;
    alpha = 1.0f;
    return hud->ClassifyBlip(object, d, alpha, 5000);
  }
  // A weapon (category 3) at the point homing on the object.
  AnsweringObject* MissileAt(uint16_t owner, uint16_t serial, const Float3& at, Object* on) {
    AnsweringObject* missile = ObjectAt(3, owner, serial, at);
    missile->homing = on;
    return missile;
  }
  // A ship of this client in the world that homing weapons aim at.
  StdShip* PlayerShip() { return ShipAt(kLocal, 9, {0, -10000, 0}); }
};

TEST_F(FrameTest, EachKindOfObjectGetsItsBlipTypeAndFade) {
  const float r = 1000;
  const float plain = 5000;
  const float seen = 5500;  // ships the player sees reach 500 further
  hud->SetFriendlyStatus(20, 3, 0);
  hud->SetFriendlyStatus(21, 2, 0);
  hud->SetFriendlyStatus(22, 1, 0);
  hud->SetFriendlyStatus(23, 7, 0);
  hud->SetFriendlyStatus(24, 3, 1);
  StdShip* own = PlayerShip();
  struct Case {
    const char* what;
    Object* object;
    int type;
    float reach;  // 0: not faded
    float factor = 1.0f;
  };
  auto at = [r](int i) { return Float3{0, static_cast<float>(i), r}; };
  auto seenShip = [&](uint16_t owner, int i) {
    StdShip* ship = ShipAt(owner, static_cast<uint16_t>(100 + i), at(i));
    SetObserver(ship, Local());
    return ship;
  };
  AnsweringObject* unselectable = ObjectAt(0, kEnemy, 2, at(2));
  unselectable->ints[86] = 0;
  AnsweringObject* ownMine = ObjectAt(4, kLocal, 3, at(3));
  AnsweringObject* playersMine = ObjectAt(4, kEnemy, 4, at(4));
  playersMine->ints[108] = 55;
  AnsweringObject* groupMine = ObjectAt(5, kEnemy, 5, at(5));
  groupMine->ints[108] = 77;
  AnsweringObject* teamMine = ObjectAt(5, kEnemy, 6, at(6));
  teamMine->ints[108] = 88;
  AnsweringObject* quietMine = ObjectAt(4, kEnemy, 7, at(7));
  quietMine->ints[108] = 1;
  quietMine->ints[119] = 1;
  AnsweringObject* otherMine = ObjectAt(4, kEnemy, 8, at(8));
  otherMine->ints[108] = 1;
  AnsweringObject* station = ObjectAt(1, kEnemy, 9, at(9));
  station->genericType = 2;
  AnsweringObject* blipped = ObjectAt(7, kEnemy, 10, {0, 0, 4990});
  blipped->ints[84] = 17;
  const Case cases[] = {
      {"scenery", ObjectAt(0, kEnemy, 1, at(1)), 9, plain},
      {"unselectable scenery", unselectable, 9, plain, 0.2f},
      {"power-up", ObjectAt(6, kEnemy, 11, at(11)), 10, plain},
      {"own weapon", ObjectAt(3, kLocal, 12, at(12)), 2, plain},
      {"other weapon", ObjectAt(3, kEnemy, 13, at(13)), 6, plain},
      {"own mine", ownMine, 2, plain},
      {"the player's character's mine", playersMine, 2, plain},
      {"a group member's mine", groupMine, 2, plain},
      {"a teammate's mine", teamMine, 2, plain},
      {"a quiet mine", quietMine, 9, plain, 0.2f},
      {"another mine", otherMine, 6, plain},
      {"category 1, not a ship", station, 9, plain},
      {"friendly ship", seenShip(20, 20), 4, seen},
      {"status 2 ship", seenShip(21, 21), 23, seen},
      {"status 1 ship", seenShip(22, 22), 22, seen},
      {"other status ship", seenShip(23, 23), 5, seen},
      {"no status ship", seenShip(25, 25), 5, seen},
      {"marked ship", seenShip(24, 24), 7, seen},
      {"its RadarBlip, unfaded", blipped, 17, 0},
      {"category 2", ObjectAt(2, kEnemy, 30, at(30)), -1, 0},
      {"category 9", ObjectAt(9, kEnemy, 31, at(31)), -1, 0},
      {"category 8", ObjectAt(8, kEnemy, 32, at(32)), -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float alpha = 0;
    const int type = Classify(c.object, alpha);
    EXPECT_EQ(type, c.type);
    const float expected = c.reach > 0 ? c.factor * Fade(c.reach, Distance(c.object)) : 1.0f;
    if (type >= 0) {
      EXPECT_NEAR(alpha, expected, 1e-5f);
    }
  }
  // With friendly fire on, a teammate's mine is another's.
  g_cvars.sFriendlyFire = 1;
  float alpha = 0;
  EXPECT_EQ(Classify(teamMine, alpha), 6);
  // The player's own ship is never a blip and counts as seen by itself.
  own->classId |= 0x8000;
  EXPECT_EQ(Classify(own, alpha), -1);
  EXPECT_EQ(ObserverOf(own), own->id);
}

TEST_F(FrameTest, AlwaysVisibleShipsLeaveTheQueueAndUndetectedShipsJoinIt) {
  StdShip* hidden = ShipAt(kEnemy, 1, {0, 0, 100});
  StdShip* marked = ShipAt(30, 2, {0, 0, 100});
  g_radar_detection_queue.push_back(marked->id);
  hud->SetFriendlyStatus(30, 1, 2);
  float alpha = 0;
  // Seen for the first time: queued once, marked, and not shown.
  EXPECT_EQ(Classify(hidden, alpha), -1);
  EXPECT_EQ(Classify(hidden, alpha), -1);
  EXPECT_EQ(std::count(g_radar_detection_queue.begin(), g_radar_detection_queue.end(), hidden->id), 1);
  int32_t mark = 0;
  EXPECT_TRUE(hidden->Do(122, &mark));
  EXPECT_EQ(mark, 1);
  // Always visible: its own observer, unmarked, off the queue, unfaded.
  EXPECT_EQ(Classify(marked, alpha), 8);
  EXPECT_EQ(alpha, 1.0f);
  EXPECT_EQ(ObserverOf(marked), marked->id);
  EXPECT_EQ(std::count(g_radar_detection_queue.begin(), g_radar_detection_queue.end(), marked->id), 0);
  EXPECT_TRUE(marked->Do(122, &mark));
  EXPECT_EQ(mark, 0);
}

TEST_F(FrameTest, ShipsFadeOutAtTheirObserversReach) {
  // The player's own radar reaches 500 beyond the range, an AWACS of another
  // owner 4000: the blip is gone 200 before either.
  const ObjectKey awacs = MakeObjectKey(kEnemy, 40);
  struct Case {
    ObjectKey observer;
    float distance;
    bool shown;
  };
  const Case cases[] = {{Local(), 5299, true}, {Local(), 5300, false}, {awacs, 8799, true}, {awacs, 8800, false}};
  uint16_t serial = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.observer << " at " << c.distance);
    StdShip* ship = ShipAt(kEnemy, serial++, {0, 0, c.distance});
    SetObserver(ship, c.observer);
    float alpha = 0;
    EXPECT_EQ(Classify(ship, alpha) >= 0, c.shown);
    if (c.shown) {
      EXPECT_GT(alpha, 0.0f);
    }
  }
}

TEST_F(FrameTest, TheUpdateListsBlipsWithTheTargetsSecondRecord) {
  hud->m_showRadar = 1;
  StdShip* ship = ShipAt(kEnemy, 1, {0, 300, 400});
  SetObserver(ship, Local());
  hud->SetTarget(ship->id);
  AnsweringObject* atView = ObjectAt(6, kEnemy, 2, {0, 0, 0});
  ObjectAt(2, kEnemy, 3, {0, 0, 10});  // never shown
  hud->Update(0.01f);
  const std::vector<RadarBlip> blips = Blips();
  ASSERT_EQ(blips.size(), 3u);
  EXPECT_EQ(blips[0].type, 5);
  EXPECT_NEAR(blips[0].y, 0.6f, 1e-6f);
  EXPECT_NEAR(blips[0].z, 0.8f, 1e-6f);
  EXPECT_EQ(blips[1].type, 0);
  EXPECT_EQ(blips[1].alpha, 1.0f);
  EXPECT_EQ(blips[1].y, blips[0].y);
  EXPECT_EQ(blips[1].z, blips[0].z);
  // An object at the view point looks straight ahead, not NaN.
  EXPECT_EQ(blips[2].type, 10);
  EXPECT_EQ(blips[2].x, 0.0f);
  EXPECT_EQ(blips[2].y, 0.0f);
  EXPECT_EQ(blips[2].z, 1.0f);
  (void)atView;
  // The array grows by 16 and is reused.
  EXPECT_EQ(hud->BlipCapacity(), 16);
  for (uint16_t i = 0; i < 20; ++i) ObjectAt(6, kEnemy, static_cast<uint16_t>(10 + i), {0, 0, 50});
  hud->Update(0.01f);
  EXPECT_EQ(hud->m_blipCount, 23);
  EXPECT_EQ(hud->BlipCapacity(), 32);
  hud->m_showRadar = 0;
  hud->Update(0.01f);
  EXPECT_EQ(hud->m_blipCount, 0);
  EXPECT_EQ(hud->BlipCapacity(), 32);
}

TEST_F(FrameTest, WithoutTheRadarAPilotStillQueuesShipsAndHearsMissiles) {
  MakeShipItem(10);
  SetControlledShip(Handle(10));
  StdShip* own = PlayerShip();
  StdShip* ship = ShipAt(kEnemy, 1, {0, 0, 100});
  MissileAt(kEnemy, 2, {0, 0, 300}, own);
  hud->Update(0.01f);
  EXPECT_EQ(hud->m_blipCount, 0);
  EXPECT_EQ(std::count(g_radar_detection_queue.begin(), g_radar_detection_queue.end(), ship->id), 1);
  EXPECT_EQ(hud->m_lockDistanceSq, 300.0f * 300.0f);
  // Neither radar nor ship: nothing is classified, the distance reads 0.
  ReleaseControlledShip();
  hud->m_lockDistanceSq = -1;
  hud->Update(0.01f);
  EXPECT_EQ(hud->m_lockDistanceSq, -1.0f);
  EXPECT_EQ(hud->m_nearestDistance, 0.0f);
}

TEST_F(FrameTest, NavPointsOfThe3000mKindShowOnlyWhenAsked) {
  AnsweringObject* nav = NavAt(1, {0, 0, 40000}, 13, 100);
  for (const uint8_t show : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(show));
    hud->m_show3000mNavpoint = show;
    float alpha = 0;
    EXPECT_EQ(Classify(nav, alpha), show ? 13 : -1);
    if (show) {
      EXPECT_EQ(alpha, 1.0f);
    }
  }
}

TEST_F(FrameTest, HomingWeaponsBlinkInHalfOfEachPeriod) {
  hud->m_showRadar = 1;
  StdShip* own = PlayerShip();
  uint16_t serial = 50;
  for (const uint16_t owner : {kEnemy, kLocal}) {
    SCOPED_TRACE(owner);
    AnsweringObject* missile = MissileAt(owner, serial++, {0, 0, 300}, own);
    const char normal = owner == kLocal ? '2' : '6';
    // The phase as the radar keeps it: down by the frame time, a period up
    // once it is below half a period.
    float phase = 0;
    hud->m_blinkPhase = 0;
    std::string seen, expected;
    for (int frame = 0; frame < 12; ++frame) {
      expected += phase >= 0 ? '3' : normal;
      hud->Update(0.1f);
      const std::vector<RadarBlip> blips = Blips();
      seen += blips.size() == 1 ? static_cast<char>('0' + blips[0].type) : '-';
      phase -= 0.1f;
      if (phase < -0.1665f) phase += 0.333f;
    }
    EXPECT_EQ(seen, expected);
    EXPECT_NE(expected.find('3'), std::string::npos);
    EXPECT_NE(expected.find(normal), std::string::npos);
    missile->RemoveFromWorld();
  }
  // A frame of many periods keeps the phase within one.
  hud->Update(1000.0f);
  EXPECT_GE(hud->m_blinkPhase, -0.1665f);
  EXPECT_LE(hud->m_blinkPhase, 0.1665f);
}

TEST_F(FrameTest, TheNearestJumpBlockingDistance) {
  hud->m_showRadar = 1;
  struct Case {
    const char* what;
    int32_t category;
    int32_t type;  // RadarBlip, -1: none
    float reach;   // jump prevention range
    float navRadius;
    float distance;
    float expected;
  };
  const Case cases[] = {
      {"nothing near", 0, -1, 0, 0, 1000, -1},
      {"scenery within its reach", 0, -1, 2000, 0, 1000, 1000 - 10},
      {"scenery beyond its reach", 0, -1, 500, 0, 1000, -1},
      {"jump nav within its reach", 13, 21, 2000, 0, 1500, 1500 - 10},
      {"activation nav inside its radius", 13, 12, 0, 600, 500, 3000},
      {"activation nav outside its radius", 13, 12, 0, 400, 500, 0},
  };
  uint16_t serial = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnsweringObject* object = ObjectAt(c.category, kEnemy, serial++, {0, 0, c.distance});
    object->radius = 10;
    if (c.type >= 0) object->ints[84] = c.type;
    object->floats[121] = c.reach;
    object->floats[90] = c.navRadius;
    hud->Update(0.01f);
    EXPECT_EQ(hud->m_nearestDistance, c.expected);
    object->RemoveFromWorld();
  }
}

class LockToneTest : public FrameTest {
 protected:
  LockToneTest() {
    hud.reset();
    g_supervisor = &supervisor;
    sound = std::make_unique<kestest::RunningSound>(
        std::vector<kestest::TestSound>{{"lockon", false, 44100}, {"lockon_continuous", true}}, &supervisor);
    hud = std::make_unique<RadarHUD>();
  }
  ~LockToneTest() override { hud.reset(); }
  static bool Playing(const SoundHandle& s) { return s.Get() && s->GetParam(kSoundState) == 1; }
  // Runs frames of dt with a homing weapon at the distance (none below 0),
  // and writes down the beep tone each frame: '#' on, '.' off.
  std::string Frames(int count, float distance, float dt) {
    std::string tones;
    for (int i = 0; i < count; ++i) {
      if (distance >= 0) hud->m_lockDistanceSq = distance * distance;
      hud->UpdateLockonSounds(dt);
      sound->Mix(64);
      tones += Playing(hud->m_lockon) ? '#' : '.';
    }
    return tones;
  }
};

TEST_F(LockToneTest, NearWeaponsGiveAContinuousToneFarOnesBeepsWithLongerGaps) {
  constexpr float kFrame = 0.0625f;
  // Close in: the continuous tone and no beeps.
  EXPECT_EQ(Frames(8, 40, kFrame), "........");
  EXPECT_TRUE(Playing(hud->m_lockonContinuous));
  // At 300: beeps of 0.25 s with gaps of (300 - 50) / 500 s.
  struct Case {
    float distance;
    float gap;
  };
  for (const Case& c : {Case{300, 0.5f}, Case{800, 0.9f}}) {
    SCOPED_TRACE(c.distance);
    Frames(1, -1, kFrame);  // silence between the cases
    const std::string tones = Frames(40, c.distance, kFrame);
    EXPECT_FALSE(Playing(hud->m_lockonContinuous));
    const int on = static_cast<int>(std::ceil(0.25f / kFrame));
    const int off = static_cast<int>(std::ceil(c.gap / kFrame - 1e-4f));
    std::string expected;
    while (expected.size() < tones.size()) expected += std::string(on, '#') + std::string(off, '.');
    EXPECT_EQ(tones, expected.substr(0, tones.size()));
  }
  // The weapon gone: both tones stop.
  hud->m_lockDistanceSq = 40 * 40;
  hud->UpdateLockonSounds(kFrame);
  EXPECT_TRUE(Playing(hud->m_lockonContinuous));
  EXPECT_EQ(Frames(1, -1, kFrame), ".");
  EXPECT_FALSE(Playing(hud->m_lockonContinuous));
  EXPECT_EQ(hud->m_beepTimer, -1.0f);
}

TEST_F(FrameTest, TheTargetDistanceEasesAndPlacesTheAimPoint) {
  g_cvars.rForwardAimOffset = 5.0f;
  // Without a ship the view's axes: forward tilted up.
  hud->m_viewOrientation = Matrix3{{{1, 0, 0}, {0, 0.8f, -0.6f}, {0, 0.6f, 0.8f}}};
  EXPECT_FLOAT_EQ(hud->UpdateTargetScale(0.5f), 5.0f * 0.6f);
  EXPECT_EQ(hud->m_targetDistance, 5.0f);
  StdShip* ship = ShipAt(kEnemy, 1, {0, 0, 105});
  SetObserver(ship, Local());
  hud->SetTarget(ship->id);
  // Half of the easing times the way to go, the easing at most 1.
  EXPECT_FLOAT_EQ(hud->UpdateTargetScale(4.0f), (5.0f + 100.0f * 0.5f) * 0.6f);
  EXPECT_FLOAT_EQ(hud->m_aimOffset.y, 55.0f * 0.6f);
  EXPECT_FLOAT_EQ(hud->m_aimOffset.z, 55.0f * 0.8f);
  hud->UpdateTargetScale(0.0f);
  EXPECT_EQ(hud->m_targetDistance, 55.0f);
  // A target nearer than the least distance counts at it.
  StdShip* close = ShipAt(kEnemy, 2, {0, 0, 1});
  SetObserver(close, Local());
  hud->SetTarget(close->id);
  hud->m_targetDistance = 0;
  hud->UpdateTargetScale(1.0f);
  EXPECT_EQ(hud->m_targetDistance, 5.0f);
}

}  // namespace
}  // namespace radartest
