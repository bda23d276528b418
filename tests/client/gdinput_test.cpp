// The joystick driver over virtual devices of the platform's joystick table:
// discovery, the pad, position-report and device-object paths, commands of
// changed controls, and the error log.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/base/commands.h"
#include "client/input/ginput.h"
#include "gk/gkenvelope.h"
#include "gk/supervisor/supervisor.h"
#include "platform/joystick.h"
#include "platform/module.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/tempdir.h"

namespace {

// A file that cannot be opened reads as an empty string, so an empty result does not tell a
// missing log from an empty one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A command that records "name value" of each invocation.
class Recorder : public BaseEvent {
 public:
  Recorder(const char* name, std::vector<std::string>* out) : BaseEvent(name, kCommand), m_out(out) {}
  void Invoke(int value, const CommandArgs&) override {
    m_out->push_back(std::string(name) + " " + std::to_string(value));
  }

 private:
  std::vector<std::string>* m_out;
};

// Gives 0.5 for any input, so a stick value shaped by it comes out as 500 whatever the deflection
// was.
class HalfEnvelope : public GKEnvelope {
 public:
  HalfEnvelope() : GKEnvelope(0, 1, 1) {}
  float Evaluate(float) override { return 0.5f; }
};

// Keeps the machine's own joystick nodes out of the tests.
class NoNodes : public plat::JoystickNodeOpener {
 public:
  std::vector<std::string> List() override { return {}; }
  bool Open(const std::string&, plat::JoystickNode&) override { return false; }
};

class DriverTest : public testing::Test {
 protected:
  void SetUp() override {
    plat::ResetJoysticks();
    plat::SetJoystickNodeOpener(std::make_unique<NoNodes>());
    // Must precede the driver. The relative name is found because the chdir member has already
    // made the temporary directory current, and the tests rewrite this file to switch discovery
    // between enumerations.
    dir.write("config.ini", "[Kessaran]\njoystickdiscovery=1\n");
    driver = std::make_unique<GDInput>();
  }
  void TearDown() override {
    // The driver goes first, while the virtual devices it may still hold exist. Restoring the
    // modules undoes the test that unregisters the pad library, which would otherwise affect later
    // tests.
    driver.reset();
    plat::ResetJoysticks();
    plat::RestoreBuiltinModules();
  }
  // Plugs a device and enumerates: the record.
  JoystickDevice* Plug(const plat::VirtualJoystickDesc& desc) {
    // Plugging alone does not give the driver a record, so the old records are released and the
    // table is enumerated again. The last record is taken as the new device; id addresses the same
    // device on the platform side.
    id = plat::PlugVirtualJoystick(desc);
    driver->Release();
    driver->Enumerate();
    return driver->GetDevice(driver->GetCount() - 1);
  }
  // The fixture owns the event and the caller gets a plain pointer, which stays valid as the
  // vector grows because each event has its own allocation. TearDown destroys the driver before
  // these members go, so a control never outlives its command.
  BaseEvent* Command(const char* name) { return commands.emplace_back(std::make_unique<Recorder>(name, &calls)).get(); }

