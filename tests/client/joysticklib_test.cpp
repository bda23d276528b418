// Compiled on its own: its helpers share names with other tests of the folder.
// The table joystick over the joystick driver's virtual devices: the kept
// data table, binds, axis settings in the scripts' finer units, stick curves
// saved under the device's name, and the quiet answers for devices and
// controls that do not exist.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/base/commands.h"
#include "client/input/ginput.h"
#include "client/screens/inputlibs.h"
#include "lua/luastate.h"
#include "platform/joystick.h"
#include "tests/lua/callresults.h"
#include "tests/support/tempdir.h"

namespace {

using luatest::CallResults;

// One or more Lua expressions and the text CallResults makes of their values: strings in single
// quotes, values parted by a comma and a blank, "(none)" when nothing is returned.
struct Expected {
  const char* call;
  const char* results;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Keeps the machine's own joystick nodes out of the tests.
class NoNodes : public plat::JoystickNodeOpener {
 public:
  std::vector<std::string> List() override { return {}; }
  bool Open(const std::string&, plat::JoystickNode&) override { return false; }
};

// Does nothing when run, since the bind look-ups need just a command's name.
class Named : public BaseEvent {
 public:
  explicit Named(const char* name) : BaseEvent(name, kCommand) {}
  void Invoke(int, const CommandArgs&) override {}
};

class JoystickLibrary : public testing::Test {
 protected:
  // The driver is set before the Lua functions are registered, but they look it up through the
  // global at each call, which lets a later test swap in another driver.
  void SetUp() override {
    plat::ResetJoysticks();
    plat::SetJoystickNodeOpener(std::make_unique<NoNodes>());
    dir.write("config.ini", "[Kessaran]\njoystickdiscovery=1\n");
    driver = std::make_unique<GDInput>();
    g_joystick_driver = driver.get();
    L = InitLua();
    RegisterJoystickScriptFunctions(L);
  }
  // Lua goes first, while the driver its functions reach is still there, and the global is cleared
  // before the driver is deleted.
  void TearDown() override {
    ShutdownLua(L);
    g_joystick_driver = nullptr;
    driver.reset();
    plat::ResetJoysticks();
  }
  // Plugs a device object with two axes, four buttons and the given hats.
  JoystickDevice* Plug(const char* name, int hats) {
    // Just the newest device's id is kept, so Report feeds the device plugged last.
    id = plat::PlugVirtualJoystick({name, plat::JoystickApi::kDevice, 0, {0, 1}, 4, hats});
    driver->Release();
    driver->Enumerate();
    return driver->GetDevice(driver->GetCount() - 1);
  }
  // The device reports state; the game's poll of the frame takes it.
  void Report(JoystickDevice* device, const plat::DirectJoyState& state) {
    plat::SetVirtualJoystickState(id, state);
    // A failed ASSERT leaves this helper but not the test that called it, so the test's later
    // checks still run.
    ASSERT_EQ(driver->Poll(device, nullptr, false), 1);
  }
  // The cases run in order in one Lua state, so a setter in one row affects the getters in the
  // rows after it.
  void Expect(std::initializer_list<Expected> cases) {
    for (const Expected& c : cases) EXPECT_EQ(CallResults(L, c.call), c.results) << c.call;
  }
  // The vector may move its pointers as it grows, but not the commands they own, so a returned
  // pointer stays good until the fixture is destroyed.
  BaseEvent* Command(const char* name) { return commands.emplace_back(std::make_unique<Named>(name)).get(); }

