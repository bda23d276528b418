// The cinematics: the factory's numbers, the scripts' functions, how long
// each runs and where its camera is, and what stopping or replacing one
// leaves behind.
#include "client/camera/cinematics.h"

#include <cmath>

#include "client/frame/renderframe.h"
#include "client/gamethread.h"
#include "gk/gameclock.h"
#include "gk/sound/gk3dsoundobject.h"
#include "tests/client/camerafixture.h"
#include "tests/support/runningsound.h"

namespace {

using cameratest::CameraTest;
using cameratest::ExpectNear;

// The clock starts at 1000 ms, so the frame times in the tests are 1000 plus the time a cinematic
// has run. The script's counter tells one end from none or two.
class CinematicTest : public CameraTest {
 protected:
  CinematicTest() {
    clock.time = 1000;
    g_game_clock = &clock;
    Lua();
    RegisterCinematicScriptFunctions(L);
    Run("finished = 0; function CinematicFinished() finished = finished + 1 end");
  }
  // This runs before the camera fixture's destructor, so the cinematic and its sounds end while
  // the supervisor is still published.
  ~CinematicTest() override {
    StopCinematic();
    g_first_person_cinematics = 0;
    g_screen_fade = ScreenFade{};
    Clear3DSounds();
    supervisor.SetSoundDriver(nullptr);
  }
  // Frames at the given clock times; the number of the last one that still
  // ran a cinematic.
  int32_t RunUntilFinished(std::initializer_list<int32_t> times) {
    int32_t last = -1;
    for (int32_t t : times) {
      clock.time = t;
      // The check comes before the update, so the frame in which a cinematic ends still counts as
      // its last; -1 means that none was running at the first time.
      if (!g_current_cinematic) break;
      EXPECT_TRUE(UpdateCinematic(t));
      last = t;
    }
    return last;
  }

