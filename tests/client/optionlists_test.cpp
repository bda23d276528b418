// gkinterface's option lists and binding functions: each list read from the
// live settings (clamped and written back), written in its order, the
// detail preset, the glow rebuild, the frame-rate limit, the binding walks,
// the joystick axis codes, and the argument errors and hostile choice
// tables a script could pass.
#include "client/screens/optionlists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/base/commandfile.h"
#include "client/base/sessioncvars.h"
#include "client/camera/camera.h"
#include "client/camera/cinematics.h"
#include "client/frame/framerate.h"
#include "client/gamethread.h"
#include "client/input/ginput.h"
#include "client/input/inputmanager.h"
#include "client/screens/inputlibs.h"
#include "gk/fx/fxsettings.h"
#include "gk/scene/backgroundsettings.h"
#include "gk/scene/lodsettings.h"
#include "gk/supervisor/glowquality.h"
#include "gk/supervisor/supervisor.h"
#include "lua/luastate.h"
#include "platform/joystick.h"
#include "tests/client/clienttest.h"
#include "tests/lua/callresults.h"
#include "tests/support/tempdir.h"

namespace {

using luatest::CallResults;

// One Lua expression and its results as CallResults prints them: strings in quotes, values joined
// by commas, "(none)" for no result, and "error: " before a raised message.
struct Expected {
  std::string call;
  std::string results;
};

// A file that does not exist yields an empty string, so a search for a key in it simply fails to
// find one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Keeps the machine's own joystick nodes out of the tests.
class NoNodes : public plat::JoystickNodeOpener {
 public:
  // With no nodes listed and every open refused, the joysticks seen are the virtual ones a test
  // plugs in.
  std::vector<std::string> List() override { return {}; }
  bool Open(const std::string&, plat::JoystickNode&) override { return false; }
};

// values(t): the value fields of a pushed list; choose(list, i, v): the
// list's current values with entry i replaced, ready to write back.
constexpr const char* kHelpers = R"(
function values(t) local r = {} for i, e in ipairs(t) do r[i] = e.value end return unpack(r) end
function choose(get, set, i, v)
  local c = {} for k, e in ipairs(get()) do c[k] = e.value end
  c[i] = v
  set(c)
end
function graphics(i, v) choose(gkinterface.GetGraphicsOptions, gkinterface.SetGraphicsOptions, i, v) end
function game(i, v) choose(gkinterface.GetGameOptions, gkinterface.SetGameOptions, i, v) end
)";

class OptionLists : public clienttest::CommandTest {
 protected:
  // The settings are globals that outlive a test, so they get known values before anything reads
  // them. ConfigDirty is cleared after the manager and the commands are set up, so that a true
  // seen later comes from the test's own calls. The Lua state comes last, since its functions work
  // on the input manager.
  void SetUp() override {
    CommandTest::SetUp();
    g_cvars = SessionCVarValues{};
    g_fx_settings = FXSettings{};
    g_background_settings = BackgroundSettings{};
    // The detail sliders have twenty rows, counted from 0 here and from 1 in the lists, so 19 is
    // row 20. Its matching scale is 0.
    g_scene_lod_index = g_distance_lod_index = 19;
    g_scene_lod_scale = 0;
    g_glow_quality = 0;
    g_first_person_cinematics = 0;
    ApplyMaxFrameRate(0);
    testing::internal::CaptureStdout();
    input = std::make_unique<InputManager>();
    input->Init();
    testing::internal::GetCapturedStdout();
    // The commands that the binding tests name. "+Fire" has a release twin, while "Turn" and
    // "Radar" have none, which shows in what the lookups return.
    for (const char* name : {"+Fire", "-Fire", "Turn", "Radar"}) AddRecorded(name);
    ConfigDirty = false;
    L = InitLua();
    RegisterOptionScriptFunctions(L);
    ASSERT_EQ(luaL_dostring(L, kHelpers), 0);
  }
  // Lua is closed while the input manager its functions use is still alive. The global pointers
  // are then cleared, because the supervisor a test installs is a local of its body and is already
  // destroyed here.
  void TearDown() override {
    ShutdownLua(L);
    input.reset();
    TheInputManager = nullptr;
    g_supervisor = nullptr;
    g_camera_mode = kCameraFreeFly;
    g_cvars = SessionCVarValues{};
    g_fx_settings = FXSettings{};
    g_background_settings = BackgroundSettings{};
    g_first_person_cinematics = 0;
    ApplyMaxFrameRate(0);
    ConfigDirty = false;
    CommandTest::TearDown();
  }
  // The cases run in order on one Lua state, so a later one sees what an earlier one changed.
  // Several tests use this to set a value and then read it back.
  void Expect(std::initializer_list<Expected> cases) {
    for (const Expected& c : cases) EXPECT_EQ(CallResults(L, c.call), c.results) << c.call;
  }
  // CallResults takes an expression, so the statements are wrapped in a function that is called in
  // place, and it must return nothing. The assertion leaves just this helper: a failure is
  // recorded, but the calling test carries on.
  void Run(const std::string& code) { ASSERT_EQ(CallResults(L, "(function() " + code + " end)()"), "(none)") << code; }