  kestest::TempDir dir;
  kestest::ScopedChdir chdir{dir.path()};
  std::unique_ptr<GDInput> driver;
  std::vector<std::unique_ptr<BaseEvent>> commands;
  std::vector<std::string> calls;
  int id = -1;
};

TEST_F(DriverTest, WithoutDevicesOrDiscoveryNothingIsFound) {
  JoystickState state;
  // A value other than 0 shows that a poll without a device clears the state as well as returning
  // 0.
  state.axes[0] = 5;
  EXPECT_EQ(driver->GetDevice(0), nullptr);
  EXPECT_EQ(driver->Poll(driver->GetDevice(0), &state, false), 0);
  EXPECT_EQ(state.axes[0], 0);
  const JoystickSettingsForm* form = driver->GetSettingsForm();
  ASSERT_EQ(form->count, 1);
  EXPECT_STREQ(form->entries[0].name, "No joysticks");
  EXPECT_EQ(form->entries[0].choiceCount, 0);

  dir.write("config.ini", "[Kessaran]\njoystickdiscovery=0\n");
  plat::PlugVirtualJoystick({"Hidden", plat::JoystickApi::kPosition, 0, {0, 1}, 2, 0});
  // The result is 1 although no device is counted, so it must not be read as the number of devices
  // found.
  EXPECT_EQ(driver->Enumerate(), 1);
  EXPECT_EQ(driver->GetCount(), 0);
  EXPECT_FALSE(driver->DeviceChanged());

  dir.write("config.ini", "[Kessaran]\njoystickdiscovery=1\n");
  driver->Enumerate();
  ASSERT_EQ(driver->GetCount(), 1);
  EXPECT_STREQ(driver->GetName(0), "Hidden");
  EXPECT_FALSE(driver->DeviceChanged());
  // Plugged without a new enumeration: the driver's list is now behind the table, which is what
  // DeviceChanged reports. With discovery off, the hidden device above did not count as a change.
  plat::PlugVirtualJoystick({"Second", plat::JoystickApi::kPosition, 0, {0}, 1, 0});
  EXPECT_TRUE(driver->DeviceChanged());
}

TEST_F(DriverTest, PadSticksTriggersAndCurves) {
  JoystickDevice* pad = Plug({"Pad", plat::JoystickApi::kPad, 0, {0, 1, 3, 4, 6, 7}, 14, 0});
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pad->kind, kXInputKind);
  struct Row {
    int16_t lx, ly;
    uint8_t trigger;
    bool invertY;
    int curve;
    int x, y, t;
  };
  // The dead zone follows from the 20308 rows: (20308 - 7849) / (32767 - 7849) = 12459 / 24918 =
  // 0.5. So 7000 lies inside it and gives 0. The trigger has no such zone here: 128 * 1000 / 255 =
  // 501.96, cut to 501. Stick up is positive on the pad but -1000 in the state, unless the axis is
  // inverted.
  const Row rows[] = {
      {32767, 0, 0, false, 0, 1000, 0, 0},
      {7000, 0, 0, false, 0, 0, 0, 0},
      {0, 0, 128, false, 0, 0, 0, 501},
      {0, 32767, 0, false, 0, 0, -1000, 0},
      {0, 32767, 255, true, 0, 0, 1000, 1000},
      // Half way out of the dead zone: m 0.5, cubed 0.125, the envelope's 0.5.
      {20308, 0, 0, false, 1, 125, 0, 0},
      {20308, 0, 0, false, 2, 500, 0, 0},
  };
  HalfEnvelope envelope;
  pad->leftEnvelope = &envelope;
  for (const Row& row : rows) {
    plat::PadState state;
    state.thumbLX = row.lx;
    state.thumbLY = row.ly;
    state.leftTrigger = row.trigger;
    plat::SetVirtualJoystickState(id, state);
    pad->axes[1]->invert = row.invertY;
    pad->leftCurve = static_cast<int16_t>(row.curve);
    JoystickState out;
    ASSERT_EQ(driver->Poll(pad, &out, false), 1);
    EXPECT_NEAR(out.axes[0], row.x, 1) << row.lx << " curve " << row.curve;
    EXPECT_EQ(out.axes[1], row.y) << row.ly;
    EXPECT_EQ(out.axes[6], row.t) << int(row.trigger);
  }
  // The envelope is a local and dies before TearDown destroys the driver, so the record must not
  // keep pointing at it.
  pad->leftEnvelope = nullptr;
}

