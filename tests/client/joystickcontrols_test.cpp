// Compiled on its own: its helpers share names with other tests of the folder.
// Joystick controls over the driver and virtual devices: default bindings,
// profiles and saved sections, binding controls, the poll's game and
// user-interface modes, hot-plug and a pipe-fed Linux node.
#include "client/input/joystickcontrols.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <lua.hpp>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/base/commands.h"
#include "client/base/sessioncvars.h"
#include "client/input/ginput.h"
#include "client/input/inputdispatch.h"
#include "client/input/inputmanager.h"
#include "gk/event.h"
#include "gk/inifile.h"
#include "gk/widgets/cmdtarget.h"
#include "lua/base/luapcall.h"
#include "platform/joystick.h"
#include "platform/module.h"
#include "tests/client/clienttest.h"
#include "tests/support/tempdir.h"

namespace {

// Binary mode compares the bytes as they were written, and a file that cannot be opened reads as
// an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A linked command that records "name value" of each invocation.
class Recorder : public BaseEvent {
 public:
  Recorder(const char* name, std::vector<std::string>* out) : BaseEvent(name, kCommand), m_out(out) {}
  // An invocation of "Marker" with 1001 is stored as "Marker 1001", so one string comparison
  // checks the command, its value and its place in the order.
  void Invoke(int value, const CommandArgs&) override {
    m_out->push_back(std::string(name) + " " + std::to_string(value));
  }

 private:
  std::vector<std::string>* m_out;
};

// A dialog holding the focus: it takes every key.
class Dialog : public CmdTarget {
 public:
  // Returns 1 to claim the key. Any nonzero pressed value counts as down, and the key is logged in
  // decimal, so 0x1F60 reads as "8032 down".
  int HandleKey(int32_t key, int32_t pressed, int32_t) override {
    keys.push_back(std::to_string(key) + (pressed ? " down" : " up"));
    return 1;
  }
  std::vector<std::string> keys;
};

// SetUp links these names for the default bindings and the tests to find. A "+" command whose "-"
// twin is listed gets the twin as its release, while "+Shoot1" has no twin and is its own release.
// Adding "-Shoot1" here would therefore break the checks on the defaults.
const char* const kCommands[] = {"FlyModeToggle",
                                 "Activate",
                                 "missionchat",
                                 "say_channel",
                                 "Quit",
                                 "StrafeLR",
                                 "AccelTouch",
                                 "Roll",
                                 "Turn",
                                 "Pitch",
                                 "Throttle",
                                 "RadarNextFront",
                                 "RadarNextNearestEnemy",
                                 "Marker",
                                 "ChordXY",
                                 "+Shoot2",
                                 "+Shoot1",
                                 "+Shoot3",
                                 "+Turbo",
                                 "+Brakes",
                                 "+zoom",
                                 "+RotateCW",
                                 "+RotateCCW",
                                 "+StrafeUp",
                                 "+StrafeDown",
                                 "-StrafeUp",
                                 "+Accelerate",
                                 "+Decelerate",
                                 "AxisProbe",
                                 "+HatProbe",
                                 "-HatProbe",
                                 "+ChordProbe",
                                 "-ChordProbe"};

// Marks a code as a joystick control. The low bits pick the control: buttons count from 0, 100 is
// the x axis and 108 is the first hat's up. The device number sits from bit 12 up, so 0x1000 means
// button 0 of device 1.
constexpr uint32_t kJoy = 0x40000000;

// Keeps the machine's own joystick nodes out of the tests.
class NoNodes : public plat::JoystickNodeOpener {
 public:
  std::vector<std::string> List() override { return {}; }
  bool Open(const std::string&, plat::JoystickNode&) override { return false; }
};

class JoystickControlsTest : public clienttest::CommandTest {
 protected:
  // The node opener and config.ini must be in place before the driver and the input manager are
  // made, so that neither meets the machine's own joysticks or settings.
  void SetUp() override {
    CommandTest::SetUp();
    plat::ResetJoysticks();
    plat::SetJoystickNodeOpener(std::make_unique<NoNodes>());
    dir.write("config.ini", "[Kessaran]\njoystickdiscovery=1\n");
    driver = std::make_unique<GDInput>();
    m_saved = g_joystick_driver;
    g_joystick_driver = driver.get();
    // Whatever Init prints is captured and dropped, which keeps it out of the test output.
    testing::internal::CaptureStdout();
    input = std::make_unique<InputManager>();
    input->Init();
    testing::internal::GetCapturedStdout();
    for (const char* name : kCommands) {
      // A name that is already linked keeps its command, so no second command of the same name is
      // added.
      if (!FindCommand(name)) LinkCommand(new Recorder(name, &calls));
    }
    g_cvars.useGamepadInUI = 1;
  }
  // The focus is cleared first because a test may have pointed it at the input manager, which is
  // deleted next. The driver pointer is put back before the driver goes, so the global does not
  // refer to a deleted object.
  void TearDown() override {
    ResetInputDispatch();
    FocusTarget = nullptr;
    CaptureTarget = nullptr;
    input.reset();
    TheInputManager = nullptr;
    g_joystick_driver = m_saved;
    driver.reset();
    plat::ResetJoysticks();
    g_cvars.useGamepadInUI = 1;
    CommandTest::TearDown();
  }
  const char* PressOf(const JoystickButton& button) { return button.press ? button.press->name : "-"; }
  // Searches by axis id and not by position, because ids can have gaps: the gamepad below has 0,
  // 1, 3, 4, 6 and 7. "-" means the axis has no command, "?" that the device has no such axis.
  const char* CommandOf(const JoystickDevice& device, int id) {
    for (int a = 0; a < device.axisCount; ++a) {
      if (device.axes[a]->id == id) return device.axes[a]->command ? device.axes[a]->command->name : "-";
    }
    return "?";
  }
  // The -1 for a missing axis cannot be mistaken for the settings 0 and 1.
  int InvertOf(const JoystickDevice& device, int id) {
    for (int a = 0; a < device.axisCount; ++a) {
      if (device.axes[a]->id == id) return device.axes[a]->invert;
    }
    return -1;
  }