  kestest::TempDir dir;
  kestest::ScopedChdir chdir{dir.path()};
  std::unique_ptr<InputManager> input;
  lua_State* L = nullptr;
};

// Each entry of the list is a table with its choice labels in the array part and name and value as
// fields. The slider labels draw the position of their row with a moving bar. The frame rate entry
// has no labels because its value is the number itself.
TEST_F(OptionLists, GraphicsListShape) {
  Expect({{"#gkinterface.GetGraphicsOptions()", "9"},
          {"gkinterface.GetGraphicsOptions()[1].name, unpack(gkinterface.GetGraphicsOptions()[1])",
           "'Background Detail', 'Off', 'Low', 'Medium', 'High'"},
          {"gkinterface.GetGraphicsOptions()[5].name, #gkinterface.GetGraphicsOptions()[5]",
           "'Scene Level of Detail', 20"},
          {"gkinterface.GetGraphicsOptions()[6][1], gkinterface.GetGraphicsOptions()[6][2]",
           "'|------------------- 1', '-|------------------ 2'"},
          {"gkinterface.GetGraphicsOptions()[6][20]", "'-------------------| 20'"},
          {"unpack(gkinterface.GetGraphicsOptions()[7])", "'Off', 'On', 'High Quality'"},
          {"gkinterface.GetGraphicsOptions()[9].name, #gkinterface.GetGraphicsOptions()[9]",
           "'Maximum Framerate in FPS', 0"}});
}

// Each setting read as its entry's value, and what the read leaves in it.
TEST_F(OptionLists, GraphicsReadClampsAndWritesBack) {
  // The first group is stored before the read, values is what the script then sees, and the After
  // fields are what the read leaves behind.
  struct Case {
    int32_t hiRez, effects, junk, fog;
    float scene, distance;
    const char* values;
    int32_t hiRezAfter, effectsAfter, junkAfter, fogAfter;
  };
  const Case cases[] = {
      {5, 3, 2, 1, 1.0f, 2.0f, "3, 4, 3, 2, 20, 7, 2, 1, 0", 5, 3, 2, 1},
      {9, -4, 7, 3, 3.0f, 0.0f, "4, 1, 4, 2, 18, 20, 2, 1, 0", 6, 0, 3, 1},
      {-2, 1, 0, -1, 1e9f, 5.0f, "1, 2, 1, 1, 1, 1, 2, 1, 0", 0, 1, 0, 0},
      {0, 2, 1, 0, 0.5f, 1.5f, "1, 3, 2, 1, 20, 10, 2, 1, 0", 0, 2, 1, 0},
  };
  // The stored numbers of effects, junk and fog count from 0 and the choices from 1, so effects of
  // -4 is held to 0 and shown as 1. A distance bias of 2.0 gives (3 - 2) * 19 / 3 = 6.33, which is
  // index 6 and row 7; 1.5 gives 9.5, which is cut to index 9 and row 10.
  for (const Case& c : cases) {
    g_background_settings.rHiRezBK = c.hiRez;
    g_fx_settings.rDoEffects = c.effects;
    g_fx_settings.rDoSpaceJunk = c.junk;
    g_background_settings.rDoFogBlobs = c.fog;
    g_cvars.rSceneLODBias = c.scene;
    g_cvars.rDistanceLODBias = c.distance;
    EXPECT_EQ(CallResults(L, "values(gkinterface.GetGraphicsOptions())"), c.values) << c.hiRez;
    // A background value of 5 is shown as choice 3 but stays 5, as it is within 0 to 6. Values
    // outside that range are rewritten: 9 becomes 6 and -2 becomes 0.
    EXPECT_EQ(g_background_settings.rHiRezBK, c.hiRezAfter);
    EXPECT_EQ(g_fx_settings.rDoEffects, c.effectsAfter);
    EXPECT_EQ(g_fx_settings.rDoSpaceJunk, c.junkAfter);
    EXPECT_EQ(g_background_settings.rDoFogBlobs, c.fogAfter);
  }
  // Correcting a setting during a read does not count as a change to be saved.
  EXPECT_FALSE(ConfigDirty);
  ApplyMaxFrameRate(60);
  EXPECT_EQ(CallResults(L, "gkinterface.GetGraphicsOptions()[9].value"), "60");
}

