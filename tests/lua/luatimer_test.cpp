/*
 * Drives script Timer objects with a clock that the tests advance themselves, so each firing can
 * be checked to the millisecond. Step first moves the clock and then lets the reactor process what
 * is due. Scripts record the firings in globals, which the tests read back through Eval. The last
 * test does without the fixture, to have timers with no reactor and timers that outlive one.
 */
#include <gtest/gtest.h>

#include <memory>

#include "gk/event.h"
#include "tests/lua/luatest.h"
#include "tests/lua/scriptreactor.h"
#include "tests/support/tempdir.h"

namespace {

using luatest::RunChunk;
using luatest::ScriptState;

class TimerTest : public luatest::ReactorScriptTest {
 protected:
  void Step(int32_t ms) {
    m_clock.Advance(ms);
    m_reactor.ProcessEvents();
  }
};

TEST_F(TimerTest, FiresOnceAfterTheLatestDelayAndKeepsItsCallback) {
  Run("n = 0 t = Timer() t:SetTimeout(100, function() n = n + 1 end)");
  Step(50);
  Run("t:SetTimeout(200)");
  struct Check {
    int32_t advanceMs;
    const char* count;
    const char* active;
  };
  // The second SetTimeout comes at 50 ms with 200, so the timer is due at 250: at 249 it still
  // waits, at 250 it fires, and 500 later it has not repeated.
  const Check checks[] = {{199, "0", "true"}, {1, "1", "false"}, {500, "1", "false"}};
  for (const Check& c : checks) {
    Step(c.advanceMs);
    EXPECT_EQ(luatest::Eval(L, "n"), c.count);
    EXPECT_EQ(luatest::Eval(L, "t:IsActive()"), c.active);
  }
  Run("t:SetTimeout(50)");
  Step(50);
  EXPECT_EQ(luatest::Eval(L, "n"), "2");
  // A delay of 0 or less replaces the callback without scheduling.
  Run("t:SetTimeout(0, function() n = 100 end) t:SetTimeout(-5) t:SetTimeout('x')");
  EXPECT_EQ(luatest::Eval(L, "t:IsActive()"), "false");
  Step(1000);
  EXPECT_EQ(luatest::Eval(L, "n"), "2");
  Run("t:SetTimeout(10)");
  Step(10);
  EXPECT_EQ(luatest::Eval(L, "n"), "100");
  // A callback that is not a function is skipped.
  Run("t:SetTimeout(10, 42)");
  Step(10);
  EXPECT_EQ(luatest::Eval(L, "n"), "100");
}

TEST_F(TimerTest, KillAndKillAllTimersCancel) {
  Run(R"(
    hits = ''
    a = Timer() a:SetTimeout(10, function() hits = hits .. 'a' end)
    b = Timer() b:SetTimeout(20, function() hits = hits .. 'b' end)
    c = Timer() c:SetTimeout(30, function() hits = hits .. 'c' end)
    c:Kill()
  )");
  EXPECT_EQ(luatest::Eval(L, "c:IsActive()"), "false");
  Run("KillAllTimers()");
  EXPECT_EQ(luatest::Eval(L, "a:IsActive() or b:IsActive()"), "false");
  Step(100);
  EXPECT_EQ(luatest::Eval(L, "hits"), "");
  // Timers made before the call are out of the list for good.
  Run("a:SetTimeout(10, function() hits = hits .. 'A' end) d = Timer() d:SetTimeout(10, function() hits = hits .. 'd' "
      "end)");
  // a was dropped from the list by the first call, so this one does not reach it; d was made
  // afterwards and is cancelled.
  Run("KillAllTimers()");
  Step(10);
  EXPECT_EQ(luatest::Eval(L, "hits"), "A");
}

TEST_F(TimerTest, CollectedTimersNeverFire) {
  Run(R"(
    hits = 0
    do local t = Timer() t:SetTimeout(10, function() hits = hits + 1 end) end
    me = Timer()
    me:SetTimeout(10, function() hits = hits + 10 me = nil collectgarbage() end)
    collectgarbage()
  )");
  // The local t was collected before it was due and adds nothing. The callback of me drops the
  // global reference to its own timer and collects during the call; it must still finish, hence
  // 10.
  Step(10);
  EXPECT_EQ(luatest::Eval(L, "hits"), "10");
  Run("collectgarbage() KillAllTimers()");
  Step(10);
  EXPECT_EQ(m_reactor.TimerCount(), 0u);
}

TEST(Timer, OutlivesItsReactorAndWorksWithoutOne) {
  kestest::TempDir dir;
  kestest::ScopedChdir chdir(dir.path());
  luatest::SteppedGameClock clock;
  ScriptState state;
  lua_State* L = state.get();
  ASSERT_EQ(RunChunk(L, "early = Timer() early:SetTimeout(10, function() end)"), "");
  EXPECT_EQ(luatest::Eval(L, "early:IsActive()"), "false");
  {
    EventManager reactor;
    ASSERT_EQ(RunChunk(L, "t = Timer() t:SetTimeout(10, function() end)"), "");
    EXPECT_EQ(luatest::Eval(L, "t:IsActive()"), "true");
  }
  EXPECT_EQ(luatest::Eval(L, "t:IsActive()"), "false");
  ASSERT_EQ(RunChunk(L, "t:SetTimeout(10) t:Kill() t = nil collectgarbage() KillAllTimers()"), "");
}

}  // namespace