  kestest::TempDir dir;
  // Must follow dir, whose path it takes. Members are destroyed in reverse order, so the working
  // directory is restored before the temporary directory goes.
  kestest::ScopedChdir chdir{dir.path()};
  std::unique_ptr<GDInput> driver;
  std::unique_ptr<InputManager> input;
  GInput* m_saved = nullptr;
};

// The three devices take three routes through the defaults: the set for many axes, the gamepad
// with its buttons left to the key bindings, and the set for few axes.
TEST_F(JoystickControlsTest, DefaultsByAxisCountAndForTheGamepad) {
  // The last three values are the axis ids, the number of buttons and the number of hats.
  plat::PlugVirtualJoystick({"Six Axes", plat::JoystickApi::kDevice, 0, {0, 1, 2, 3, 4, 5}, 10, 1});
  plat::PlugVirtualJoystick({"XInput Gamepad Controller #1", plat::JoystickApi::kPad, 0, {0, 1, 3, 4, 6, 7}, 14, 0});
  plat::PlugVirtualJoystick({"Two Axes", plat::JoystickApi::kPosition, 0, {0, 1}, 4, 0});
  EXPECT_EQ(input->RescanJoysticks(), 3);
  JoystickDevice& six = *driver->GetDevice(0);
  EXPECT_STREQ(PressOf(six.buttons[0]), "FlyModeToggle");
  EXPECT_STREQ(PressOf(six.buttons[6]), "Quit");
  EXPECT_STREQ(PressOf(six.buttons[5]), "+Shoot1");
  EXPECT_EQ(six.buttons[5].release, FindCommand("+Shoot1"));
  // Indexed by axis id. Ids 4 and 5 both drive Pitch, and ids 1 to 3 start inverted.
  const char* const axes[6] = {"StrafeLR", "AccelTouch", "Roll", "Turn", "Pitch", "Pitch"};
  const int inverts[6] = {0, 1, 1, 1, 0, 0};
  for (int id = 0; id < 6; ++id) {
    EXPECT_STREQ(CommandOf(six, id), axes[id]) << id;
    EXPECT_EQ(InvertOf(six, id), inverts[id]) << id;
  }
  EXPECT_STREQ(six.hats[0]->directions[0].press->name, "+StrafeUp");
  EXPECT_EQ(six.hats[0]->directions[0].release, FindCommand("-StrafeUp"));

  JoystickDevice& pad = *driver->GetDevice(1);
  // The gamepad's buttons get no joystick command, because they act through key codes such as
  // 0x10001F60, checked at the end of the test. Its axes are still bound here.
  for (int j = 0; j < pad.buttonCount; ++j) EXPECT_STREQ(PressOf(pad.buttons[j]), "-") << j;
  EXPECT_STREQ(CommandOf(pad, 0), "StrafeLR");

  JoystickDevice& two = *driver->GetDevice(2);
  EXPECT_STREQ(PressOf(two.buttons[0]), "+Shoot2");
  EXPECT_STREQ(CommandOf(two, 0), "Turn");
  // With two axes the y axis is not inverted, whereas id 1 of the six-axis stick is.
  EXPECT_EQ(InvertOf(two, 1), 0);
  // The gamepad keys got their defaults too.
  ASSERT_NE(input->FindBind(0x10001F60), nullptr);
  EXPECT_STREQ(input->FindBind(0x10001F60)->press->name, "FlyModeToggle");
}

TEST_F(JoystickControlsTest, ProfilesSavedSectionsAndTheBindsScript) {
  dir.write("dat/joyprofiles.ini",
            "[Stick]\nbinds=stick.cfg\nxaxisdeadzone=20\nxaxismindeadzone=-3\nJOYBUTTON1=Quit\nyaxisinvert=1\n");
  // The saved section sets just the y saturation, so the dead zone, the inversion and button 1
  // must still come from the profile of the same name.
  dir.write("config.ini", "[Kessaran]\njoystickdiscovery=1\n[Stick]\nyaxissaturation=80\nyaxisminsaturation=-70\n");
  dir.write("stick.cfg", "Marker\n");
  plat::PlugVirtualJoystick({"Stick", plat::JoystickApi::kPosition, 0, {0, 1}, 3, 1});
  calls.clear();
  ASSERT_EQ(input->RescanJoysticks(), 1);
  JoystickDevice& stick = *driver->GetDevice(0);
  // The script's line may reach Marker with the press value or with 0, so both forms are counted
  // and the sum must show exactly one run.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Marker 1001") + std::count(calls.begin(), calls.end(), "Marker 0"),
            1);
  EXPECT_STREQ(PressOf(stick.buttons[1]), "Quit");
  int min = 0, max = 0;
  ASSERT_TRUE(stick.axes[0]->GetDeadZone(min, max));
  EXPECT_EQ(min, -20);  // the profile's minimum side has no effect
  EXPECT_EQ(max, 20);
  // Unlike the profile's minimum, the saved section's own minimum counts: -70 stands beside the
  // maximum of 80.
  ASSERT_TRUE(stick.axes[1]->GetSaturation(min, max));
  EXPECT_EQ(min, -70);
  EXPECT_EQ(max, 80);
  EXPECT_EQ(stick.axes[1]->invert, 1);

