#include "client/input/inputdispatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <lua.hpp>
#include <span>
#include <string>
#include <vector>

#include "client/base/sessioncvars.h"
#include "client/input/ginput.h"
#include "client/input/inputmanager.h"
#include "gk/event.h"
#include "gk/gameclock.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/gkwnd.h"
#include "gk/widgets/gmouse.h"
#include "gk/widgets/virtualscreen.h"
#include "gk/widgets/windowdisposal.h"
#include "iup/iup.h"
#include "iup/kodrag.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "lua/base/luapcall.h"
#include "platform/clock.h"
#include "tests/client/clienttest.h"
#include "tests/client/sessiontest.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

// A dialog that takes keys and buttons when asked to.
class Dialog : public CmdTarget {
 public:
  int HandleKey(int32_t, int32_t, int32_t) override {
    ++keys;
    return takes;
  }
  int HandleMouseButton(int32_t, float, float, int32_t) override { return takes; }
  int takes = 1;
  int keys = 0;
};

// Counts the targets it watches that are still allocated.
class AliveCount : public CmdDestroyListener {
 public:
  void OnTargetDestroyed(CmdTarget*) override { --alive; }
  int alive = 0;
};

// A window whose handlers dispose of it and then still use their members,
// as a widget does whose callback destroyed its dialog.
class SelfDisposing : public GKWnd {
 public:
  explicit SelfDisposing(AliveCount* count) : GKWnd(nullptr, nullptr, WNDKIND_WINDOW, 0) {
    ++count->alive;
    destroyListener = count;
  }
  int HandleMouseButton(int32_t, float, float, int32_t) override {
    DisposeWindow(this);
    return ++calls;
  }
  int HandleKey(int32_t, int32_t, int32_t) override {
    DisposeWindow(this);
    return ++calls;
  }
  int calls = 0;
};

class InputDispatchTest : public clienttest::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    plat::FreezeClock(50000);
    m_clock = std::make_unique<GameClock>();
    m_clock->Reset(10000);
    g_game_clock = m_clock.get();
    ResetInputDispatch();
    // Positions below are the virtual screen's own: no pointer factors of an
    // earlier session's frame targets in between.
    g_ui_size_index = 0;
    g_ui_scale_factors[0] = g_ui_scale_factors[1] = UIScaleFactors{};
    testing::internal::CaptureStdout();
    m_input = std::make_unique<InputManager>();
    m_input->Init();
    testing::internal::GetCapturedStdout();
    L = luaL_newstate();
    luaL_openlibs(L);
    LuaState = L;
    ASSERT_EQ(
        luaL_dostring(
            L,
            "log = {} idle = 0\n"
            "function OnKey(k, p, m) log[#log + 1] = 'key ' .. k .. ' ' .. tostring(p) end\n"
            "function OnMouseButton(f, x, y, m) log[#log + 1] = string.format('button %x %d %d %x', f, x, y, m) end\n"
            "function OnMouseMove(x, y, f) log[#log + 1] = string.format('move %d %d', x, y) end\n"
            "function AFKCheckNotIdle() idle = idle + 1 end\n"),
        0);
  }
  void TearDown() override {
    FocusTarget = nullptr;
    CaptureTarget = nullptr;
    LuaState = nullptr;
    lua_close(L);
    m_input.reset();
    g_game_clock = nullptr;
    plat::ThawClock();
    CommandTest::TearDown();
  }
  void Bind(uint32_t code, const char* name, bool withRelease) {
    auto* record = new BindRecord();
    record->press = FindCommand(name);
    record->release = withRelease ? record->press : nullptr;
    record->code = code;
    m_input->m_binds.push_back(record);
  }
  std::string Log() {
    luaL_dostring(L, "return table.concat(log, ', ')");
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    luaL_dostring(L, "log = {}");
    return text;
  }
  int Idle() {
    lua_getglobal(L, "idle");
    int n = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return n;
  }
  void Key(int32_t key, int32_t pressed) { SessionKeyCallback(key, pressed, 0, nullptr); }
  void Button(int32_t flags, float x, float y) { SessionMouseCallback(flags, x, y, 0, 0, 0, nullptr); }

  std::unique_ptr<GameClock> m_clock;
  std::unique_ptr<InputManager> m_input;
  lua_State* L = nullptr;
};

