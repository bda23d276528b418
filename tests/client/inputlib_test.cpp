// gkinterface's input functions and OVR's head-tracked flight settings over
// the session's input manager: regions in priority order with their disc
// flags, touch mode, modifier keys of the last key and mouse events, d-pad
// mode, mouse capture, and the head settings with [HeadFly] in config.ini.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/base/commandfile.h"
#include "client/camera/camera.h"
#include "client/camera/worldframe.h"
#include "client/input/inputdispatch.h"
#include "client/input/inputmanager.h"
#include "client/screens/inputlibs.h"
#include "client/screens/sessionflags.h"
#include "gk/gameclock.h"
#include "gk/supervisor/supervisor.h"
#include "lua/luastate.h"
#include "platform/clock.h"
#include "tests/client/clienttest.h"
#include "tests/lua/callresults.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/tempdir.h"

namespace {

using luatest::CallResults;

// The call is a std::string because many cases splice region ids into it, while the expected
// results are plain literals. A call that returns nothing is expected as "(none)".
struct Expected {
  std::string call;
  const char* results;
};

class InputLibrary : public clienttest::CommandTest {
 protected:
  // The game clock and a cleared dispatch state come before the input manager, and the script
  // functions are registered last. Init can print a line about the touch sensitivity envelope, so
  // its output is captured to keep it out of the test log.
  void SetUp() override {
    CommandTest::SetUp();
    plat::FreezeClock(50000);
    clock = std::make_unique<GameClock>();
    clock->Reset(10000);
    g_game_clock = clock.get();
    ResetInputDispatch();
    testing::internal::CaptureStdout();
    input = std::make_unique<InputManager>();
    input->Init();
    testing::internal::GetCapturedStdout();
    // These are the command names the region calls below refer to. "-Fire" is recorded too,
    // because destroying a region made with '+Fire' is checked by the release command it runs.
    for (const char* name : {"Left", "Right", "+Fire", "-Fire"}) AddRecorded(name);
    ConfigDirty = false;
    g_dpad_mode = g_dpad_state = 0;
    g_fixed_orientation_look = 0;
    L = InitLua();
    RegisterInputScriptFunctions(L);
    RegisterHeadFlyScriptFunctions(L);
  }
  // Teardown runs roughly backwards: the Lua state closes before the input manager goes, and the
  // manager goes before the clock pointer is cleared. A test may already have reset the manager,
  // in which case the reset here does nothing.
  void TearDown() override {
    ShutdownLua(L);
    input.reset();
    TheInputManager = nullptr;
    g_game_clock = nullptr;
    g_fixed_orientation_look = 0;
    g_dpad_mode = g_dpad_state = 0;
    ConfigDirty = false;
    ResetInputDispatch();
    plat::ThawClock();
    CommandTest::TearDown();
  }
  // Cases run in order on one Lua state, so a later case sees what an earlier one changed. A
  // mismatch is reported with its call and the remaining cases still run.
  void Expect(std::initializer_list<Expected> cases) {
    for (const Expected& c : cases) EXPECT_EQ(CallResults(L, c.call), c.results) << c.call;
  }
  // std::stoi throws when the text does not begin with a number, so a create call that returned
  // nothing or raised an error fails the test here instead of yielding a bogus id.
  int Number(const std::string& expression) { return std::stoi(CallResults(L, expression)); }
  // The ids of a list in its order, with "*" after each region whose disc
  // shows.
  static std::string Ids(const TouchRegionList& list) {
    // Three regions 8, 7 and 9, of which only 7 shows its disc, come out as "8 7* 9".
    std::string out;
    for (const TouchRegion& region : list) {
      if (!out.empty()) out += ' ';
      out += std::to_string(region.id);
      if (region.flags & kRegionDisc) out += '*';
    }
    return out;
  }

