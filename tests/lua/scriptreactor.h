#pragma once
// A frozen game clock for the Lua tests, stepped by hand, and a fixture of a
// script state with the event reactor and that clock.
#include <gtest/gtest.h>

#include <string>

#include "gk/event.h"
#include "gk/gameclock.h"
#include "tests/lua/luatest.h"
#include "tests/support/tempdir.h"

namespace luatest {

class SteppedGameClock {
 public:
  explicit SteppedGameClock(int32_t start = 100000) {
    g_fixed_timestep = -1;
    g_fixed_time = start;
    m_clock.Reset(start);
    g_game_clock = &m_clock;
  }
  ~SteppedGameClock() {
    g_game_clock = nullptr;
    g_fixed_timestep = 0;
    g_fixed_time = 0;
  }
  SteppedGameClock(const SteppedGameClock&) = delete;
  SteppedGameClock& operator=(const SteppedGameClock&) = delete;
  void Advance(int32_t ms) { g_fixed_time += ms; }

 private:
  GameClock m_clock;
};

// The reactor writes its socket log into a folder of the test's own.
class ReactorScriptTest : public testing::Test {
 protected:
  void Run(const char* code) { ASSERT_EQ(RunChunk(L, code), "") << code; }

  kestest::TempDir m_dir;
  kestest::ScopedChdir m_chdir{m_dir.path()};
  SteppedGameClock m_clock;
  EventManager m_reactor;
  ScriptState m_state;
  lua_State* L = m_state.get();
};

}  // namespace luatest
