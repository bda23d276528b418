#include "client/input/inputmanager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <lua.hpp>
#include <string>
#include <vector>

#include "client/base/sessioncvars.h"
#include "client/input/ginput.h"
#include "gk/gameclock.h"
#include "gk/gkenvelope.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "lua/base/luapcall.h"
#include "tests/client/clienttest.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

class InputManagerTest : public clienttest::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    g_cvars.doKeyRamp = 0;
    testing::internal::CaptureStdout();
    m_input = new InputManager();
    m_input->Init();
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    delete m_input;
    g_cvars.doKeyRamp = 0;
    CommandTest::TearDown();
  }
  // Binds a code the way the bind command does: '+' names release through
  // their '-' twin, else through themselves.
  void Bind(uint32_t code, const char* name) {
    auto* record = new BindRecord();
    record->press = FindCommand(name);
    if (name[0] == '+') {
      std::string minus = name;
      minus[0] = '-';
      record->release = FindCommand(minus.c_str());
      if (!record->release) record->release = record->press;
    }
    record->code = code;
    m_input->m_binds.push_back(record);
  }
  InputEvent* Named(const char* name) { return static_cast<InputEvent*>(FindCommand(name)); }

  InputManager* m_input = nullptr;
};

TEST_F(InputManagerTest, ActionTableSlotsNamesAndDisplayNames) {
  struct Row {
    int index;
    const char* name;
    const char* display;
  };
  const Row rows[] = {{0, "NONE", "NONE"},
                      {1, "+TurnLeft", "Turn Left"},
                      {9, "+Turbo", "Turbo"},
                      {11, "+Shoot1", "Fire Missile"},
                      {12, "+Shoot2", "Fire Primary Weapon"},
                      {14, "CameraToggle", "Toggle Camera"},
                      {20, "+StrafeDown", "Strafe Down"},
                      {36, "+LookX", nullptr},
                      {38, "DisplayShipPos", nullptr},
                      {47, "AccelTouch", nullptr},
                      {50, "HeadFlightRoll", nullptr}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    InputEvent* action = m_input->Action(row.index);
    ASSERT_NE(action, nullptr);
    EXPECT_STREQ(action->name, row.name);
    EXPECT_EQ(action->kind, BaseEvent::kInput);
    EXPECT_EQ(action->releaseTime, -1);
    if (row.display) {
      EXPECT_STREQ(action->displayName, row.display);
    } else {
      EXPECT_EQ(action->displayName, nullptr);
    }
    EXPECT_EQ(FindCommand(row.name), action);
  }
  int filled = 0;
  for (int i = 0; i < kActionSlots; ++i) filled += m_input->Action(i) != nullptr;
  EXPECT_EQ(filled, 34);
  for (int empty : {16, 21, 35, 39, 51}) EXPECT_EQ(GetInputValue(empty), 0);
  EXPECT_EQ(GetInputValue(-1), 0);
  EXPECT_EQ(GetInputValue(kActionSlots), 0);
  // The six commands come first, in order, before the actions.
  EXPECT_EQ(FindCommand("print")->next->name, std::string("bind"));
  EXPECT_EQ(FindCommand("MLookToggle")->next->name, std::string("-MLook"));
  EXPECT_EQ(FindCommand("NONE")->next->name, std::string("MLookToggle"));
}

TEST_F(InputManagerTest, OneShotHeldAndAnalogReads) {
  Named("CameraToggle")->Invoke(kPressValue, {});
  EXPECT_EQ(GetInputValue(14), kPressValue);
  EXPECT_EQ(GetInputValue(14), 0);
  Named("+Turbo")->Invoke(kPressValue, {});
  EXPECT_EQ(GetInputValue(9), kPressValue);
  EXPECT_EQ(GetInputValue(9), kPressValue);
  Named("+Turbo")->Invoke(0, {});
  EXPECT_EQ(GetInputValue(9), 0);
  Named("Turn")->Invoke(-400, {});
  EXPECT_EQ(GetInputValue(40), -400);
  EXPECT_EQ(GetInputValue(40), -400);
}