  // The directory must be declared before chdir, which is built from its path. Working inside it
  // keeps the config.ini written by the head settings out of the real working directory.
  kestest::TempDir dir;
  kestest::ScopedChdir chdir{dir.path()};
  std::unique_ptr<GameClock> clock;
  std::unique_ptr<InputManager> input;
  lua_State* L = nullptr;
};

// The names argument fills the first two parameters and rest supplies mode, the four rectangle
// numbers and, where given, the priority. With names "'Left', nil" and rest "0, 0, 0, 1, 1" the
// arguments are 'Left', nil, '+Fire', five alternating booleans, then 0, 0, 0, 1, 1.
std::string Region(const char* function, const std::string& names, const std::string& rest) {
  return std::string("gkinterface.") + function + "(" + names + ", '+Fire', true, false, true, false, true, " + rest +
         ")";
}

TEST_F(InputLibrary, RegionsLieInPriorityOrderWithIdsInCreationOrder) {
  // Mode true is stored as 1 and the next region's 2.9 as 2. The touch priorities are 5, 1 and 5:
  // the lowest goes to the front and an equal one goes behind the region already there, giving
  // n+1, n, n+2.
  const int n = Number(Region("CreateTouchRegion", "'Left', 'Right'", "true, 1, 2, 3, 4, 5"));
  EXPECT_EQ(Number(Region("CreateTouchRegion", "'Left', nil", "2.9, 0, 0, 1, 1, 1")), n + 1);
  EXPECT_EQ(Number(Region("CreateTouchRegion", "'Left', 'Right'", "-1, 0, 0, 1, 1, 5")), n + 2);
  EXPECT_EQ(Number(Region("CreateTrackpadRegion", "'Left', 'Right'", "0, 0, 0, 1, 1")), n + 3);
  EXPECT_EQ(Number(Region("CreateForcepadRegion", "'Left', nil", "0, 0, 0, 1, 1, nil")), n + 4);
  auto id = [n](int k) { return std::to_string(n + k); };
  EXPECT_EQ(Ids(input->TouchRegions), id(1) + " " + id(0) + " " + id(2));
  EXPECT_EQ(Ids(input->TrackpadRegions), id(3) + "*");
  EXPECT_EQ(Ids(input->ForcepadRegions), id(4));
  // This is region n, second in the list. The reference is read again after another region is
  // inserted, so it relies on the list keeping its elements in place, and it must not be used once
  // region n is destroyed below.
  const TouchRegion& first = *std::next(input->TouchRegions.begin());
  EXPECT_EQ(first.mode, 1);
  // The three true booleans from Region appear as these three flags. The disc bit is masked out
  // because Ids checks it separately.
  EXPECT_EQ(first.flags & ~kRegionDisc, kRegionInvertX | kRegionSpringX | kRegionBit6);
  EXPECT_FLOAT_EQ(first.x0 + first.y0 + first.x1 + first.y1, 10.0f);
  EXPECT_EQ(input->TouchRegions.front().mode, 2);
  EXPECT_EQ(input->TouchRegions.back().mode, -1);

  // Id -1 shows the discs of the touch regions that have both names, and of
  // later ones; trackpads and force pads keep theirs.
  Expect({{"gkinterface.ChangeTouchRegionDiscVisibility(-1, 1)", "(none)"}});
  // Priority 9 puts this region last. Its disc shows at once because the call with id -1 also set
  // the default for new regions.
  const int later = Number(Region("CreateTouchRegion", "'Left', 'Right'", "0, 0, 0, 1, 1, 9"));
  EXPECT_EQ(Ids(input->TouchRegions), id(1) + " " + id(0) + "* " + id(2) + "* " + std::to_string(later) + "*");
  // A visibility of 2 hides the disc, so the value is not simply tested for being nonzero. The
  // last call passes a trackpad id to the touch function, which must leave the touch regions
  // alone.
  Expect({{"gkinterface.ChangeTouchRegionDiscVisibility(" + id(0) + ", 2)", "(none)"},
          {"gkinterface.ChangeTrackpadRegionSize(" + id(3) + ", 9, 8, 7, 6)", "(none)"},
          {"gkinterface.ChangeTouchRegionSize(" + id(3) + ", 9, 8, 7, 6)", "(none)"}});
  EXPECT_EQ(Ids(input->TouchRegions), id(1) + " " + id(0) + " " + id(2) + "* " + std::to_string(later) + "*");
  EXPECT_EQ(input->TrackpadRegions.front().x0, 9.0f);
  EXPECT_EQ(first.x0, 1.0f);
  Expect({{"gkinterface.ChangeTouchRegionDiscVisibility(-1, 0)", "(none)"}});
  EXPECT_EQ(Ids(input->TrackpadRegions), id(3) + "*");

  // Destroying sends the region's release command; unknown ids and the
  // wrong list do nothing.
  calls.clear();
  Expect({{"gkinterface.DestroyTouchRegion(" + id(3) + ")", "(none)"},
          {"gkinterface.DestroyForcepadRegion(" + id(0) + ")", "(none)"}});
  EXPECT_TRUE(calls.empty());
  Expect({{"gkinterface.DestroyTouchRegion(" + id(0) + ")", "(none)"}});
  ASSERT_FALSE(calls.empty());
  // Searching backwards from position 0 can match only at the start, so this asks whether the
  // first recorded call begins with "-Fire:".
  EXPECT_EQ(calls.front().rfind("-Fire:", 0), 0u) << calls.front();
  EXPECT_EQ(input->TouchRegions.size(), 3u);
  EXPECT_NE(CallResults(L, Region("CreateTouchRegion", "'Left', 'Right'", "0, 0, 0, 1, 1, 'x'"))
                .find("number expected, got string"),
            std::string::npos);
}

TEST_F(InputLibrary, TouchModeStaysOffAndTheSettingsAreSaved) {
  // The field is set directly because the script call cannot turn the mode on: even
  // EnableTouchMode(true) leaves it off. SetUp cleared ConfigDirty, so the flag checked below
  // comes from that call.
  input->m_touchMode = 1;
  Expect({{"gkinterface.IsTouchModeEnabled()", "true"},
          {"gkinterface.EnableTouchMode(true)", "(none)"},
          {"gkinterface.IsTouchModeEnabled()", "false"}});
  EXPECT_TRUE(ConfigDirty);
}

// Key and mouse events keep separate modifier words and a query combines them. Shift from the key
// and Ctrl from the mouse read as both down; the next key event replaces only the key's word, so
// Shift goes, Alt appears and the mouse's Ctrl stays.
TEST_F(InputLibrary, ModifiersOfTheLastKeyAndMouseEvents) {
  const char* const query = "gkinterface.IsShiftKeyDown(), gkinterface.IsCtrlKeyDown(), gkinterface.IsAltKeyDown()";
  Expect({{query, "false, false, false"}});
  SessionKeyCallback('a', 1, static_cast<int32_t>(0x80000000u), nullptr);
  Expect({{query, "true, false, false"}});
  SessionMouseCallback(0x09, 10, 10, 0, 0, 0x40000000, nullptr);
  Expect({{query, "true, true, false"}});
  SessionKeyCallback('a', 0, 0x20000000, nullptr);
  Expect({{query, "false, true, true"}});
}

TEST_F(InputLibrary, DpadModeClearsTheDpadState) {
  // A nonzero state is planted before each call, since switching the mode on and switching it off
  // must both clear it.
  g_dpad_state = 5;
  Expect({{"gkinterface.SetDpadMode(true)", "(none)"}});
  EXPECT_EQ(g_dpad_mode, 1);
  EXPECT_EQ(g_dpad_state, 0);
  g_dpad_state = 3;
  Expect({{"gkinterface.SetDpadMode(nil)", "(none)"}});
  EXPECT_EQ(g_dpad_mode, 0);
  EXPECT_EQ(g_dpad_state, 0);
}

TEST_F(InputLibrary, CaptureMouseGoesToTheGraphicsDriver) {
  Expect({{"gkinterface.CaptureMouse(1)", "(none)"}});  // no driver: nothing
  // The driver is declared before the supervisor that points to it and so outlives it. The global
  // pointer is cleared before either goes out of scope.
  kestest::RecordingGKGL gkgl;
  Supervisor supervisor;
  supervisor.SetGraphicsDriver(&gkgl);
  g_supervisor = &supervisor;
  Expect({{"gkinterface.CaptureMouse(1)", "(none)"}, {"gkinterface.CaptureMouse(false)", "(none)"}});
  g_supervisor = nullptr;
  EXPECT_EQ(gkgl.CallsNamed("SetMouseCapture"), (std::vector<std::string>{"SetMouseCapture(1)", "SetMouseCapture(0)"}));
}

// Deadzones are limited to the range from 0 to 0.999: NaN becomes 0, and 2 becomes 0.999, printed
// with its float rounding. Enabling with 0.5 leaves the mode at 0. The file stores sensitivities
// in hundredths, so 1 is written as 100.
TEST_F(InputLibrary, HeadFlightSettings) {
  Expect({{"OVR.IsHeadFlyModeEnabled()", "0"},
          {"OVR.EnableHeadFlyMode(1)", "(none)"},
          {"OVR.IsHeadFlyModeEnabled()", "1"},
          {"OVR.SetHeadFlySensitivity(1, 2, 3)", "(none)"},
          {"OVR.GetHeadFlySensitivity()", "1, 2, 3"},
          {"OVR.SetHeadFlyDeadzone(0.5, 0/0, 2)", "(none)"},
          {"OVR.GetHeadFlyDeadzone()", "0.5, 0, 0.9990000128746"},
          {"OVR.EnableHeadFlyMode(0.5)", "(none)"},
          {"OVR.IsHeadFlyModeEnabled()", "0"}});
  std::ifstream in(dir.file("config.ini"));
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("[HeadFly]\nsensitivityX=100\nsensitivityY=200\nsensitivityZ=300\n"), std::string::npos)
      << text.str();
}