TEST_F(DriverTest, PadButtonsGoToTheKeyCallbackAndAFailedReadDisconnects) {
  kestest::RecordingGKGL gkgl;
  Supervisor supervisor;
  supervisor.SetGraphicsDriver(&gkgl);
  g_supervisor = &supervisor;
  // The callback is a lambda without captures, so it reaches the list through a static. The
  // pointer is set again on each run because calls belongs to one fixture object.
  static std::vector<std::string>* keys;
  keys = &calls;
  gkgl.m_keyCallback = [](int32_t key, int32_t pressed, int32_t modifiers, void*) {
    keys->push_back(std::to_string(key) + " " + std::to_string(pressed) + " " + std::to_string(modifiers));
  };
  JoystickDevice* pad = Plug({"Pad", plat::JoystickApi::kPad, 0, {0, 1}, 14, 0});
  pad->buttons[0].press = Command("+Shoot2");
  plat::PadState state;
  state.buttons = 0x1000;
  plat::SetVirtualJoystickState(id, state);
  // Also a quiet poll delivers the key; the button's command never runs.
  EXPECT_EQ(driver->Poll(pad, nullptr, true), 1);
  // The button is still down and the quiet poll has already recorded it, so this poll adds no
  // second key. Three polls thus leave two entries, one press and one release.
  EXPECT_EQ(driver->Poll(pad, nullptr, false), 1);
  state.buttons = 0;
  plat::SetVirtualJoystickState(id, state);
  driver->Poll(pad, nullptr, false);
  EXPECT_EQ(calls, (std::vector<std::string>{std::to_string(0x1F60) + " 4096 0", std::to_string(0x1F60) + " 0 0"}));
  // The supervisor is a local of this test, and TearDown still runs after it is gone.
  g_supervisor = nullptr;

  plat::FailVirtualJoystickCall(id, plat::JoystickCall::kPadRead, plat::kPadNotConnected);
  EXPECT_EQ(driver->Poll(pad, nullptr, false), 0);
  EXPECT_EQ(pad->connected, 0);
  // Once marked as disconnected, the record stays unreadable; polling alone does not bring it
  // back.
  EXPECT_EQ(driver->Poll(pad, nullptr, false), 0);
}

TEST_F(DriverTest, WithoutThePadLibraryAPadIsReadAsPositionReports) {
  plat::UnregisterBuiltinModule("xinput1_4.dll");
  // SetUp built its driver while the library was still registered, so another is made now that it
  // is gone.
  driver = std::make_unique<GDInput>();
  JoystickDevice* pad = Plug({"Pad", plat::JoystickApi::kPad, 0, {0, 1, 3, 4, 6, 7}, 14, 0});
  ASSERT_NE(pad, nullptr);
  plat::PadState state;
  state.thumbLX = -32768;
  state.buttons = 0x2000;  // B: button 1
  plat::SetVirtualJoystickState(id, state);
  JoystickState out;
  ASSERT_EQ(driver->Poll(pad, &out, false), 1);
  EXPECT_EQ(out.axes[0], -1000);
  EXPECT_EQ(out.buttons[1], 128);
  // The values alone do not show which interface was read; the call counter does.
  EXPECT_GE(plat::VirtualJoystickCallCount(id, plat::JoystickCall::kPosition), 1);
}