// A tap whose press and release both fall between two reads (two steps of
// a slow frame) is seen once, as a press; a held key reads as before. A
// consumed action (the view toggle) counts every press, however many come
// between two reads: each read takes one.
TEST_F(InputManagerTest, ATapBetweenTwoReadsIsSeenOnceAndEveryPressCounts) {
  const uint32_t space = kKeyboardCode | 32;
  const uint32_t v = kKeyboardCode | 'V';
  Bind(space, "+Shoot2");
  Bind(v, "ViewToggle");
  m_input->DispatchInputCode(space, kPressValue);
  m_input->DispatchInputCode(space, 0);
  EXPECT_EQ(GetInputValue(12), kPressValue);
  EXPECT_EQ(GetInputValue(12), 0);

  m_input->DispatchInputCode(space, kPressValue);
  EXPECT_EQ(GetInputValue(12), kPressValue);
  EXPECT_EQ(GetInputValue(12), kPressValue);
  m_input->DispatchInputCode(space, 0);
  EXPECT_EQ(GetInputValue(12), 0);

  for (int press = 0; press < 3; ++press) m_input->DispatchInputCode(v, kPressValue);
  for (int read = 0; read < 3; ++read) EXPECT_EQ(GetInputValue(15), kPressValue) << read;
  EXPECT_EQ(GetInputValue(15), 0);
  // Presses nobody reads are kept up to a bound.
  for (int press = 0; press < 100; ++press) m_input->DispatchInputCode(v, kPressValue);
  int seen = 0;
  while (GetInputValue(15) != 0 && seen < 1000) ++seen;
  EXPECT_EQ(seen, kMaxKeptPresses + 1);
}

// Taps of a held action that come before any read has seen the one before
// (several between two frames): each is a press of its own, taken by the
// first read of a later frame, one frame after another; the last may still
// be held, and a held key's repeats are no taps. The keys' events are 'P'
// (press) and 'R' (release); the reads, per frame, what each read sees.
TEST_F(InputManagerTest, TapsBeforeAReadEachCountInAFrameOfTheirOwn) {
  struct Case {
    const char* events;
    std::vector<std::vector<int>> frames;
  };
  constexpr int P = kPressValue;
  const Case cases[] = {
      {"PRPR", {{P, 0}, {P, 0}, {0, 0}}},
      {"PRPRPR", {{P, 0}, {P, 0}, {P, 0}, {0}}},
      {"PRP", {{P, 0}, {P, P}, {P}}},
      {"PPPR", {{P, 0}, {0}}},
      {"PRPPPR", {{P, 0}, {P, 0}, {0}}},
  };
  const uint32_t space = kKeyboardCode | 32;
  Bind(space, "+Shoot2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.events);
    for (const char* e = c.events; *e; ++e) m_input->DispatchInputCode(space, *e == 'P' ? kPressValue : 0);
    for (size_t frame = 0; frame < c.frames.size(); ++frame) {
      ++m_input->m_polls;
      for (size_t read = 0; read < c.frames[frame].size(); ++read)
        EXPECT_EQ(GetInputValue(12), c.frames[frame][read]) << "frame " << frame << ", read " << read;
    }
    // Whatever is held goes, and nothing is left for the next case.
    m_input->DispatchInputCode(space, 0);
    ++m_input->m_polls;
    GetInputValue(12);
    ++m_input->m_polls;
    EXPECT_EQ(GetInputValue(12), 0);
  }
}