TEST_F(InputLibrary, HeadMouseLookModeThreeIsTheFixedOrientationLook) {
  // The world frame is rebuilt level from the last ship frame.
  Quat turn{0, std::sin(0.25f), 0, std::cos(0.25f)};          // yawed
  // Quaternions hold half angles, so the yaw is 0.5 radians and the pitch 0.4.
  turn.Multiply(Quat{std::sin(0.2f), 0, 0, std::cos(0.2f)});  // then pitched
  QuatToMatrix3(g_ship_frame, turn);
  // Row 2 is flattened by dropping its y part and dividing by the remaining length n. Row 0 is
  // (fz, 0, -fx) / n, at right angles to it because fz*fx - fx*fz is 0, and row 1 is straight up.
  const float fx = g_ship_frame.m[2][0], fz = g_ship_frame.m[2][2], n = std::sqrt(fx * fx + fz * fz);
  const Matrix3 level{{{fz / n, 0, -fx / n}, {0, 1, 0}, {fx / n, 0, fz / n}}};
  g_world_frame_changed = 0;
  Expect({{"OVR.SetHeadMouseLookMode(3)", "(none)"}});
  EXPECT_EQ(g_fixed_orientation_look, 1);
  EXPECT_EQ(g_world_frame_changed, 1);
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(g_world_frame.m[r][k], level.m[r][k], 1e-5f) << r << k;
  }
  Expect({{"OVR.GetHeadMouseLookMode()", "3"}});
  // The fixed orientation look is still on from the call above, yet the getter answers 2, so this
  // field takes precedence over it.
  input->m_headMouseLookMode = 2;
  g_world_frame_changed = 0;
  Expect({{"OVR.GetHeadMouseLookMode()", "2"}, {"OVR.SetHeadMouseLookMode('x')", "(none)"}});
  EXPECT_EQ(g_fixed_orientation_look, 0);
  EXPECT_EQ(g_world_frame_changed, 0) << "out of use: left alone";
  input->m_headMouseLookMode = 0;
  Expect({{"OVR.GetHeadMouseLookMode()", "0"}});
  // The fixture does not reset these global frames, so the tilt would otherwise carry over into
  // later tests.
  g_ship_frame = g_world_frame = Matrix3::Identity();
}