TEST_F(OptionLists, GraphicsWriteGoesToTheSettingsInOrder) {
  // The index fields are the rows expected after the write, counted from 0. Where a case leaves a
  // slider alone, the biases set in the loop read as row 20 and are written back as index 19.
  struct Case {
    int entry;
    const char* value;
    int32_t hiRez, effects;
    int32_t sceneIndex;
    int32_t distanceIndex;
  };
  // Background 1..4 give 0, 3, 4, 6; a missing choice counts as Off. The
  // detail sliders hold their choice to the twenty rows.
  const Case cases[] = {
      {1, "1", 0, 3, 19, 19},   {1, "2", 3, 3, 19, 19},  {1, "3", 4, 3, 19, 19},    {1, "4", 6, 3, 19, 19},
      {1, "nil", 0, 3, 19, 19}, {1, "9", 6, 3, 19, 19},  {2, "nil", 0, -1, 19, 19}, {5, "18", 0, -1, 17, 19},
      {5, "50", 0, -1, 19, 19}, {5, "-7", 0, -1, 0, 19}, {6, "7", 0, -1, 19, 6},    {6, "1e300", 0, -1, 19, 19},
  };
  for (const Case& c : cases) {
    g_background_settings.rHiRezBK = 5;  // none of the four: every write shows
    g_fx_settings.rDoEffects = 3;
    g_cvars.rSceneLODBias = 1.0f;
    g_cvars.rDistanceLODBias = 0.0f;
    ConfigDirty = false;
    // This writes the whole list: the helper reads the nine current values, replaces one and
    // passes them all back, so each untouched setting makes a round trip as well.
    Run("graphics(" + std::to_string(c.entry) + ", " + c.value + ")");
    const std::string what = std::to_string(c.entry) + " = " + c.value;
    // Checked just for its own entry. In the other cases the 5 set above is read as choice 3 and
    // written back as 4, which is not the number in the table.
    if (c.entry == 1) {
      EXPECT_EQ(g_background_settings.rHiRezBK, c.hiRez) << what;
    }
    // The choice is stored less one, so a missing choice, which counts as 0, leaves -1 in the
    // setting.
    if (c.entry == 2) {
      EXPECT_EQ(g_fx_settings.rDoEffects, c.effects) << what;
    }
    EXPECT_EQ(g_scene_lod_index, c.sceneIndex) << what;
    EXPECT_FLOAT_EQ(g_cvars.rSceneLODBias, SceneDetailBias(c.sceneIndex)) << what;
    // The scale falls evenly from 4 at index 0 to 0 at index 19. Index 17 gives 2 * 4 / 19, about
    // 0.42.
    EXPECT_FLOAT_EQ(g_scene_lod_scale, (19 - c.sceneIndex) * 4.0f / 19.0f) << what;
    EXPECT_EQ(g_distance_lod_index, c.distanceIndex) << what;
    // The bias falls from 3 at index 0 to 0 at index 19. Row 7 is index 6, so it gives 3 - 18 /
    // 19, about 2.05.
    EXPECT_FLOAT_EQ(g_cvars.rDistanceLODBias, 3.0f - 3.0f * c.distanceIndex / 19.0f) << what;
    EXPECT_TRUE(ConfigDirty) << what;
  }
  // The stored -1 is clamped on the next read.
  g_fx_settings.rDoEffects = -1;
  EXPECT_EQ(CallResults(L, "gkinterface.GetGraphicsOptions()[2].value"), "1");
  EXPECT_EQ(g_fx_settings.rDoEffects, 0);
  EXPECT_NEAR(SceneDetailBias(17), 6.95, 0.01);
}

TEST_F(OptionLists, GlowRebuildsOnlyWhenItsQualityChanges) {
  Supervisor supervisor;
  // The supervisor is a local object, so this pointer is good until the body ends. TearDown clears
  // it.
  g_supervisor = &supervisor;
  g_fx_settings.rglow = 1;
  Run("graphics(7, 1)");  // On -> Off: the quality stays 0
  EXPECT_EQ(g_fx_settings.rglow, 0);
  EXPECT_EQ(g_glow_quality, 0);
  Run("graphics(7, 3)");  // -> High Quality
  EXPECT_EQ(g_fx_settings.rglow, 2);
  // Off and On both go with quality 0, and High Quality goes with 1. Going from On to Off
  // therefore changes rglow but not the quality.
  EXPECT_EQ(g_glow_quality, 1);
  Run("graphics(7, 3)");
  EXPECT_EQ(g_glow_quality, 1);
}