  GameClock clock;
};

TEST_F(CinematicTest, TheScriptsStartStopAndAskByNumber) {
  Run("Game.StartCinematic()");
  EXPECT_EQ(g_current_cinematic, nullptr);
  Run("Game.StartCinematic(3.9)");
  ASSERT_NE(g_current_cinematic, nullptr);
  EXPECT_EQ(Eval("Game.IsCinematicRunning()"), "true");
  Run("Game.StartCinematic(200)");  // no cinematic: the station audio only
  EXPECT_EQ(g_current_cinematic, nullptr);
  EXPECT_EQ(g_station_menu_audio, 1);
  EXPECT_EQ(Eval("Game.IsCinematicRunning()"), "false");
  // A number that stands for no cinematic still ends what 200 began: the station audio goes back
  // to 0.
  Run("Game.StartCinematic(42)");
  EXPECT_EQ(g_current_cinematic, nullptr);
  EXPECT_EQ(g_station_menu_audio, 0);
  // Lua takes only nil and false as false, so 0 switches first person on.
  Run("Game.SetDoFirstPersonCinematics(0)");  // a number is true
  EXPECT_EQ(Eval("Game.GetDoFirstPersonCinematics()"), "true");
  Run("Game.SetDoFirstPersonCinematics(nil)");
  EXPECT_EQ(Eval("Game.GetDoFirstPersonCinematics()"), "false");
}

TEST_F(CinematicTest, AJumpOutWithoutAShipLooksUpsideDownAlongZAndEndsOnce) {
  struct Case {
    uint8_t firstPerson;
    int32_t lastFrame;
    Matrix3 orientation;
  };
  const Case cases[] = {
      {0, 3500, Matrix3{{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}},
      {1, 2250, Matrix3::Identity()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.firstPerson));
    g_first_person_cinematics = c.firstPerson;
    clock.time = 1000;
    // Both cases share one Lua state, so the count starts again for each.
    Run("finished = 0");
    CreateCinematic(5);
    ASSERT_NE(g_current_cinematic, nullptr);
    // Third person lasts 2500 ms: 1000 + 2500 = 3500 still runs and 3501 is the frame that ends
    // it. First person lasts 1250 ms and ends at 2251. The later times would raise the result if
    // the cinematic ran on.
    EXPECT_EQ(RunUntilFinished({1000, 2250, 2251, 3500, 3501, 3600}), c.firstPerson ? 2251 : 3501);
    EXPECT_EQ(g_current_cinematic, nullptr);
    EXPECT_EQ(Eval("finished"), "1");
    ExpectNear(TheViewCamera.position, {0, 0, 0}, "camera");
    ExpectNear(TheViewCamera.orientation, c.orientation, "orientation");
  }
}

TEST_F(CinematicTest, AJumpOutSendsTheShipAlongItsNoseAtFiveHundred) {
  // Unturned, the ship's nose points along +z, so the sideways velocity set next must be replaced,
  // not added to. The radius is 10, which makes the camera's 5 radii 50 units beside and behind,
  // with 10 above.
  ShipAt({0, 0, 0}, Quat{});
  ship->velocity = {1, 0, 0};
  CreateCinematic(5);
  ExpectNear(ship->velocity, {0, 0, 500}, "velocity");
  // Third person: the camera sits behind, above and beside at 5 radii.
  ExpectNear(g_current_cinematic->CameraPosition(), {50, 10, -50}, "camera");
}

TEST_F(CinematicTest, DeathCirclesTheWreckAtFortyUnitsForThreeSeconds) {
  ShipAt({0, 0, 0}, Quat{});
  CreateCinematic(1);
  clock.time = 1500;  // half a second: half a radian about the ship's up
  ASSERT_TRUE(UpdateCinematic(1500));
  const Float3 p = TheViewCamera.position;
  EXPECT_NEAR(std::sqrt(LengthSquared(p)), 40.0f, 1e-3f);
  const Float3 start{0, 2, -10};
  const float startAngle = std::atan2(start.x, start.z);
  // The start angle is atan2(0, -10), which is pi, right where atan2 jumps to -pi. The remainder
  // folds a raw difference such as 0.5 - 2 pi back to 0.5, and fabs accepts either sense of
  // turning.
  EXPECT_NEAR(std::fabs(std::remainder(std::atan2(p.x, p.z) - startAngle, 6.2831853f)), 0.5f, 1e-3f);
  EXPECT_EQ(RunUntilFinished({4000, 4001, 4100}), 4001);
  EXPECT_EQ(Eval("finished"), "1");
}

// The clock's signed value wraps (after 24.8 days, or at once when the
// server's clock is there): a cinematic started just before runs its length
// across it, and the start menu turns as far as anywhere else.
TEST_F(CinematicTest, CinematicsRunTheirLengthAcrossTheClocksWrap) {
  // 999 ms later the clock reads INT32_MAX, and at 1000 ms it has wrapped to INT32_MIN. The frames
  // below fall on both sides of that step.
  const int32_t start = INT32_MAX - 999;
  // Plain signed addition past INT32_MAX is undefined in C++, so the times are stepped with
  // AfterMs.
  const auto at = [](int32_t ms) { return AfterMs(start, ms); };
  const struct {
    int number;
    int32_t length;
  } cases[] = {{0, 5000}, {1, 3000}, {3, 4500}, {5, 2500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    ShipAt({0, 0, 0}, Quat{});
    clock.time = start;
    Run("finished = 0");
    CreateCinematic(c.number);
    ASSERT_NE(g_current_cinematic, nullptr);
    EXPECT_EQ(RunUntilFinished({start, at(999), at(1000), at(c.length), at(c.length + 1), at(c.length + 100)}),
              at(c.length + 1));
    EXPECT_EQ(Eval("finished"), "1");
  }
  clock.time = start;
  CreateCinematic(100);
  ASSERT_TRUE(UpdateCinematic(at(9000)));  // one radian
  ExpectNear(TheViewCamera.position, {800 * std::sin(1.0f), 150, 800 * std::cos(1.0f)}, "one radian on");
}

TEST_F(CinematicTest, FirstPersonSwitchesToModeZeroAndTheWormholeWidensToHalfAView) {
  g_first_person_cinematics = 1;
  g_camera_mode = kCameraChase;
  ShipAt({0, 0, 0}, Quat{});
  CreateCinematic(0);  // 2500 ms in first person
  EXPECT_EQ(g_camera_mode, kCameraExternal);
  EXPECT_EQ(g_screen_fade.mode, 1);
  // Half of the 2500 ms has passed at the next update, and half way from 80 to 180 degrees is 130.
  TheViewCamera.fieldOfView = 80;
  ASSERT_TRUE(UpdateCinematic(1000 + 1250));
  EXPECT_FLOAT_EQ(TheViewCamera.fieldOfView, 130.0f);
  StopCinematic();
  // Stopping clears the fade but does not bring back the chase view that was set before the
  // cinematic.
  EXPECT_EQ(g_camera_mode, kCameraExternal);
  EXPECT_EQ(g_screen_fade.mode, 0);
}

TEST_F(CinematicTest, TheStartMenuTurnsSlowlyOrStandsStill) {
  CreateCinematic(100);
  ExpectNear(supervisor.m_listenerPosition, {1e6f, 1e6f, 1e6f}, "listener");
  ExpectNear(TheViewCamera.position, {0, 150, 800}, "camera at angle 0");
  ASSERT_TRUE(UpdateCinematic(1000 + 9000));  // one radian
  ExpectNear(TheViewCamera.position, {800 * std::sin(1.0f), 150, 800 * std::cos(1.0f)}, "one radian on");
  ExpectNear(TheViewCamera.listenerPosition, {1e6f, 1e6f, 1e6f}, "listener");
  // 101 uses the same circle of 800 units at height 150 but a fixed angle, so the clock's jump to
  // 50000 must not move the camera.
  CreateCinematic(101);
  EXPECT_EQ(g_space_junk_visible, 0);
  UpdateCinematic(50000);
  ExpectNear(TheViewCamera.position, {800 * std::sin(1.4107810f), 150, 800 * std::cos(1.4107810f)}, "still");
}

TEST_F(CinematicTest, StoppingTheStationMenuSilencesBothSounds) {
  kestest::RunningSound sound({{"billboard.buzz", true}, {"station.ambient", true}}, &supervisor);
  CreateCinematic(201);
  ASSERT_EQ(Registered3DSounds().size(), 2u);
  std::vector<GK3DSoundObject*> sounds = Registered3DSounds();
  // Stopping empties the registry; these references keep the two objects alive so that they can
  // still be asked whether they play. Each is given back after its check.
  for (GK3DSoundObject* s : sounds) s->AddRef();
  EXPECT_EQ(sounds[0]->m_soundName, "billboard.buzz");
  EXPECT_FLOAT_EQ(sounds[1]->GetParameter(5), 2000.0f);
  EXPECT_EQ(g_station_menu_audio, 1);
  Run("Game.StopCinematic()");
  EXPECT_TRUE(Registered3DSounds().empty());
  for (GK3DSoundObject* s : sounds) {
    EXPECT_FALSE(s->IsPlaying());
    s->Release();
  }
  EXPECT_EQ(g_station_menu_audio, 0);
  EXPECT_EQ(g_space_junk_visible, 1);
}

TEST_F(CinematicTest, ANewCinematicOverTheWormholeInteriorGivesTheWorldBack) {
  CreateCinematic(2);
  EXPECT_EQ(supervisor.m_sceneEnabled, 0);
  // Nothing stops number 2 by hand: creating the next cinematic has to end the old one, which
  // switches the scene on again.
  CreateCinematic(3);
  EXPECT_EQ(supervisor.m_sceneEnabled, 1);
  // And the fade the new one starts survives the old one's end.
  g_first_person_cinematics = 1;
  ShipAt({0, 0, 0}, Quat{});
  CreateCinematic(5);
  // Ending a cinematic sets the fade's mode to 0, so mode 1 afterwards shows that the old one was
  // ended before the new one set its fade.
  CreateCinematic(6);
  EXPECT_EQ(g_screen_fade.mode, 1);
  EXPECT_FLOAT_EQ(g_screen_fade.from, 1.0f);
}

}  // namespace