// Arguments a script could pass where names, commands, ids and numbers
// belong: each call answers as listed and nothing else changes.
TEST_F(InputLibrary, HostileArguments) {
  ASSERT_EQ(luaL_dostring(L, "big = string.rep('x', 2^20)"), 0);
  const int n = Number(Region("CreateTouchRegion", "'Left', 'Right'", "0, 0, 0, 1, 1, 0"));
  const std::string made = Ids(input->TouchRegions);
  // Odd modes, names and coordinates are accepted and each call still returns a positive id. Only
  // the first adds a touch region, which makes the two counted at the end.
  Expect({{"gkinterface.CreateTouchRegion({}, big, big, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, 0/0) > 0", "true"},
          {"gkinterface.CreateTrackpadRegion(1, 2, 3, 4, 5, 6, 7, 8, 1e300, 1e300, -1/0, 0/0, 1/0, 1e300) > 0", "true"},
          {"gkinterface.CreateForcepadRegion(big, 'Left', {}, nil, nil, nil, nil, nil, -1e300, 0, 0, 0, 0, -2^40) > 0",
           "true"}});
  // Every value here is tried in each call below. -1 is left out because it addresses all touch
  // regions.
  for (const char* id : {"0/0", "1/0", "-1/0", "1e300", "-2", "2^40", "'x'", "{}", "big", "nil"}) {
    const std::string arg = std::string("(") + id + ")";
    for (const std::string& call :
         {"gkinterface.DestroyTrackpadRegion(" + arg + ")",
          "gkinterface.ChangeTouchRegionSize(" + arg + ", 0/0, 1e300)",
          "gkinterface.ChangeTouchRegionDiscVisibility(" + arg + ", " + arg + ")",
          "gkinterface.CaptureMouse(" + arg + ")", "gkinterface.SetDpadMode(" + arg + ")",
          "gkinterface.EnableTouchMode(" + arg + ")", "OVR.EnableHeadFlyMode(" + arg + ")",
          "OVR.SetHeadFlySensitivity(" + arg + ", " + arg + ", " + arg + ")",
          "OVR.SetHeadFlyDeadzone(" + arg + ", " + arg + ")", "OVR.SetHeadMouseLookMode(" + arg + ")"}) {
      EXPECT_EQ(CallResults(L, call), "(none)") << call;
    }
    EXPECT_NE(Ids(input->TouchRegions).find(std::to_string(n)), std::string::npos) << id;
  }
  EXPECT_EQ(input->TouchRegions.size(), 2u);
  EXPECT_NE(Ids(input->TouchRegions).find(made), std::string::npos);
  // Unlike the mode, the priority must be a number. The searched text stops before the type name,
  // which differs between these values.
  for (const char* priority : {"'x'", "{}", "true", "big"}) {
    const std::string call = Region("CreateTouchRegion", "'Left', 'Right'", std::string("0, 0, 0, 1, 1, ") + priority);
    EXPECT_NE(CallResults(L, call).find("number expected, got "), std::string::npos) << call;
  }

  // Without an input manager the region and head functions do nothing.
  input.reset();
  // The script functions were registered while the manager existed, so they have to look at
  // TheInputManager on each call. The assertion stops the test if that pointer was not cleared.
  ASSERT_EQ(TheInputManager, nullptr);
  Expect({{Region("CreateTouchRegion", "'Left', 'Right'", "0, 0, 0, 1, 1"), "(none)"},
          {"gkinterface.DestroyTouchRegion(0)", "(none)"},
          {"gkinterface.IsTouchModeEnabled()", "false"},
          {"OVR.IsHeadFlyModeEnabled()", "0"},
          {"OVR.GetHeadFlySensitivity()", "(none)"},
          {"OVR.GetHeadMouseLookMode()", "0"}});
}

}  // namespace