TEST_F(OptionLists, CacheResourcesAndFrameRateLimit) {
  Run("graphics(8, 2)");
  // This setting is in config.ini as soon as the call returns, with no wait for the end of a
  // frame. Choice 2 is written as 1 and choice 1 as 0.
  EXPECT_NE(ReadFile("config.ini").find("cache_resources=1"), std::string::npos);
  EXPECT_EQ(CallResults(L, "gkinterface.GetGraphicsOptions()[8].value"), "2");
  Run("graphics(8, 1)");
  EXPECT_NE(ReadFile("config.ini").find("cache_resources=0"), std::string::npos);
  EXPECT_EQ(CallResults(L, "gkinterface.GetGraphicsOptions()[8].value"), "1");

  Run("graphics(9, 60)");
  EXPECT_EQ(GetMaxFrameRate(), 60);
  EXPECT_NE(ReadFile("config.ini").find("maxframerate=60"), std::string::npos);
  Run("graphics(9, 1e300)");
  // Converting a double beyond the range of int is undefined in C++, so the number has to be held
  // to the largest int before it is converted.
  EXPECT_EQ(GetMaxFrameRate(), INT32_MAX);
}

TEST_F(OptionLists, VisualQualityPresetIsTheHighestDetail) {
  g_fx_settings.rglow = 0;
  // Everything starts away from the preset's values, so each check below can pass only if the
  // preset really wrote that setting.
  g_fx_settings.rDoEffects = g_background_settings.rDoFogBlobs = g_fx_settings.rDoSpaceJunk =
      g_background_settings.rHiRezBK = 0;
  g_cvars.rSceneLODBias = 5.0f;
  g_cvars.rDistanceLODBias = 0.0f;
  g_scene_lod_index = g_distance_lod_index = 0;
  g_scene_lod_scale = 4.0f;
  Expect({{"gkinterface.SetVisualQuality(0)", "(none)"}});
  EXPECT_EQ(g_fx_settings.rglow, 2);
  EXPECT_EQ(g_glow_quality, 1);
  EXPECT_EQ(g_fx_settings.rDoEffects, 3);
  EXPECT_EQ(g_background_settings.rDoFogBlobs, 1);
  EXPECT_EQ(g_fx_settings.rDoSpaceJunk, 3);
  EXPECT_EQ(g_background_settings.rHiRezBK, 6);
  EXPECT_EQ(g_scene_lod_index, 19);
  EXPECT_EQ(g_cvars.rSceneLODBias, 1.0f);
  EXPECT_EQ(g_scene_lod_scale, 0.0f);
  // The distance slider does not go to its last row: the preset picks index 6, shown as row 7 in
  // the list, with a bias of 3 - 18 / 19.
  EXPECT_EQ(g_distance_lod_index, 6);
  EXPECT_NEAR(g_cvars.rDistanceLODBias, 2.0526314, 1e-6);
  EXPECT_TRUE(ConfigDirty);
  Expect({{"values(gkinterface.GetGraphicsOptions())", "4, 4, 4, 2, 20, 7, 3, 1, 0"}});
}

TEST_F(OptionLists, GameListReadsAndWritesPlainSettings) {
  g_cvars.chat_filter = 5;
  g_cvars.autoaim = -3;
  g_cvars.filterlongrangemsgs = 0;
  Expect({{"values(gkinterface.GetGameOptions())", "2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 1, 1"},
          {"gkinterface.GetGameOptions()[11].name, unpack(gkinterface.GetGameOptions()[11])",
           "'Flight Camera Mode', 'First-person', 'Third-person', 'Third-person Alternative'"},
          {"gkinterface.GetGameOptions()[7].name, unpack(gkinterface.GetGameOptions()[7])",
           "'Show LongRange Channel', 'No', 'Yes'"}});
  // A yes or no setting becomes 1 for a stored value other than 0 or 1, whatever its sign. The -3
  // turns into 1 here, where clamping to the range would have given 0.
  EXPECT_EQ(g_cvars.chat_filter, 1);
  EXPECT_EQ(g_cvars.autoaim, 1);

  // Choice 1 stores 0 and choice 2 stores 1. The "LongRange" entry is the seventh, so its 2 turns
  // on the filter that was set to 0 above.
  Run("gkinterface.SetGameOptions({1, 1, 2, 1, 2, 1, 2, 1, 1, 2, 1, 1})");
  EXPECT_EQ(g_cvars.chat_filter, 0);
  EXPECT_EQ(g_cvars.filterprivatemsgs, 0u);
  EXPECT_EQ(g_cvars.filtersectormsgs, 1u);
  EXPECT_EQ(g_cvars.filterlongrangemsgs, 1u);
  EXPECT_EQ(g_cvars.filterchannelmsgs, 0u);
  EXPECT_EQ(g_cvars.autoaim, 0);
  EXPECT_EQ(g_cvars.autodock, 1);
  EXPECT_TRUE(ConfigDirty);
}