TEST_F(DriverTest, PositionReportsScaleInvertAndFireChangedControls) {
  JoystickDevice* stick = Plug({"Stick", plat::JoystickApi::kPosition, 0, {0, 1, 2, 5}, 6, 1});
  ASSERT_NE(stick, nullptr);
  stick->axes[0]->command = Command("Turn");
  stick->buttons[2].press = Command("+Shoot1");
  stick->buttons[2].release = Command("-Shoot1");
  stick->hats[0]->directions[0] = {Command("upPress"), Command("upRelease")};
  stick->hats[0]->directions[1] = {Command("rightPress"), Command("rightRelease")};
  struct Row {
    uint32_t x;
    bool invert;
    int expected;
  };
  // The range is centred on 32768, which gives 0. The top end falls just short: (65535 - 32768) *
  // 1000 / 32768 = 999.97, cut to 999. The polls are quiet, so the Turn command does not run.
  for (const Row& row : {Row{0, false, -1000}, Row{32768, false, 0}, Row{65535, false, 999}, Row{0, true, 1000}}) {
    plat::JoyPositionEx position;
    position.x = row.x;
    plat::SetVirtualJoystickState(id, position);
    stick->axes[0]->invert = row.invert;
    JoystickState out;
    ASSERT_EQ(driver->Poll(stick, &out, true), 1);
    EXPECT_EQ(out.axes[0], row.expected) << row.x;
  }
  stick->axes[0]->invert = 0;
  calls.clear();

  plat::JoyPositionEx position;
  position.x = 0;
  // Bit 2 is buttons[2]. The hat angle is in hundredths of a degree: 4500 is 45 degrees, up (1)
  // and right (2) together, hence 3.
  position.buttons = 4;
  position.pov = 4500;
  plat::SetVirtualJoystickState(id, position);
  JoystickState out;
  // Quiet: the state is filled, the records stay, nothing runs.
  ASSERT_EQ(driver->Poll(stick, &out, true), 1);
  EXPECT_EQ(out.buttons[2], 128);
  EXPECT_EQ(out.hats[0], 3);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(stick->buttons[2].state, 0);
  driver->Poll(stick, &out, false);
  driver->Poll(stick, &out, false);
  // The second poll adds nothing because only changes fire. Within one poll the axis comes first,
  // then the hat, then the button; presses carry 1001 and releases 0.
  EXPECT_EQ(calls, (std::vector<std::string>{"Turn -1000", "upPress 1001", "rightPress 1001", "+Shoot1 1001"}));
  calls.clear();
  // From up-right to right: only the up direction is released. Right stays held and x is
  // unchanged, so neither fires again.
  position.pov = 9000;
  position.buttons = 0;
  plat::SetVirtualJoystickState(id, position);
  driver->Poll(stick, &out, false);
  EXPECT_EQ(calls, (std::vector<std::string>{"upRelease 0", "-Shoot1 0"}));
}

TEST_F(DriverTest, HatAngles) {
  // Up is 1, right 2, down 4 and left 8, and diagonals are sums. The hat is centred when the low
  // 16 bits are 0xFFFF, whatever lies above them. A full turn of 36000 does not wrap to up but
  // stays with up-left, 9.
  const struct {
    uint32_t angle;
    int flags;
  } rows[] = {{0xFFFF, 0}, {0x1FFFF, 0}, {0, 1},     {4500, 3},  {9000, 2}, {13500, 6},
              {18000, 4},  {22500, 12},  {27000, 8}, {31500, 9}, {36000, 9}};
  for (const auto& row : rows) EXPECT_EQ(HatFlagsFromAngle(row.angle), row.flags) << row.angle;
}

TEST_F(DriverTest, DeviceObjectAcquiresReacquiresAndFallsBackToPositionReports) {
  JoystickDevice* wheel = Plug({"Wheel", plat::JoystickApi::kDevice, 0, {0, 1, 2, 3, 4, 5}, 10, 1});
  ASSERT_NE(wheel, nullptr);
  ASSERT_NE(wheel->directInput, nullptr);
  plat::DirectJoyState state;
  state.x = 700;
  state.buttons[3] = 0x80;
  state.pov[0] = 18000;
  plat::SetVirtualJoystickState(id, state);
  JoystickState out;
  // Not acquired: acquired and polled again, then read.
  ASSERT_EQ(driver->Poll(wheel, &out, false), 1);
  EXPECT_EQ(out.axes[0], 700);
  EXPECT_EQ(out.buttons[3], 0x80);
  EXPECT_EQ(out.hats[0], 4);
  EXPECT_EQ(plat::VirtualJoystickCallCount(id, plat::JoystickCall::kDeviceAcquire), 1);
  EXPECT_EQ(plat::VirtualJoystickCallCount(id, plat::JoystickCall::kDevicePoll), 2);

  // Lost input costs one poll but keeps the device object, so the next poll succeeds through it.
  plat::FailVirtualJoystickCall(id, plat::JoystickCall::kDeviceState, plat::kDeviceInputLost);
  EXPECT_EQ(driver->Poll(wheel, &out, false), 0);
  EXPECT_NE(wheel->directInput, nullptr);
  EXPECT_EQ(driver->Poll(wheel, &out, false), 1);

  // Any such other failure drops the object for good, and later polls go through the position
  // report. There 700 falls between two 16-bit steps: 55705 scales to 22937 * 1000 / 32768 =
  // 699.98, cut to 699.
  plat::FailVirtualJoystickCall(id, plat::JoystickCall::kDeviceState, 0x80004005);
  EXPECT_EQ(driver->Poll(wheel, &out, false), 0);
  EXPECT_EQ(wheel->directInput, nullptr);
  ASSERT_EQ(driver->Poll(wheel, &out, false), 1);
  EXPECT_EQ(out.axes[0], 699);  // the same stick through the position report
  EXPECT_EQ(ReadFile("dinput.log"), "");
}