  SaveJoystickSections();
  GKIniFuncs* ini = TheIniFuncs();
  char text[256];
  // The save writes "-" in place of "stick.cfg", and the rescan below depends on that.
  ini->GetString("Stick", "binds", "", text, sizeof text, "config.ini");
  EXPECT_STREQ(text, "-");
  ini->GetString("Stick", "JOYBUTTON1", "", text, sizeof text, "config.ini");
  EXPECT_STREQ(text, "Quit");
  ini->GetString("Stick", "JOYX", "", text, sizeof text, "config.ini");
  EXPECT_STREQ(text, "Turn");
  // An unbound control is written with an empty value. The raw text is searched because GetString
  // would answer the same empty default for a missing key.
  EXPECT_NE(ReadFile("config.ini").find("JOYPOV0UP=\n"), std::string::npos);
  // What is saved is the range in force, -20, and not the -3 that the profile named.
  EXPECT_EQ(ini->GetInt("Stick", "xaxismindeadzone", 0, "config.ini"), -20);
  EXPECT_EQ(ini->GetInt("Stick", "yaxisinvert", 0, "config.ini"), 1);
  // The default of 9 is a value the save would not write here, so a missing key fails the check
  // instead of passing as 0 or 1.
  EXPECT_EQ(ini->GetInt("Stick", "xaxiscenter", 9, "config.ini"), 0);
  EXPECT_EQ(ini->GetInt("Stick", "enabled", 9, "config.ini"), 1);
  // Axes the device lacks leave no keys in the file.
  EXPECT_EQ(ReadFile("config.ini").find("Rzaxis"), std::string::npos);