TEST_F(OptionLists, FlightCameraAndCinematicChoices) {
  // In a flight view the camera follows a new flight-camera choice at once.
  g_cvars.flightCameraMode = 0;
  g_camera_mode = kCameraChase;
  // The camera is switched on a change of the choice, not on each write. Without that, saving the
  // game options for another entry would move the player's camera.
  Run("game(11, 1)");  // the same choice: nothing switches
  EXPECT_EQ(g_camera_mode, kCameraChase);
  Run("game(11, 2)");
  EXPECT_EQ(g_cvars.flightCameraMode, 1);
  EXPECT_NE(g_camera_mode, kCameraChase);

  // The two calls above wrote the whole game list, with the cinematics entry in it, and still left
  // no key in the file. An unchanged choice is not written.
  EXPECT_EQ(ReadFile("config.ini").find("dofirstpersoncinematics"), std::string::npos);
  Run("game(12, 2)");
  EXPECT_EQ(g_first_person_cinematics, 1);
  EXPECT_NE(ReadFile("config.ini").find("dofirstpersoncinematics=1"), std::string::npos);
  Run("game(12, 1)");
  EXPECT_EQ(g_first_person_cinematics, 0);
  EXPECT_NE(ReadFile("config.ini").find("dofirstpersoncinematics=0"), std::string::npos);
}

TEST_F(OptionLists, MouseAndAccelerometerSettings) {
  // Bits 0x1 and 0x2 are the mouse axes. The accelerometer list below uses 0x4 and 0x10 for its
  // first and third entries, so both lists share one field and each must leave the other's bits
  // alone.
  input->m_invertFlags = 0x40 | 0x2;  // a bit outside the lists stays
  Expect({{"values(gkinterface.GetMouseOptions())", "1, 2"},
          {"gkinterface.GetMouseOptions()[2].name, unpack(gkinterface.GetMouseOptions()[2])",
           "'Y Axis', 'normal', 'inverted'"}});
  Run("gkinterface.SetMouseOptions({})");  // missing entries: choice -1 sets the bit
  EXPECT_EQ(input->m_invertFlags, 0x40 | 0x3);
  Run("gkinterface.SetMouseOptions({1, 1})");
  EXPECT_EQ(input->m_invertFlags, 0x40);
  Run("gkinterface.SetAccelerometerOptions({2, 1, 2, 4})");
  EXPECT_EQ(input->m_invertFlags, 0x40 | 0x4 | 0x10);
  // The fourth choice is stored counted from 0, so 4 becomes 3.
  EXPECT_EQ(input->m_accelCenterAngle, 3);
  Expect({{"values(gkinterface.GetAccelerometerOptions())", "2, 1, 2, 4"},
          {"#gkinterface.GetAccelerometerOptions()[4], gkinterface.GetAccelerometerOptions()[4][5]",
           "5, 'Upright (90 degrees)'"},
          {"gkinterface.SetMouseSensitivity(3)", "(none)"},
          {"gkinterface.GetMouseSensitivity()", "3"},
          {"gkinterface.SetAccelerometerSensitivity('0.5')", "(none)"},
          {"gkinterface.GetAccelerometerSensitivity()", "0.5"},
          {"gkinterface.SetAccelerometerCenteredAngle(30)", "(none)"},
          {"gkinterface.GetAccelerometerCenteredAngle()", "30"},
          {"gkinterface.GetMouseLookMode()", "false"},
          {"gkinterface.SetMouseLookMode(1)", "(none)"},
          {"gkinterface.GetMouseLookMode()", "true"}});
  // The scripts' mouse sensitivity is twice the stored one: 3 is kept as 1.5 and read back as 3.
  EXPECT_EQ(input->m_mouseSensitivity, 1.5f);
  // The list offers five fixed angles, stored as 0 to 4. Setting an angle in degrees selects 5,
  // the value after them, which stands for the custom angle.
  EXPECT_EQ(input->m_accelCenterAngle, 5);
  ConfigDirty = false;
  Expect({{"gkinterface.LoadDefaults()", "(none)"}});
  EXPECT_FALSE(ConfigDirty);
}