TEST_F(InputDispatchTest, AWindowDisposedOfByItsOwnHandlerGoesOnceTheEventIsDone) {
  AliveCount count;
  (new SelfDisposing(&count))->SetCapture();
  Button(0x09, 10, 10);
  EXPECT_EQ(count.alive, 0);
  EXPECT_EQ(CaptureTarget, nullptr);
  (new SelfDisposing(&count))->SetFocus();
  Key('a', 1);
  EXPECT_EQ(count.alive, 0);
  EXPECT_EQ(FocusTarget, nullptr);
  EXPECT_EQ(Log(), "");
}

TEST_F(InputDispatchTest, KeysGoToFocusThenScriptsAndReleasesEndHeldActions) {
  Bind(0x10000020, "+Turbo", true);
  m_input->SetFocus();
  Key(0x20, 1);
  EXPECT_EQ(GetInputValue(9), kPressValue);
  EXPECT_EQ(Idle(), 1);
  EXPECT_EQ(Log(), "");

  Dialog dialog;
  dialog.SetFocus();
  Key(0x20, 0);  // the dialog takes it, the held action still ends
  EXPECT_EQ(GetInputValue(9), 0);
  EXPECT_EQ(Idle(), 2);
  dialog.takes = 0;
  Key('q', 1);
  EXPECT_EQ(Log(), "key 113 true");
  EXPECT_EQ(Idle(), 3);
}

TEST_F(InputDispatchTest, ChordsFireTheirBindingAndStopTheKeys) {
  Bind(0x1000EE00, "CameraToggle", false);
  Key(0x1f63, 1);  // X
  EXPECT_EQ(Log(), "key 8035 true");
  Key(0x1f64, 1);  // Y completes the bound chord
  EXPECT_EQ(GetInputValue(14), kPressValue);
  EXPECT_EQ(Log(), "");
  Key(0x1f64, 0);  // the chord's release has no command: the key goes on
  EXPECT_EQ(Log(), "key 8036 false");
  // A chord without a binding lets the key through.
  Key(0x1f60, 1);
  Key(0x1f61, 1);
  EXPECT_EQ(Log(), "key 8032 true, key 8033 true");
}

TEST_F(InputDispatchTest, DoubleClicksAndLateReleases) {
  Button(9, 100, 100);
  plat::StepClock(400);
  Button(9, 102, 98);
  plat::StepClock(300);
  Button(9, 102, 98);
  EXPECT_EQ(Log(), "button 9 100 100 0, button 800009 102 98 0, button 9 102 98 0");
  plat::StepClock(1001);
  Button(8, 102, 98);
  plat::StepClock(10);
  Button(8, 102, 98);
  EXPECT_EQ(Log(), "button 8 102 98 1000000, button 8 102 98 0");
  EXPECT_EQ(Idle(), 5);
  // A press far from the last one is a first press.
  Button(9, 0, 0);
  plat::StepClock(100);
  Button(9, 10, 0);
  EXPECT_EQ(Log(), "button 9 0 0 0, button 9 10 0 0");
}