  // The saved section stops the profile's script.
  calls.clear();
  // The stick is already known, so nothing new is counted, yet its button still has the saved
  // command afterwards.
  EXPECT_EQ(input->RescanJoysticks(), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Marker 1001"), 0);
  EXPECT_STREQ(PressOf(driver->GetDevice(0)->buttons[1]), "Quit");
}

TEST_F(JoystickControlsTest, BindingAxesHatsAndMissingControls) {
  // Five buttons: read through the full position report, with its hat.
  const int id = plat::PlugVirtualJoystick({"Stick", plat::JoystickApi::kPosition, 0, {0, 1}, 5, 1});
  input->RescanJoysticks();
  JoystickDevice& stick = *driver->GetDevice(0);
  plat::JoyPositionEx position;
  position.x = 0;
  plat::SetVirtualJoystickState(id, position);
  // An empty command unbinds the axis, so the poll that follows takes in the position without
  // running a default binding.
  EXPECT_EQ(input->Bind(kJoy | 100, ""), 1);
  driver->Poll(&stick, nullptr, false);
  calls.clear();
  EXPECT_EQ(input->Bind(kJoy | 100, "AxisProbe"), 1);
  // Binding an axis runs the new command at once with the axis's current value. Raw position 0 is
  // the low end, which is -1000.
  EXPECT_EQ(calls, (std::vector<std::string>{"AxisProbe -1000"}));
  input->PollJoysticks();  // no focus, and the dialog mode needs a window: game mode only with the focus
  FocusTarget = input.get();
  input->PollJoysticks();
  // With the focus on the input manager, the poll sends the axis value again although it has not
  // changed, hence the second entry.
  EXPECT_EQ(calls, (std::vector<std::string>{"AxisProbe -1000", "AxisProbe -1000"}));

  // A hat direction rebound to an unknown command keeps its old release.
  EXPECT_EQ(input->Bind(kJoy | 108, "+HatProbe"), 1);
  calls.clear();
  log.lines.clear();
  EXPECT_EQ(input->Bind(kJoy | 108, "NoSuchCommand"), 1);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"bind: no such command 'NoSuchCommand'"}));
  EXPECT_EQ(stick.hats[0]->directions[0].press, nullptr);
  EXPECT_EQ(stick.hats[0]->directions[0].release, FindCommand("-HatProbe"));
  calls.clear();
  // Position 0 is up and 0xFFFF is centred. The press finds no command and runs nothing, but
  // letting go still runs the release that was kept.
  position.pov = 0;
  plat::SetVirtualJoystickState(id, position);
  input->PollJoysticks();
  position.pov = 0xFFFF;
  plat::SetVirtualJoystickState(id, position);
  input->PollJoysticks();
  EXPECT_EQ(calls, (std::vector<std::string>{"-HatProbe 0"}));

  // A button rebound to an unknown command keeps both.
  EXPECT_EQ(input->Bind(kJoy | 0, "NoSuchCommand"), 1);
  EXPECT_STREQ(PressOf(stick.buttons[0]), "+Shoot2");

  const struct {
    uint32_t code;
    // In order: up on a second hat, a sixth button, a third axis, a device that is not plugged in
    // and a number past the last axis name all give 0. Button 2 exists and gives 1. 0x16C is 0x100
    // for hat 1 plus 108 for up.
    int result;
  } rows[] = {{kJoy | 0x16C, 0}, {kJoy | 5, 0}, {kJoy | 102, 0}, {kJoy | 0x1000, 0}, {kJoy | 122, 0}, {kJoy | 2, 1}};
  for (const auto& row : rows) EXPECT_EQ(input->Bind(row.code, "Quit"), row.result) << std::hex << row.code;
  log.lines.clear();
  // A null command asks for the binding without changing it, so the answer is the "Quit" bound by
  // the last row above.
  EXPECT_EQ(input->Bind(kJoy | 2, nullptr), 1);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"That key is currently bound to 'Quit'"}));
}