TEST_F(OptionLists, KeyBindsByCommand) {
  // The order matters: the lookups depend on the binds before them, and the last line counts what
  // the unbind left. A command without a release twin gives nil as the second result, while a key
  // with no bind gives no results at all.
  Expect({{"gkinterface.BindCommand(gkinterface.GetInputCodeByName('a'), '+Fire')", "true"},
          {"gkinterface.BindCommand(gkinterface.GetInputCodeByName('F1'), 'Radar')", "true"},
          {"gkinterface.GetBindsForCommand('+Fire')[1]", "'a'"},
          {"gkinterface.GetBindsForCommand('Radar')[1]", "'F1'"},
          {"gkinterface.GetCommandForKeyboardBind(string.byte('a'))", "'+Fire', '-Fire'"},
          {"gkinterface.GetCommandForKeyboardBind(string.byte('z'))", "(none)"},
          {"gkinterface.GetCommandForKeyboardBind(gkinterface.GetInputCodeByName('F1'))", "'Radar', nil"},
          {"gkinterface.GetInputCodeByName('no such key')", "(none)"},
          {"gkinterface.GetNameForInputCode(gkinterface.GetInputCodeByName('F1'))", "'F1'"},
          {"gkinterface.BindCommand(gkinterface.GetInputCodeByName('b'), 'NoSuchThing')", "false"},
          {"gkinterface.UnbindCommand('+Fire')", "(none)"},
          {"#gkinterface.GetBindsForCommand('+Fire')", "0"}});
  // The log may hold other lines too, so the message is searched for instead of being compared
  // with the whole log.
  bool reported = false;
  for (const std::string& line : log.lines)
    reported |= line.find("bind: no such command 'NoSuchThing'") != std::string::npos;
  EXPECT_TRUE(reported);
}

// Every call that changes a setting marks "wgaf.cfg" for the end of the
// frame; a call that only reports, or changes nothing, does not.
TEST_F(OptionLists, EverySettingChangeMarksTheFileForSaving) {
  // The cases share one state and only the flag is reset between them. BindCommand without a
  // command merely reports, so it stays clean, while an empty string is a change. A bind to an
  // unknown command marks the file as well, although the call answers false.
  const struct {
    const char* call;
    bool dirty;
  } cases[] = {
      {"gkinterface.BindCommand(gkinterface.GetInputCodeByName('a'), '+Fire')", true},
      {"gkinterface.BindCommand(gkinterface.GetInputCodeByName('a'), '')", true},
      {"gkinterface.BindCommand(gkinterface.GetInputCodeByName('a'))", false},
      {"gkinterface.BindCommand(gkinterface.GetInputCodeByName('b'), 'NoSuchThing')", true},
      {"gkinterface.UnbindCommand('+Fire')", true},
      {"gkinterface.SetMouseLookMode(1)", true},
      {"gkinterface.SetMouseSensitivity(4)", true},
      {"gkinterface.SetMouseSensitivity(0/0)", false},
      {"gkinterface.SetAccelerometerSensitivity(2)", true},
      {"gkinterface.SetAccelerometerCenteredAngle(0.5)", true},
      {"gkinterface.SetMouseOptions({1, 2})", true},
      {"gkinterface.SetAccelerometerOptions({1, 1, 1, 2})", true},
      {"gkinterface.SetVisualQuality(1)", true},
      {"gkinterface.SetGraphicsOptions({1, 1, 1, 1, 1, 1, 1, 1, 1})", true},
      {"gkinterface.SetGameOptions({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})", true},
      {"gkinterface.GetBindsForCommand('+Fire')", false},
      {"gkinterface.GetMouseSensitivity()", false},
      {"gkinterface.LoadDefaults()", false},
  };
  for (const auto& c : cases) {
    ConfigDirty = false;
    CallResults(L, c.call);
    EXPECT_EQ(ConfigDirty, c.dirty) << c.call;
  }
}