// A tap is kept only until the first reader that could take it: a reader
// that passes it over (the ship may not fire, a cinematic runs) drops it, so
// it never comes out when reading resumes, however many frames later; taps
// that no reader passed (a stalled frame) still count, and a key still held
// stays held. Events: 'P' press, 'R' release; then frames in which a reader
// skips the action; then, per frame, what each read sees.
TEST_F(InputManagerTest, ATapAReaderPassedOverIsDroppedAndNeverComesOutLater) {
  struct Case {
    const char* action;
    const char* events;
    int skippedFrames;
    std::vector<std::vector<int>> frames;
  };
  constexpr int P = kPressValue;
  const Case cases[] = {
      {"+Shoot2", "PRPRPR", 300, {{0, 0}, {0}, {0}, {0}}},
      {"+Shoot2", "PRPRPR", 0, {{P, 0}, {P, 0}, {P, 0}, {0}}},
      {"+Shoot2", "PRPRPR", 1, {{0}, {0}, {0}}},
      {"+Shoot2", "P", 300, {{P, P}, {P}}},
      {"+Shoot2", "PRP", 300, {{P, P}, {P}}},
      {"+Shoot2", "PRPRP", 1, {{P, P}, {P}}},
      {"ViewToggle", "PPP", 300, {{0}, {0}}},
      {"ViewToggle", "PPP", 0, {{P, P, P, 0}, {0}}},
  };
  const uint32_t space = kKeyboardCode | 32;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + c.events + " then " + std::to_string(c.skippedFrames) + " skipped");
    for (BindRecord* record : m_input->m_binds) delete record;
    m_input->m_binds.clear();
    Bind(space, c.action);
    const int index = Named(c.action)->index;
    for (const char* e = c.events; *e; ++e) m_input->DispatchInputCode(space, *e == 'P' ? kPressValue : 0);
    for (int frame = 0; frame < c.skippedFrames; ++frame) {
      ++m_input->m_polls;
      SkipInputValue(index);
    }
    for (size_t frame = 0; frame < c.frames.size(); ++frame) {
      ++m_input->m_polls;
      for (size_t read = 0; read < c.frames[frame].size(); ++read)
        EXPECT_EQ(GetInputValue(index), c.frames[frame][read]) << "frame " << frame << ", read " << read;
    }
    // Whatever is held goes, and nothing is left for the next case.
    m_input->DispatchInputCode(space, 0);
    ++m_input->m_polls;
    SkipInputValue(index);
    ++m_input->m_polls;
    EXPECT_EQ(GetInputValue(index), 0);
  }
}

TEST_F(InputManagerTest, KeyRampAndPressTimes) {
  InputEvent* accel = Named("+Accelerate");
  InputTime = 1000;
  accel->Invoke(kPressValue, {});
  EXPECT_EQ(accel->pressTime, 1000);
  EXPECT_EQ(GetInputValue(7), kPressValue);
  g_cvars.doKeyRamp = 1;
  const struct {
    int held;
    int expected;
  } ramp[] = {{0, 2}, {100, 200}, {499, 998}, {500, 1000}, {5000, 1000}};
  for (const auto& step : ramp) {
    InputTime = 1000 + step.held;
    EXPECT_EQ(GetInputValue(7), step.expected) << step.held;
  }
  // Released and pressed again in the same millisecond: the ramp goes on.
  InputTime = 1300;
  accel->Invoke(0, {});
  EXPECT_EQ(accel->releaseTime, 1300);
  accel->Invoke(kPressValue, {});
  EXPECT_EQ(accel->pressTime, 1000);
  EXPECT_EQ(GetInputValue(7), 600);
  // The clock went back below the press time with the key held.
  InputTime = 10;
  EXPECT_EQ(GetInputValue(7), 2);
  // Held across the clock's signed wrap: the ramp counts the time held.
  accel->Invoke(0, {});
  InputTime = INT32_MAX - 99;
  accel->Invoke(kPressValue, {});
  InputTime = AfterMs(INT32_MAX - 99, 200);
  EXPECT_EQ(GetInputValue(7), 400);
}

TEST_F(InputManagerTest, InvokeArgumentIsClampedNumber) {
  InputEvent* shoot = Named("+Shoot1");
  const struct {
    const char* arg;
    int value;
  } cases[] = {{"2000", 1000}, {"-5000", -1000}, {"abc", 0}, {"250", 250}};
  for (const auto& c : cases) {
    std::string text = c.arg;
    CommandArgs args{text.data()};
    shoot->Invoke(kPressValue, args);
    EXPECT_EQ(shoot->value, c.value) << c.arg;
  }
}

TEST_F(InputManagerTest, DispatchRunsBoundCommandsAndNoneCountsAsUnbound) {
  const uint32_t space = 0x10000020;
  EXPECT_FALSE(m_input->DispatchInputCode(space, kPressValue));
  Bind(space, "+Turbo");
  EXPECT_TRUE(m_input->DispatchInputCode(space, kPressValue));
  EXPECT_EQ(GetInputValue(9), kPressValue);
  EXPECT_TRUE(m_input->DispatchInputCode(space, 0));
  EXPECT_EQ(GetInputValue(9), 0);

  const uint32_t f1 = 0x10000F70;
  Bind(f1, "NONE");
  EXPECT_FALSE(m_input->DispatchInputCode(f1, kPressValue));
  EXPECT_FALSE(m_input->DispatchInputCode(f1, 0));
  EXPECT_EQ(m_input->Action(0)->value, 0);

  // The key handler takes keys into the keyboard class and always handles.
  Bind(0x10000041, "CameraToggle");
  EXPECT_EQ(m_input->HandleKey(0x41, 1, 0), 1);
  EXPECT_EQ(GetInputValue(14), kPressValue);
  EXPECT_EQ(m_input->HandleKey(0x42, 1, 0), 1);
  EXPECT_EQ(m_input->HandleChar('x'), 1);

  // The sensor axes answer their slot's record, even when empty.
  BindRecord* accelY = m_input->FindBind(0x80000002);
  ASSERT_NE(accelY, nullptr);
  EXPECT_STREQ(accelY->keyName, "ACCELY");
  EXPECT_EQ(accelY->press, nullptr);
  EXPECT_FALSE(m_input->DispatchInputCode(0x80000002, 300));
  m_input->m_accelCommands[1] = FindCommand("Roll");
  EXPECT_TRUE(m_input->DispatchInputCode(0x80000002, 300));
  EXPECT_EQ(GetInputValue(42), 300);
}