TEST_F(JoystickControlsTest, UserInterfaceModeSendsKeysAndGameModeMakesChords) {
  EventManager events;
  const int id = plat::PlugVirtualJoystick({"Stick", plat::JoystickApi::kPosition, 0, {0, 1}, 8, 1});
  input->RescanJoysticks();
  Dialog dialog;
  dialog.SetFocus();
  calls.clear();
  plat::JoyPositionEx position;
  // Button 0 goes down and up, then button 6 together with the hat at 9000, which is 90 degrees or
  // right, then everything is let go.
  const struct {
    uint32_t buttons;
    uint32_t pov;
  } steps[] = {{1, 0xFFFF}, {0, 0xFFFF}, {1u << 6, 9000}, {0, 0xFFFF}};
  for (const auto& step : steps) {
    position.buttons = step.buttons;
    position.pov = step.pov;
    plat::SetVirtualJoystickState(id, position);
    input->PollJoysticks();
  }
  EXPECT_TRUE(calls.empty());  // no binding of device 0 ran
  // Button 0 arrives as key 8032, which is 0x1F60, and button 6 as 27, the Escape key. When both
  // change in one poll, the hat's key comes before the button's.
  EXPECT_EQ(dialog.keys, (std::vector<std::string>{"8032 down", "8032 up", std::to_string(0x1F16) + " down", "27 down",
                                                   std::to_string(0x1F16) + " up", "27 up"}));

  // Game mode: X and Y together are the chord.
  input->Bind(0x1000EE00, "+ChordProbe");
  FocusTarget = input.get();
  dialog.keys.clear();
  position.pov = 0xFFFF;
  // The values are bit masks: 4 is X alone, 12 is X with Y added, and 0 lets both go. The chord
  // must start while X is already held.
  for (uint32_t buttons : {4u, 12u, 0u}) {
    position.buttons = buttons;
    plat::SetVirtualJoystickState(id, position);
    input->PollJoysticks();
  }
  // Counted, not compared as a whole list, because the default bindings of the stick may run
  // commands in the same polls.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "+ChordProbe 1001"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "-ChordProbe 0"), 1);
  EXPECT_TRUE(dialog.keys.empty());
}