// What the scripts give the mouse and accelerometer values is kept in
// config.ini as integers: a value that is no number leaves the setting as it
// was, a huge one is held to what the file keeps, and what is written reads
// back as the same setting.
TEST_F(OptionLists, MouseValuesTheFileCannotHoldAreRefusedOrHeld) {
  const struct {
    const char* set;
    const char* get;
    const char* key;
  } setters[] = {
      {"SetMouseSensitivity", "GetMouseSensitivity", "[Mouse]"},
      {"SetAccelerometerSensitivity", "GetAccelerometerSensitivity", "[Accel]"},
      {"SetAccelerometerCenteredAngle", "GetAccelerometerCenteredAngle", "[Accel]"},
  };
  for (const auto& s : setters) {
    const std::string set = std::string("gkinterface.") + s.set, get = std::string("gkinterface.") + s.get + "()";
    ASSERT_EQ(CallResults(L, set + "(2)"), "(none)");
    // Zero divided by zero is not a number and the other quotients are infinite. No integer stands
    // for them, so the 2 set before must survive each call.
    for (const char* hostile : {"0/0", "1/0", "-1/0", "'nan'"}) {
      EXPECT_EQ(CallResults(L, set + "(" + hostile + ")"), "(none)") << s.set << hostile;
      EXPECT_EQ(CallResults(L, get), "2") << s.set << hostile;
    }
    // 1e300 does not even fit a float, where it would turn into infinity. The result must be
    // finite, keep its sign and stay below the largest int, so that writing it to the file cannot
    // overflow.
    for (const char* huge : {"1e30", "-1e30", "1e300"}) {
      ASSERT_EQ(CallResults(L, set + "(" + huge + ")"), "(none)") << s.set << huge;
      const double kept = std::stod(CallResults(L, get));
      EXPECT_TRUE(std::isfinite(kept)) << s.set << huge;
      EXPECT_EQ(kept > 0, huge[0] != '-') << s.set << huge;
      EXPECT_LT(std::fabs(kept), 2147483647.0) << s.set << huge;
    }
  }
  // The last values written, then read by a fresh manager as the next start
  // reads them: each as large as the file holds, of the sign it was given.
  input->m_mouseSensitivity = 0.5f * 1e9f;
  input->m_accelSensitivity = -1e7f;
  input->m_accelCenterAngleCustom = 1e7f;
  input->SaveBindings(nullptr);
  const std::string ini = ReadFile("config.ini");
  // This number is what an overflowing conversion to int commonly produces, so finding it would
  // mean that a value was not held to the range before writing.
  EXPECT_EQ(ini.find("-2147483648"), std::string::npos) << ini;
  InputManager next;
  testing::internal::CaptureStdout();
  next.Init();
  next.LoadBindings();
  testing::internal::GetCapturedStdout();
  // Makes the fixture's manager the global one again before the second manager goes out of scope.
  TheInputManager = input.get();
  EXPECT_FLOAT_EQ(next.m_mouseSensitivity, 0.5f * 1e9f) << ini;
  EXPECT_FLOAT_EQ(next.m_accelSensitivity, -1e7f) << ini;
  // Neighbouring floats near 1e7 are 1 apart, so the tolerance allows for one rounding step.
  EXPECT_NEAR(next.m_accelCenterAngleCustom, 1e7f, 1.0f) << ini;
}

class JoystickBinds : public OptionLists {
 protected:
  // The joysticks are reset and the node opener is replaced before anything can look for devices.
  // The config file is written by a temporary stream that closes at the end of its statement, so
  // its contents are on disk before the driver is built.
  void SetUp() override {
    plat::ResetJoysticks();
    plat::SetJoystickNodeOpener(std::make_unique<NoNodes>());
    OptionLists::SetUp();
    std::ofstream("config.ini") << "[Kessaran]\njoystickdiscovery=1\n";
    driver = std::make_unique<GDInput>();
    g_joystick_driver = driver.get();
    RegisterJoystickScriptFunctions(L);
  }
  // The base fixture goes first, closing Lua and the input manager while the driver still exists.
  // The global pointer is then cleared before the driver it names is freed.
  void TearDown() override {
    OptionLists::TearDown();
    g_joystick_driver = nullptr;
    driver.reset();
    plat::ResetJoysticks();
  }
  // The axes are given as ids, not as a count. Releasing and enumerating again makes the driver
  // pick up the new stick together with those plugged in earlier.
  void Plug(std::vector<int> axes) {
    plat::PlugVirtualJoystick({"Stick", plat::JoystickApi::kDevice, 0, std::move(axes), 4, 0});
    driver->Release();
    driver->Enumerate();
  }
  std::unique_ptr<GDInput> driver;
};

TEST_F(JoystickBinds, AxisCodesAndTheBindWalk) {
  Plug({0, 1});
  Plug({0, 9, 20});
  ASSERT_EQ(driver->GetCount(), 2);
  // Joysticks count from 0 and axes from 1, so (1, 2) is the second axis of the second stick,
  // axes[1] in the driver. Axis 0, axis 4 of three and joystick 2 of two are out of range and
  // return nothing, not false.
  Expect({{"gkinterface.BindJoystickCommand(1, 2, 'Turn')", "true"},
          {"gkinterface.BindJoystickCommand(1, 0, 'Turn')", "(none)"},
          {"gkinterface.BindJoystickCommand(1, 4, 'Turn')", "(none)"},
          {"gkinterface.BindJoystickCommand(1, 3, 'Turn')", "(none)"},  // axis id 20 has no control
          {"gkinterface.BindJoystickCommand(2, 1, 'Turn')", "(none)"},
          {"gkinterface.BindJoystickCommand(-1, 1, 'Turn')", "(none)"}});
  EXPECT_EQ(driver->GetDevice(1)->axes[1]->command, FindCommand("Turn"));
  EXPECT_TRUE(ConfigDirty);

  // A key, an axis and a button bound to one command: the axis has no name.
  Expect({{"gkinterface.BindCommand(gkinterface.GetInputCodeByName('a'), '+Fire')", "true"},
          {"gkinterface.BindJoystickCommand(0, 1, '+Fire')", "true"},
          {"gkinterface.BindCommand(gkinterface.GetInputCodeByName('JOY1BUTTON2'), '+Fire')", "true"},
          {"unpack(gkinterface.GetBindsForCommand('+Fire'))", "'a', 'JOY1BUTTON2'"}});
}