// A pointer moves onto its target before it presses there, so a double
// click is judged against where the last button event was, not against
// the pointer: two quick presses in different places are two clicks.
TEST_F(InputDispatchTest, ADoubleClickIsTwoQuickPressesWhereTheLastButtonEventWas) {
  struct Case {
    const char* name;
    float x1, y1;       // the first click, pressed and released
    float moveX, moveY; // where the pointer goes between the clicks
    float x2, y2;       // the second press
    int32_t gapMs;      // from the first press to the second
    bool doubleClick;
  };
  const Case cases[] = {
      {"far apart, quickly", 0, 0, 60, 0, 100, 0, 100, false},
      {"next row, quickly", 50, 40, 50, 52, 50, 64, 300, false},
      {"beside, just outside 3 units", 50, 40, 54, 40, 54, 40, 200, false},
      {"moved away and back", 0, 0, 200, 150, 1, 1, 100, true},
      {"the same spot", 10, 10, 10, 10, 10, 10, 450, true},
      {"the same spot, too late", 10, 10, 10, 10, 10, 10, 500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetInputDispatch();
    Log();
    SessionMotionCallback(c.x1, c.y1, 0, 0, 0, nullptr);
    Button(9, c.x1, c.y1);
    plat::StepClock(50);
    Button(8, c.x1, c.y1);
    SessionMotionCallback(c.moveX, c.moveY, 0, 0, 0, nullptr);
    SessionMotionCallback(c.x2, c.y2, 0, 0, 0, nullptr);
    plat::StepClock(c.gapMs - 50);
    Button(9, c.x2, c.y2);
    luaL_dostring(L, "return log[#log]");
    const std::string last = lua_tostring(L, -1);
    lua_pop(L, 1);
    EXPECT_EQ(last.rfind(c.doubleClick ? "button 800009" : "button 9 ", 0), 0u) << last;
    plat::StepClock(1000);
  }
}

// Across the clock's signed wrap a second press soon after the first is a
// double click, and a release long after its press is a late one.
TEST_F(InputDispatchTest, DoubleClicksAndLateReleasesAcrossTheClocksWrap) {
  m_clock->Reset(INT32_MAX - 200);
  Button(9, 100, 100);
  plat::StepClock(400);
  Button(9, 102, 98);
  plat::StepClock(1001);
  Button(8, 102, 98);
  m_clock->Reset(INT32_MAX - 500);
  Button(9, 0, 0);
  plat::StepClock(1001);
  Button(8, 0, 0);
  EXPECT_EQ(Log(),
            "button 9 100 100 0, button 800009 102 98 0, button 8 102 98 1000000, button 9 0 0 0, "
            "button 8 0 0 1000000");
}

TEST_F(InputDispatchTest, ButtonsAndMotionReachTheInputManagerWhenItHoldsTheCapture) {
  Bind(0x20000008, "+Shoot2", true);
  m_input->SetFocus();
  Button(9, 5, 5);
  EXPECT_EQ(GetInputValue(12), kPressValue);
  Button(8, 5, 5);
  EXPECT_EQ(GetInputValue(12), 0);
  SessionMotionCallback(108, 54, 0, 0, 0, nullptr);
  EXPECT_FLOAT_EQ(m_input->m_mouseX, 0.1f);
  EXPECT_FLOAT_EQ(m_input->m_mouseY, 0.05f);
  EXPECT_EQ(Log(), "");
  // Without a capture the scripts get the move.
  CaptureTarget = nullptr;
  SessionMotionCallback(30, 40, 0, 0, 0, nullptr);
  EXPECT_EQ(Log(), "move 30 40");
}

TEST_F(InputDispatchTest, HeldDPadRepeatsForTheDialogsAndEndsWithTheSession) {
  auto events = std::make_unique<EventManager>();
  Dialog dialog;
  dialog.takes = 0;
  dialog.SetFocus();
  Key(0x1f13, 1);
  EXPECT_EQ(Log(), "key 7955 true");
  const struct {
    uint32_t step;
    const char* expected;
  } steps[] = {{249, ""}, {1, "key 7955 true"}, {99, ""}, {1, "key 7955 true"}, {100, "key 7955 true"}};
  for (const auto& s : steps) {
    plat::StepClock(s.step);
    events->ProcessEvents();
    EXPECT_EQ(Log(), s.expected) << s.step;
  }
  Key(0x1f13, 0);
  plat::StepClock(500);
  events->ProcessEvents();
  EXPECT_EQ(Log(), "key 7955 false");
  // Held when the session ends: the timer goes before the reactor.
  Key(0x1f14, 1);
  EXPECT_EQ(events->TimerCount(), 1u);
  ResetInputDispatch();
  EXPECT_EQ(events->TimerCount(), 0u);
  events.reset();
}

// One gamepad as device 0: the polls answer the state the test sets.
class FakePad : public GDInput {
 public:
  FakePad() {
    device.name = "Test Pad";
    device.enabled = 1;
    device.connected = 1;
    device.kind = kXInputKind;
    device.axisCount = 4;
    device.buttonCount = 14;
    for (int i = 0; i < 4; ++i) {
      axes[i].id = i + 1;  // ids 1-4: the right stick is 3 and 4
      device.axes[i] = &axes[i];
    }
  }
  int GetCount() override { return 1; }
  JoystickDevice* GetDevice(int index) override { return index == 0 ? &device : nullptr; }
  int Poll(JoystickDevice* polled, JoystickState* out, bool quiet) override {
    ++polls;
    if (quiet) ++quietPolls;
    if (out) *out = state;
    return polled == &device;
  }
  void Stick(int x, int y) {
    state.axes[2] = x;
    state.axes[5] = y;
  }

  JoystickDevice device;
  JoystickAxis axes[4];
  JoystickState state;
  int polls = 0, quietPolls = 0;
};

const char* const kCursorNames[] = {"cursor", nullptr};
const float kCursorHotSpots[] = {0, 0};

class GamepadDispatchTest : public InputDispatchTest {
 protected:
  void SetUp() override {
    InputDispatchTest::SetUp();
    m_saved = g_joystick_driver;
    g_joystick_driver = &pad;
    g_mouse_cursor = &cursor;
    dialog.takes = 0;
    dialog.SetFocus();
  }
  void TearDown() override {
    ResetInputDispatch();
    g_mouse_cursor = nullptr;
    g_joystick_driver = m_saved;
    g_cvars.useGamepadInUI = 1;
    InputDispatchTest::TearDown();
  }

  FakePad pad;
  GMouse cursor{kCursorNames, kCursorHotSpots};
  Dialog dialog;
  GInput* m_saved = nullptr;
};

TEST_F(GamepadDispatchTest, TheRightStickShowsAndSteersThePointerWithinTheScreen) {
  pad.Stick(100, -100);  // not beyond 100
  UpdateLookInput(0.016f);
  EXPECT_FALSE(VirtualPointerActive());
  pad.Stick(101, 0);
  UpdateLookInput(0.016f);
  EXPECT_TRUE(VirtualPointerActive());
  EXPECT_EQ(Log(), "move 960 540");
  EXPECT_EQ(pad.quietPolls, pad.polls);  // no binding of the pad ran
  // Each axis is negated unless inverted: offset -= axis * dt / 2.5 * (3 * 2 / 6).
  const struct {
    int x, y;
    float seconds, sensitivity;
    bool invertY;
    const char* expected;
  } steps[] = {
      {1000, -500, 0.5f, 3.0f, false, "move 1160 440"},
      {1000, -500, 0.5f, 3.0f, true, "move 1360 540"},
      {-250, 0, 1.0f, 6.0f, false, "move 1160 540"},
      {1000, 1000, 100.0f, 3.0f, false, "move 1920 1080"},  // clamped to half the UI size
      {-1000, -1000, 100.0f, 3.0f, false, "move 0 0"},
  };
  for (const auto& s : steps) {
    pad.Stick(s.x, s.y);
    pad.axes[3].invert = s.invertY;
    m_input->m_mouseSensitivity = s.sensitivity;
    UpdateLookInput(s.seconds);
    EXPECT_EQ(Log(), s.expected) << s.x << " " << s.y;
  }
  EXPECT_TRUE(cursor.IsVisible());  // the software cursor went along
  EXPECT_EQ(cursor.CursorX() + cursor.CursorY(), 0.0f);
  // The input manager taking the focus hides it and forgets its centre.
  m_input->SetFocus();
  UpdateLookInput(0.016f);
  EXPECT_FALSE(VirtualPointerActive());
  EXPECT_FALSE(cursor.IsVisible());
  UpdateLookInput(0.016f);  // no pointer while the game has the input
  EXPECT_FALSE(VirtualPointerActive());
  dialog.SetFocus();
  g_cvars.useGamepadInUI = 0;
  UpdateLookInput(0.016f);
  EXPECT_FALSE(VirtualPointerActive());
}

// With the graphics driver across three monitors the dialogs stand on the
// middle one, a third of the interface's width: the pointer starts at its
// centre and stays on it.
TEST_F(GamepadDispatchTest, InSurroundModeThePointerKeepsToTheMiddleMonitorsDialogs) {
  kestest::RecordingGKGL driver;
  Supervisor supervisor;
  supervisor.SetGraphicsDriver(&driver);
  g_supervisor = &supervisor;
  driver.Answer("GetOption(7)", int64_t{1});
  pad.Stick(101, 0);
  UpdateLookInput(0.016f);
  pad.Stick(1000, 1000);
  UpdateLookInput(100.0f);
  pad.Stick(-1000, -1000);
  UpdateLookInput(100.0f);
  g_supervisor = nullptr;
  EXPECT_EQ(Log(), "move 320 540, move 640 1080, move 0 0");
}

TEST_F(GamepadDispatchTest, AStickWithoutARightStickShowsNoPointer) {
  pad.device.kind = 0;
  pad.device.axisCount = 3;
  pad.device.buttonCount = 4;
  pad.Stick(1000, 1000);
  UpdateLookInput(0.016f);
  EXPECT_FALSE(VirtualPointerActive());
  pad.device.buttonCount = 5;
  UpdateLookInput(0.016f);
  EXPECT_TRUE(VirtualPointerActive());
}

TEST_F(GamepadDispatchTest, ButtonAClicksAtThePointerAndOtherKeysHideIt) {
  pad.Stick(0, 500);
  UpdateLookInput(0.016f);
  pad.Stick(0, 0);
  UpdateLookInput(0.016f);
  EXPECT_EQ(Log(), "move 960 540, move 960 540");
  Key(0x1f60, 1);
  EXPECT_TRUE(VirtualPointerActive());
  UpdateLookInput(0.016f);  // a drag: the motion carries the left button
  Key(0x1f60, 0);
  EXPECT_EQ(Log(), "button 9 960 540 0, move 960 540, button 8 960 540 0");
  EXPECT_FALSE(VirtualPointerActive());
  EXPECT_FALSE(cursor.IsVisible());
  EXPECT_EQ(dialog.keys, 0);

  // The key that hides it goes on only for L1, R1 and a pressed Escape.
  const struct {
    int32_t key;
    const char* log;
    int dialogKeys;
  } keys[] = {{0x1f61, "", 0}, {0x1f66, "key 8038 true", 1}, {0x1f67, "key 8039 true", 1}, {27, "key 27 true", 1}};
  for (const auto& k : keys) {
    pad.Stick(0, 500);
    UpdateLookInput(0.016f);
    ASSERT_TRUE(VirtualPointerActive());
    Log();
    dialog.keys = 0;
    Key(k.key, 1);
    EXPECT_FALSE(VirtualPointerActive()) << k.key;
    EXPECT_EQ(Log(), k.log) << k.key;
    EXPECT_EQ(dialog.keys, k.dialogKeys) << k.key;
  }
  // A real pointer event hides it too; the pointer's own do not.
  for (int motion = 0; motion < 2; ++motion) {
    UpdateLookInput(0.016f);
    ASSERT_TRUE(VirtualPointerActive());
    if (motion) {
      SessionMotionCallback(5, 5, 0, 0, 0, nullptr);
    } else {
      Button(0x20, 5, 5);
    }
    EXPECT_FALSE(VirtualPointerActive());
  }
}

TEST_F(GamepadDispatchTest, LeavingInputModeReadsThePadQuietly) {
  m_input->SetFocus();
  pad.state.buttons[0] = 1;
  const int polls = pad.polls;
  dialog.SetFocus();
  EXPECT_EQ(pad.polls - polls, 1);
  EXPECT_EQ(pad.quietPolls, 1);
  EXPECT_EQ(m_input->m_joyState.buttons[0], 1);
}

TEST_F(InputDispatchTest, SurroundModeTakesAThirdOfTheWidthOffX) {
  kestest::RecordingGKGL driver;
  Supervisor supervisor;
  supervisor.SetGraphicsDriver(&driver);
  g_supervisor = &supervisor;
  for (int surround : {0, 1}) {
    driver.ClearAnswers();
    driver.Answer("GetOption(7)", int64_t{surround});
    Button(9, 1000, 10);
    plat::StepClock(600);
    SessionMotionCallback(700, 20, 0, 0, 0, nullptr);
  }
  g_supervisor = nullptr;
  EXPECT_EQ(Log(), "button 9 1000 10 0, move 700 20, button 9 360 10 0, move 60 20");
}

TEST_F(InputDispatchTest, TheSoftwareCursorFollowsShownAndComesBackForTheDialogs) {
  GMouse cursor(kCursorNames, kCursorHotSpots);
  g_mouse_cursor = &cursor;
  SessionMotionCallback(10, 20, 0, 0, 0, nullptr);
  EXPECT_EQ(cursor.CursorX(), 10);
  EXPECT_EQ(cursor.CursorY(), 20);
  SessionMotionCallback(30, 40, 0, 0, kKeepCursorFlag, nullptr);
  EXPECT_EQ(cursor.CursorX(), 10);
  cursor.SetVisible(false);
  m_input->SetFocus();  // the game holds the capture: the cursor stays hidden
  SessionMotionCallback(50, 60, 0, 0, 0, nullptr);
  Button(9, 50, 60);
  EXPECT_FALSE(cursor.IsVisible());
  EXPECT_EQ(cursor.CursorX(), 10);
  CaptureTarget = nullptr;
  Button(8, 70, 80);
  EXPECT_TRUE(cursor.IsVisible());
  g_mouse_cursor = nullptr;
}

// What the drag's source element heard: its continue query with the key
// state, and its feedback requests.
std::vector<std::string> g_dragHeard;

int DragQuery(Ihandle*, std::span<const Ivalue> args) {
  char line[32];
  std::snprintf(line, sizeof line, "query %#x", static_cast<unsigned>(args[1].i));
  g_dragHeard.push_back(line);
  return 1;
}

int DragFeedback(Ihandle*, std::span<const Ivalue>) {
  g_dragHeard.push_back("feedback");
  return 1;
}

TEST_F(InputDispatchTest, ADragInProgressGetsButtonsModifierChangesAndMotion) {
  const bool ownMaps = s_wndlookup == nullptr;
  if (ownMaps) koCreateMaps();
  IupOpen();
  Ihandle* source = IupCreatev("user", nullptr);
  GKWnd widget(nullptr, nullptr, WNDKIND_WINDOW, 0);
  s_wndlookup->emplace(koWidgetKey(&widget), source);
  IupSetAttribute(source, "QUERYCONTINUEDRAG_CB", "dragquery");
  IupSetAttribute(source, "GIVEFEEDBACK_CB", "dragfeedback");
  IupSetFunction("dragquery", DragQuery);
  IupSetFunction("dragfeedback", DragFeedback);
  koStartDrag(nullptr, LUA_NOREF, koWidgetKey(&widget), 1);
  g_dragHeard.clear();
  Button(9, 10, 20);
  SessionKeyCallback('a', 1, 4, nullptr);           // the modifiers changed
  SessionKeyCallback('b', 1, 4, nullptr);           // they did not
  SessionMotionCallback(15, 25, 0, 0, 0, nullptr);  // goes nowhere else
  koCancelDragDrop();
  EXPECT_FALSE(koDragInProgress());
  EXPECT_EQ(g_dragHeard, (std::vector<std::string>{"query 0x9", "feedback", "query 0xd", "feedback", "feedback"}));
  EXPECT_EQ(Log(), "button 9 10 20 0, key 97 true, key 98 true");
  s_wndlookup->erase(koWidgetKey(&widget));
  IupDestroy(source);
  IupClose();
  if (ownMaps) koDestroyMaps();
}

}  // namespace