TEST_F(JoystickControlsTest, HotPlugFiresTheScriptsEventsAndKeepsSettings) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  LuaState = L;
  ASSERT_EQ(luaL_dostring(L, "events = ''; function ProcessEvent(name) events = events .. name .. ' ' end"), 0);
  // Enumerating while nothing is plugged in gives an empty list, so the first plug counts as a
  // change.
  driver->Enumerate();
  const int id = plat::PlugVirtualJoystick({"Stick", plat::JoystickApi::kPosition, 0, {0, 1}, 3, 0});
  input->Poll();
  ASSERT_EQ(driver->GetCount(), 1);
  input->Bind(kJoy | 1, "Activate");
  input->Poll();  // nothing changed
  plat::UnplugVirtualJoystick(id);
  input->Poll();
  EXPECT_EQ(driver->GetCount(), 0);
  // The settings are found again by name, so the second stick must be called "Stick" like the
  // first.
  plat::PlugVirtualJoystick({"Stick", plat::JoystickApi::kPosition, 0, {0, 1}, 3, 0});
  input->Poll();
  ASSERT_EQ(driver->GetCount(), 1);
  // Saved before the device went, read back when it came.
  EXPECT_STREQ(PressOf(driver->GetDevice(0)->buttons[1]), "Activate");
  lua_getglobal(L, "events");
  // Three events and no more also proves that the poll without a change fired none.
  EXPECT_STREQ(lua_tostring(L, -1), "JOYSTICK_DETECTED JOYSTICK_LOST JOYSTICK_DETECTED ");
  // Cleared before the state is closed, so that later code does not call into a dead Lua state.
  LuaState = nullptr;
  lua_close(L);
}

// Builds one event in the 8-byte layout of the Linux joystick interface: four bytes of time, left
// zero, then the 16-bit value in the machine's byte order, the type and the control number.
std::vector<uint8_t> EventRecord(int16_t value, uint8_t type, uint8_t number) {
  std::vector<uint8_t> bytes(8, 0);
  std::memcpy(&bytes[4], &value, 2);
  bytes[6] = type;
  bytes[7] = number;
  return bytes;
}

class OnePipe : public plat::JoystickNodeOpener {
 public:
  explicit OnePipe(int* writeEnd) : m_writeEnd(writeEnd) {}
  std::vector<std::string> List() override { return {"/dev/input/js0"}; }
  bool Open(const std::string&, plat::JoystickNode& node) override {
    int fds[2];
    // Without O_NONBLOCK, a poll that finds the pipe empty would wait forever.
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    // The node gets the read end, while the write end goes to the test, which closes it to play
    // the device going away.
    node.fd = fds[0];
    *m_writeEnd = fds[1];
    node.name = "Linux Pad";
    node.axes = 2;
    node.buttons = 6;
    node.axisCodes = {0x00, 0x01};
    return true;
  }

 private:
  int* m_writeEnd;
};

TEST_F(JoystickControlsTest, PipeFedLinuxNodeReachesTheDriver) {
  int writeEnd = -1;
  plat::SetJoystickNodeOpener(std::make_unique<OnePipe>(&writeEnd));
  driver->Enumerate();
  ASSERT_EQ(driver->GetCount(), 1);
  ASSERT_GE(writeEnd, 0);
  // Type 2 is an axis event and type 1 a button event, so these records push axis 0 to its top and
  // press button 4. Both go into the pipe in a single write.
  std::vector<uint8_t> bytes = EventRecord(32767, 2, 0);
  const std::vector<uint8_t> press = EventRecord(1, 1, 4);
  bytes.insert(bytes.end(), press.begin(), press.end());
  ASSERT_EQ(::write(writeEnd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  JoystickState state;
  ASSERT_EQ(driver->Poll(driver->GetDevice(0), &state, false), 1);
  // The top raw value 32767 scales to 999, not 1000. A held button reads 128.
  EXPECT_EQ(state.axes[0], 999);
  EXPECT_EQ(state.buttons[4], 128);
  ::close(writeEnd);
  // With the write end closed, the read meets the end of the pipe and the poll reports failure.
  EXPECT_EQ(driver->Poll(driver->GetDevice(0), &state, false), 0);
}

}  // namespace