TEST_F(JoystickBinds, ScanDropsTheDataTablesAndRescans) {
  Plug({0, 1});
  ASSERT_EQ(CallResults(L, "type(joystick.GetJoystickData(0))"), "'table'");
  JoystickDevice* device = driver->GetDevice(0);
  // The data table is kept in the Lua registry under the address of its device, which is how the
  // test looks it up without going through the script functions.
  lua_pushlightuserdata(L, device);
  lua_rawget(L, LUA_REGISTRYINDEX);
  EXPECT_TRUE(lua_istable(L, -1));
  lua_pop(L, 1);
  // Plugged in without telling the driver, so that the count of 2 at the end can only come from
  // the scan.
  plat::PlugVirtualJoystick({"Pad", plat::JoystickApi::kDevice, 0, {0}, 2, 0});
  Expect({{"joystick.ScanForJoysticks()", "(none)"}});
  // After the scan the old pointer is used merely as a key and is not followed, since the device
  // may have been replaced.
  lua_pushlightuserdata(L, device);
  lua_rawget(L, LUA_REGISTRYINDEX);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
  EXPECT_EQ(driver->GetCount(), 2);
}

// Argument errors where a string or table is needed; quiet answers for
// every other hostile value.
TEST_F(OptionLists, HostileArguments) {
  // Only a wrong type where a string or table is required raises an error. Other odd values are
  // turned into something harmless: a table given as the sensitivity counts as 0, and an infinite
  // input code has an empty name.
  Expect({{"gkinterface.SetGraphicsOptions(5)",
           "error: call:1: bad argument #1 to 'SetGraphicsOptions' (table expected, got number)"},
          {"gkinterface.SetMouseOptions()",
           "error: call:1: bad argument #1 to 'SetMouseOptions' (table expected, got no value)"},
          {"gkinterface.GetBindsForCommand({})",
           "error: call:1: bad argument #1 to 'GetBindsForCommand' (string expected, got table)"},
          {"gkinterface.UnbindCommand()",
           "error: call:1: bad argument #1 to 'UnbindCommand' (string expected, got no value)"},
          {"gkinterface.GetInputCodeByName(nil)",
           "error: call:1: bad argument #1 to 'GetInputCodeByName' (string expected, got nil)"},
          {"gkinterface.BindCommand(0/0, {})", "true"},
          {"gkinterface.BindJoystickCommand(1e300, 0/0, {})", "(none)"},
          {"gkinterface.GetNameForInputCode(-1/0)", "''"},
          {"gkinterface.SetMouseSensitivity({})", "(none)"},
          {"gkinterface.GetMouseSensitivity()", "0"}});
  // The first table mixes numbers no int can hold with values that are not numbers, the second is
  // far longer than any option list, and the third raises an error when a missing key is looked up
  // through its metatable. The setters must return quietly from each one.
  const char* tables[] = {
      "{0/0, 1/0, -1/0, 1e300, -1e300, 'x', {}, '7', true}",
      "(function() local t = {} for i = 1, 100000 do t[i] = i end return t end)()",
      "setmetatable({}, {__index = function() error('trap') end})",
  };
  for (const char* t : tables) {
    for (const char* set : {"SetGraphicsOptions", "SetGameOptions", "SetMouseOptions", "SetAccelerometerOptions"}) {
      EXPECT_EQ(CallResults(L, std::string("gkinterface.") + set + "(" + t + ")"), "(none)") << set << t;
    }
    // Whatever was written, the slider indices have to stay on their twenty rows, and the list
    // must still be readable with its nine entries before the next table is tried.
    EXPECT_GE(g_scene_lod_index, 0);
    EXPECT_LE(g_scene_lod_index, 19);
    EXPECT_LE(g_distance_lod_index, 19);
    EXPECT_EQ(CallResults(L, "#gkinterface.GetGraphicsOptions()"), "9") << t;
  }
}

}  // namespace
