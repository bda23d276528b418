#pragma once
// A frozen game clock for the Lua tests, stepped by hand, and a capture of
// the game log's lines.
#include <string>

#include "gk/gameclock.h"
#include "gk/gamelog.h"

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

class CapturedLog : public GameLog {
 public:
  CapturedLog() : m_previous(g_game_log) { g_game_log = this; }
  ~CapturedLog() override { g_game_log = m_previous; }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  void Write(const char* text) override { lines += text; }
  std::string lines;

 private:
  GameLog* m_previous;
};

}  // namespace luatest
