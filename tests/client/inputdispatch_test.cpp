#include "client/inputdispatch.h"

#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>

#include "client/inputmanager.h"
#include "client/sessioncvars.h"
#include "gk/event.h"
#include "gk/gameclock.h"
#include "lua/luapcall.h"
#include "platform/clock.h"
#include "tests/client/clienttest.h"

namespace {

// A dialog that takes keys and buttons when asked to.
class Dialog : public CmdTarget {
 public:
  int HandleKey(int32_t, int32_t, int32_t) override { return takes; }
  int HandleMouseButton(int32_t, float, float, int32_t) override { return takes; }
  int takes = 1;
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

}  // namespace
