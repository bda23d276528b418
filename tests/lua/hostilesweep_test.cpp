// The sweep over the Lua layer's own state, as InitLua makes it: the
// libraries and classes of the Lua layer and its functions of the shared
// tables (the client's are swept with the program's state).
#include "tests/lua/hostilesweep.h"

#include <gtest/gtest.h>

#include <memory>

#include "gk/event.h"
#include "tests/lua/luatest.h"
#include "tests/lua/scriptreactor.h"

namespace {

class LuaLayerState : public luatest::SweepState {
 public:
  ~LuaLayerState() override { m_state.Shutdown(); }
  lua_State* L() override { return m_state.get(); }
  void Pump() override {
    m_clock.Advance(16);
    m_reactor.ProcessEvents();
  }

 private:
  luatest::SteppedGameClock m_clock;
  EventManager m_reactor;
  luatest::ScriptState m_state;
};

TEST(HostileSweep, EveryRegisteredFunctionSurvivesHostileArguments) {
  luatest::SweepEveryRegisteredFunction([] { return std::make_unique<LuaLayerState>(); }, 30);
}

}  // namespace