TEST_F(DriverTest, ErrorsAreAppendedToTheLogWithTheirText) {
  JoystickDevice* wheel = Plug({"Wheel", plat::JoystickApi::kDevice, 0, {0}, 2, 0});
  // DirectInput gives several error names this same code, so the log's choice of name is checked
  // both ways: READONLY is there and OTHERAPPHASPRIO is not.
  plat::FailVirtualJoystickCall(id, plat::JoystickCall::kDevicePoll, 0x80070005);
  driver->Poll(wheel, nullptr, false);
  LogJoystickError(0x12345, 1689);
  // Read before the next driver is made, since its construction removes the file. The searches
  // start at the closing bracket, leaving the bracketed text before it unchecked.
  const std::string log = ReadFile("dinput.log");
  EXPECT_NE(log.find("] gdinput(1681) :  or Error (DIERR_READONLY): The specified property cannot be changed.\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("OTHERAPPHASPRIO"), std::string::npos);
  EXPECT_NE(log.find("] gdinput(1689) :  Error (Unknown): Unknown error. Error code 0x12345.\n"), std::string::npos);
  EXPECT_EQ(log[0], '[');
  // A new driver starts a new log.
  driver = std::make_unique<GDInput>();
  EXPECT_FALSE(std::ifstream("dinput.log").good());
  // Also one the resolver finds in another case (the errors were appended
  // to it there).
  std::ofstream("DInput.Log") << "an earlier run's errors\n";
  driver = std::make_unique<GDInput>();
  EXPECT_FALSE(std::ifstream("DInput.Log").good());
}

TEST_F(DriverTest, SettingsFormAndButtonKeys) {
  JoystickDevice* stick = Plug({"Stick", plat::JoystickApi::kPosition, 0, {0, 1}, 12, 0});
  stick->axes[1]->invert = 1;
  const JoystickSettingsForm* form = driver->GetSettingsForm();
  // One entry for the device itself and one for each of its two axes, so entry 1 is axes[0] and
  // entry 2 is axes[1].
  ASSERT_EQ(form->count, 3);
  EXPECT_STREQ(form->entries[0].name, "Stick");
  EXPECT_STREQ(form->entries[0].choices[1], "Enabled");
  EXPECT_STREQ(form->entries[2].name, "Y");
  EXPECT_EQ(form->entries[2].value, 1);
  // The driver's form is read-only here; edits are made in a copy and reach the axes only through
  // SetSettingsForm.
  JoystickSettingsForm edited = *form;
  edited.entries[2].value = 0;
  edited.entries[1].value = 1;
  driver->SetSettingsForm(edited);
  EXPECT_EQ(stick->axes[0]->invert, 1);
  EXPECT_EQ(stick->axes[1]->invert, 0);

  EXPECT_EQ(driver->GetButtonKey(stick, 0), 0xF60);
  EXPECT_EQ(driver->GetButtonKey(stick, 6), 0x1B);
  // The key table depends on the record's kind: the key 0x1B moves from button 6 to button 8.
  // Index 32 has no key and gives 0.
  stick->kind = 1;
  EXPECT_EQ(driver->GetButtonKey(stick, 0), 0xF63);
  EXPECT_EQ(driver->GetButtonKey(stick, 8), 0x1B);
  EXPECT_EQ(driver->GetButtonKey(stick, 32), 0);
  // A disabled device gives no key even for a button that had one, and cannot be polled.
  stick->enabled = 0;
  EXPECT_EQ(driver->GetButtonKey(stick, 0), 0);
  EXPECT_EQ(driver->Poll(stick, nullptr, false), 0);
}

}  // namespace