TEST(KeyNameTableTest, LooksUpWithoutCase) {
  ASSERT_NE(FindKeyName("mousex"), nullptr);
  EXPECT_EQ(FindKeyName("mousex")->code, 0x20000002u);
  EXPECT_EQ(FindKeyName("touch3")->code, 0x20000408u);
  EXPECT_EQ(FindKeyName("F12")->code, 0x10000F7Bu);
  EXPECT_EQ(FindKeyName("chordl2r2")->code, 0x1000EB00u);
  EXPECT_EQ(FindKeyName("PENBUTTON1")->code, 0x80000017u);
  EXPECT_EQ(FindKeyName("nosuchkey"), nullptr);
  EXPECT_STREQ(FindKeyNameByCode(0x10001F61)->name, "JoyButtonB");
  EXPECT_EQ(FindKeyNameByCode(0x10000041), nullptr);
}

TEST(InputManagerInitTest, TouchSensitivityEnvelopeMessages) {
  const struct {
    const char* text;  // null: no file
    const char* printed;
    bool loaded;
  } cases[] = {
      {"LWEN\n2\n1\n2\n5 0 1 0 0 0\n9 2 1\n", "Loaded sensitivity envelope for touch regions.\n", true},
      {"LWEN\n2\n1\n0\n", "Failed to load sensitivity envelope for touch regions.\n", false},
      {nullptr, "", false},
  };
  for (const auto& c : cases) {
    DeleteCommandList();
    if (c.text) VfsAddMemoryFile("envelope/joystick.mot", c.text, std::strlen(c.text));
    testing::internal::CaptureStdout();
    {
      InputManager input;
      input.Init();
      EXPECT_EQ(TheInputManager, &input);
      EXPECT_EQ(TouchSensitivityEnvelope != nullptr, c.loaded);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
    EXPECT_EQ(TheInputManager, nullptr);
    EXPECT_EQ(TouchSensitivityEnvelope, nullptr);
    if (c.text) VfsRemoveFile("envelope/joystick.mot");
    DeleteCommandList();
  }
}

}  // namespace

namespace {

// A dialog of the window toolkit.
class FocusedDialog : public CmdTarget {};

class InputFocusTest : public InputManagerTest {
 protected:
  void SetUp() override {
    InputManagerTest::SetUp();
    L = luaL_newstate();
    luaL_openlibs(L);
    LuaState = L;
    lua_pushcfunction(L, LuaSetInputMode);
    lua_setglobal(L, "SetInputMode");
    m_supervisor.SetGraphicsDriver(&m_driver);
    g_supervisor = &m_supervisor;
    ASSERT_EQ(luaL_dostring(L, "lost = 0; function InputManagerOnLoseFocus() lost = lost + 1 end"), 0);
  }
  void TearDown() override {
    FocusTarget = nullptr;
    CaptureTarget = nullptr;
    LuaState = nullptr;
    lua_close(L);
    g_supervisor = nullptr;
    InputManagerTest::TearDown();
  }
  int Lost() {
    lua_getglobal(L, "lost");
    int n = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return n;
  }
  void Run(const char* line) { ASSERT_EQ(luaL_dostring(L, line), 0) << line; }