  kestest::TempDir dir;
  kestest::ScopedChdir chdir{dir.path()};
  std::unique_ptr<GDInput> driver;
  std::vector<std::unique_ptr<BaseEvent>> commands;
  lua_State* L = nullptr;
  int id = -1;
};

TEST(HatDegrees, EveryMask) {
  // The bits are 1 up, 2 right, 4 down and 8 left, so 9 is up and left, 315 degrees. A centred hat
  // gives -1. Masks no hat position can produce, such as 5 for up and down, give 0, the same as
  // up.
  const int degrees[16] = {-1, 0, 90, 45, 180, 0, 135, 0, 270, 315, 0, 0, 225, 0, 0, 0};
  for (int mask = 0; mask < 16; ++mask) EXPECT_EQ(HatDegrees(mask), degrees[mask]) << mask;
  EXPECT_EQ(HatDegrees(-1), 0);
}

TEST_F(JoystickLibrary, DataTableIsKeptAndRefreshedByEachCall) {
  JoystickDevice* stick = Plug("Stick", 2);
  ASSERT_NE(stick, nullptr);
  plat::DirectJoyState state;
  state.x = 500;
  // Positions are in hundredths of a degree, so the scripts see 315.
  state.pov[0] = 31500;  // up and left
  state.buttons[1] = 128;
  Report(stick, state);
  // Kept in a Lua global so that the later rows can tell whether the next call returns the same
  // table.
  ASSERT_EQ(luaL_dostring(L, "first = joystick.GetJoystickData(0)"), 0);
  // Lua counts from 1, so button 1 of the state is Buttons[2]. The POV and Buttons lists have
  // their full 4 and 32 entries, though the stick has two hats and four buttons.
  Expect({{"first.Name, first.IsEnabled, first.LeftCalibration, first.RightCalibration", "'Stick', true, 0, 0"},
          {"first[1], first[2], #first.AxisNames, first.AxisNames[1]", "500, 0, 2, 'X'"},
          {"first.POV[1], first.POV[2], first.POV[3], first.POV[4], #first.POV", "315, -1, -1, -1, 4"},
          {"first.Buttons[1], first.Buttons[2], #first.Buttons", "0, 128, 32"}});

  // Starting from a fresh state lets go of the button and the first hat, so values left over in
  // the kept table would show.
  state = plat::DirectJoyState{};
  state.x = -200;
  state.pov[1] = 13500;  // down and right
  Report(stick, state);
  stick->leftCurve = 2;
  // The first row makes the call that refreshes the table. The second row reads it through the old
  // variable, so the order of the rows matters.
  Expect({{"rawequal(first, joystick.GetJoystickData(0))", "true"},
          {"first[1], first.POV[1], first.POV[2], first.Buttons[2], first.LeftCalibration", "-200, -1, 135, 0, 2"}});
}

TEST_F(JoystickLibrary, AxisSettingsInTheScriptsUnits) {
  ASSERT_NE(Plug("Stick", 0), nullptr);
  // Dead zones and saturations are stored in units ten times coarser than the scripts use, cut
  // toward zero: 1234 becomes 123 and reads back as 1230, and '-99' becomes -9 and then -90. The
  // centre is cut but not scaled. An invert of 0 switches it on, because 0 is true in Lua.
  ASSERT_EQ(luaL_dostring(L,
                          "joystick.SetJoystickSingleAxisDeadZone(0, 1, 1234, 5678)\n"
                          "joystick.SetJoystickSingleAxisSaturation(0, 1, '-99', 10009)\n"
                          "joystick.SetJoystickSingleAxisCenter(0, 1, -7.9)\n"
                          "joystick.SetJoystickSingleAxisInvert(0, 2, 0)\n"
                          "joystick.SetJoystickSingleAxisDeadZone(0, 2, 0/0, 1e300)\n"),
            0);
  // Axes count from 1, so axis 0 finds nothing and reads as zeros. A dead zone of 0/0 is stored as
  // 0, while 1e300 is held to 2147483647, which comes back as 2147483640.
  Expect({{"joystick.GetJoystickSingleAxisDeadZone(0, 1)", "1230, 5670"},
          {"joystick.GetJoystickSingleAxisSaturation(0, 1)", "-90, 10000"},
          {"joystick.GetJoystickSingleAxisCenter(0, 1)", "-7"},
          {"joystick.GetJoystickSingleAxisSettings(0, 1)", "1230, 5670, -90, 10000, -7"},
          {"joystick.GetJoystickSingleAxisSettings(0, 0)", "0, 0, 0, 0, 0"},
          {"joystick.GetJoystickSingleAxisDeadZone(0, 2)", "0, 2147483640"},
          {"joystick.GetJoystickSingleAxisInvert(0, 2), joystick.GetJoystickSingleAxisInvert(0, 1)", "true, false"},
          {"joystick.GetJoystickAxisInvert(0)[1], joystick.GetJoystickAxisInvert(0)[2]", "false, true"},
          {"joystick.GetJoystickNumAxes(0), joystick.GetJoystickNumButtons('0'), joystick.GetJoystickNumPOVs(0)",
           "2, 4, 0"}});
}

TEST_F(JoystickLibrary, BindsByControl) {
  ASSERT_NE(Plug("Plain", 0), nullptr);
  ASSERT_NE(Plug("Hatted", 1), nullptr);
  // Fetched after both plugs, since each one rebuilds the list.
  JoystickDevice* plain = driver->GetDevice(0);
  ASSERT_STREQ(plain->name, "Plain");
  plain->axes[1]->command = Command("Turn");
  plain->buttons[2].press = Command("+Shoot1");
  JoystickHat* hat = driver->GetDevice(1)->hats[0];
  // The record goes clockwise, but the scripts get up, down, left, right, so the expected row
  // below is in another order than this one.
  const char* names[4] = {"up", "right", "down", "left"};
  for (int d = 0; d < 4; ++d) hat->directions[d].press = Command(names[d]);
  // 6 is right plus down. The single-hat getter returns this mask as it is, not 135 degrees.
  hat->flags = 6;
  // Controls keep their own numbers in the tables: with a command on the third button alone, entry
  // 3 is set and the length still reads 0. A stick without hats gives an empty table, not nil.
  Expect({{"next(joystick.GetJoystickPOVBind(0))", "nil"},
          {"joystick.GetJoystickAxisBind(0)[1], joystick.GetJoystickAxisBind(0)[2]", "nil, 'Turn'"},
          {"joystick.GetJoystickButtonBind(0)[3], #joystick.GetJoystickButtonBind(0)", "'+Shoot1', 0"},
          {"unpack(joystick.GetJoystickPOVBind(1))", "'up', 'down', 'left', 'right'"},
          {"joystick.GetJoystickSinglePOVValue(1, 1), joystick.GetJoystickSinglePOVValue(1, 2)", "6, -1"}});
}

TEST_F(JoystickLibrary, StickCurvesKeepSixteenBitsAndAreSavedUnderTheDevice) {
  JoystickDevice* pad = Plug("Pad One", 0);
  // Curves keep the low sixteen bits as a signed number: 70000 less 65536 is 4464, and -1 stays
  // -1.
  Expect({{"joystick.SetLeftStickCalibrationCurve(0, 70000)", "(none)"},
          {"joystick.SetRightStickCalibrationCurve(0, -1)", "(none)"},
          {"joystick.GetLeftStickCalibrationCurve(0), joystick.GetRightStickCalibrationCurve(0)", "4464, -1"}});
  EXPECT_EQ(pad->leftCurve, 4464);
  const std::string ini = ReadFile(dir.file("config.ini"));
  // The setters write the file themselves, so no separate save is needed before reading it.
  EXPECT_NE(ini.find("[Pad One]\nleft_stick_curve=4464\nright_stick_curve=-1\n"), std::string::npos) << ini;

  // A nameless device takes the curve and writes no section.
  pad->name = nullptr;
  // 1e300 is first held to 2147483647, whose low sixteen bits are all set and read as -1.
  Expect({{"joystick.SetLeftStickCalibrationCurve(0, 1e300)", "(none)"},
          {"joystick.GetLeftStickCalibrationCurve(0)", "-1"}});
  EXPECT_EQ(ReadFile(dir.file("config.ini")), ini);
}

// A driver whose one record claims more controls than a record or a state
// holds.
class ClaimingDriver : public GInput {
 public:
  // The counts of 40 axes, 40 buttons and 6 hats exceed the 14, 32 and 4 the scripts may be shown.
  // No axis or hat objects are set up behind them.
  ClaimingDriver() {
    device.name = "Claims";
    device.enabled = 1;
    device.axisCount = 40;
    device.buttonCount = 40;
    device.hatCount = 6;
  }
  int Enumerate() override { return 1; }
  int Release() override { return 1; }
  int GetCount() override { return 1; }
  const char* GetName(int index) override { return index == 0 ? device.name : nullptr; }
  JoystickDevice* GetDevice(int index) override { return index == 0 ? &device : nullptr; }
  // Writes into state without a null check, so it suits callers that want the values. Each hat is
  // set to 2, which is right and reads as 90 degrees.
  int Poll(JoystickDevice*, JoystickState* state, bool) override {
    if (!readable) return 0;
    for (uint8_t& button : state->buttons) button = 1;
    for (int32_t& hat : state->hats) hat = 2;
    return 1;
  }
  JoystickDevice device;
  // Cleared by the test to make the next poll fail.
  bool readable = true;
};

TEST_F(JoystickLibrary, ClaimedCountsStopAtTheRecordsOwnSizes) {
  ClaimingDriver claims;
  g_joystick_driver = &claims;
  // Both the lists and the counts stop at the real sizes. Numbers just past the end, button 33 and
  // hat 5, get the answers for a missing control.
  Expect({{"#joystick.GetJoystickData(0).Buttons, joystick.GetJoystickData(0).Buttons[32]", "32, 1"},
          {"#joystick.GetJoystickData(0).POV, joystick.GetJoystickData(0).POV[4]", "4, 90"},
          {"#joystick.GetJoystickData(0), #joystick.GetJoystickData(0).AxisNames", "14, 0"},
          {"joystick.GetJoystickNumButtons(0), joystick.GetJoystickNumPOVs(0)", "32, 4"},
          {"joystick.GetJoystickSingleButtonValue(0, 33), joystick.GetJoystickSinglePOVValue(0, 5)", "0, -1"},
          {"joystick.GetJoystickSingleAxisValue(0, 1), joystick.GetJoystickSingleAxisRawValue(0, 14)", "0, 0"},
          {"#joystick.GetJoystickAxisInvert(0), next(joystick.GetJoystickAxisBind(0))", "14, nil"}});
  claims.readable = false;
  // A poll that fails gives no table at all, not the kept one with old values.
  Expect({{"joystick.GetJoystickData(0)", "(none)"}});
  // The claiming driver lives on the stack and ends with this body, before TearDown runs, so the
  // global must leave it here.
  g_joystick_driver = driver.get();
}

// Joystick and control numbers a script could pass, each with what a getter
// answers: nothing, a quiet zero or a centred hat.
TEST_F(JoystickLibrary, HostileNumbersFindNothing) {
  JoystickDevice* stick = Plug("Stick", 1);
  // A value other than zero tells an axis that was found from the quiet 0 of one that was not.
  stick->axes[0]->lastValue = 77;
  // Numbers given as strings are accepted, and a table in place of the joystick number counts as
  // 0, so the last row still reads the first stick.
  Expect({{"joystick.GetTriggerLatchingMode()", "false"},
          {"joystick.SetTriggerLatchingMode(1)", "(none)"},
          {"joystick.GetAccelerometerData()", "(none)"},
          {"joystick.GetJoystickData(-1)", "(none)"},
          {"joystick.GetJoystickData(3)", "(none)"},
          {"joystick.GetJoystickSinglePOVValue(0, 2)", "-1"},
          {"joystick.GetJoystickSingleAxisValue(0, 1), joystick.GetJoystickSingleAxisRawValue('0', '1')", "77, 77"},
          {"joystick.GetJoystickSingleAxisValue({}, 1)", "77"}});
  // Covers not a number, both infinities, a value far past any integer, a plain negative and two
  // values that do not fit in 32 bits.
  const char* const numbers[] = {"0/0", "1/0", "-1/0", "1e300", "-1", "2^40", "-2^40"};
  for (const char* n : numbers) {
    const std::string j = std::string("(") + n + ")";
    for (const Expected& c : std::initializer_list<Expected>{
             {"joystick.GetJoystickData(@)", "(none)"},
             {"joystick.GetJoystickAxisBind(@)", "(none)"},
             {"joystick.GetJoystickPOVBind(@)", "(none)"},
             {"joystick.GetJoystickNumAxes(@), joystick.GetLeftStickCalibrationCurve(@)", "0, 0"},
             {"joystick.GetJoystickSingleAxisValue(0, @), joystick.GetJoystickSingleButtonValue(0, @)", "0, 0"},
             {"joystick.GetJoystickSinglePOVValue(0, @), joystick.GetJoystickSinglePOVValue(@, 1)", "-1, -1"},
             {"joystick.GetJoystickSingleAxisSettings(@, 1)", "0, 0, 0, 0, 0"},
             {"joystick.SetJoystickSingleAxisCenter(0, @, 5)", "(none)"},
             {"joystick.SetLeftStickCalibrationCurve(@, 3)", "(none)"},
             {"joystick.GetJoystickSingleAxisInvert(@, @)", "false"}}) {
      std::string call = c.call;
      // Replaces every "@" in the call. The loop ends because the inserted number contains no "@"
      // itself.
      for (size_t at; (at = call.find('@')) != std::string::npos;) call.replace(at, 1, j);
      EXPECT_EQ(CallResults(L, call), c.results) << call;
    }
  }
  int centre = 0;
  // Neither of the setters in the loop may have reached the real stick: its first axis still has
  // no centre, and its curve is still 0.
  EXPECT_FALSE(stick->axes[0]->GetCenter(centre));
  EXPECT_EQ(stick->leftCurve, 0);
}

}  // namespace