  lua_State* L = nullptr;
  kestest::RecordingGKGL m_driver;
  Supervisor m_supervisor;
};

TEST_F(InputFocusTest, InputModeTakesAndLeavesFocusAndCapture) {
  Run("SetInputMode(true)");
  EXPECT_EQ(FocusTarget, m_input);
  EXPECT_EQ(CaptureTarget, m_input);
  m_driver.ClearCalls();
  Run("SetInputMode(true)");  // already in input mode
  EXPECT_TRUE(m_driver.Calls().empty());

  Bind(0x80000001, "Turn");  // not a sensor record: the slot drives it
  m_input->m_accelCommands[0] = FindCommand("Turn");
  m_input->m_headFlight[1] = FindCommand("HeadFlightPitch");
  Named("Turn")->Invoke(500, {});
  Named("HeadFlightPitch")->Invoke(-300, {});

  Run("SetInputMode(false)");
  EXPECT_EQ(FocusTarget, nullptr);
  EXPECT_EQ(CaptureTarget, nullptr);
  EXPECT_EQ(GetInputValue(40), 0);
  EXPECT_EQ(GetInputValue(49), 0);
  EXPECT_EQ(Lost(), 1);
  EXPECT_EQ(m_driver.CallsNamed("SetMouseCapture").size(), 1u);
  Run("SetInputMode(nil)");
  EXPECT_EQ(Lost(), 1);
}

TEST_F(InputFocusTest, LeavingInputModeWithADialogFocusedChangesNothing) {
  FocusedDialog dialog;
  dialog.SetFocus();
  Run("SetInputMode(false)");
  EXPECT_EQ(FocusTarget, &dialog);
  EXPECT_EQ(Lost(), 0);
  // A dialog taking the focus from the game ends input mode once.
  Run("SetInputMode(1)");
  EXPECT_EQ(FocusTarget, m_input);
  dialog.SetFocus();
  EXPECT_EQ(CaptureTarget, nullptr);
  EXPECT_EQ(Lost(), 1);
  // Without the script function nothing is called and nothing fails.
  Run("InputManagerOnLoseFocus = nil; SetInputMode(true); SetInputMode(false)");
  EXPECT_EQ(Lost(), 1);
}

}  // namespace

namespace {

class ChangingDevices : public GDInput {
 public:
  int GetCount() override { return count; }
  bool DeviceChanged() override { return true; }
  int count = 1;
};

class RescanningInput : public InputManager {
 public:
  int RescanJoysticks() override { return found; }
  int found = 0;
};

// The mouse look smooths by the time since the last poll: a poll 16 ms
// after the last one smooths the same across the clock's signed wrap as
// anywhere else.
TEST_F(InputFocusTest, APollAcrossTheClocksWrapSmoothsTheMouseAsAnyOtherPoll) {
  g_fixed_timestep = -1;  // the clock reads exactly what it was reset to
  GameClock clock;
  g_game_clock = &clock;
  FocusTarget = m_input;
  float smoothed[2] = {};
  const int32_t lastPolls[2] = {1000, INT32_MAX - 7};
  for (int i = 0; i < 2; ++i) {
    m_input->m_smoothX = 0;
    m_input->m_mouseX = 0.25f;
    InputTime = lastPolls[i];
    clock.Reset(AfterMs(lastPolls[i], 16));
    m_input->Poll();
    smoothed[i] = m_input->m_smoothX;
    EXPECT_EQ(InputTime, clock.time);
  }
  EXPECT_GT(smoothed[0], 0.0f);
  EXPECT_EQ(smoothed[1], smoothed[0]);
  FocusTarget = nullptr;
  g_fixed_timestep = 0;
  g_game_clock = nullptr;
}

TEST_F(InputFocusTest, PollTellsTheScriptsWhenJoysticksComeAndGo) {
  Run("events = ''; function ProcessEvent(name) events = events .. name .. ' ' end");
  ChangingDevices devices;
  GInput* saved = g_joystick_driver;
  g_joystick_driver = &devices;
  RescanningInput input;
  testing::internal::CaptureStdout();
  input.Init();
  testing::internal::GetCapturedStdout();
  input.found = 2;
  input.Poll();
  input.found = -1;
  input.Poll();
  input.found = 0;
  input.Poll();
  input.found = 1;
  input.m_inputEnabled = 0;
  input.Poll();
  g_joystick_driver = saved;
  lua_getglobal(L, "events");
  // Device changes are reported also while input is disabled.
  EXPECT_STREQ(lua_tostring(L, -1), "JOYSTICK_DETECTED JOYSTICK_LOST JOYSTICK_DETECTED ");
  lua_pop(L, 1);
  TheInputManager = m_input;
}

}  // namespace
