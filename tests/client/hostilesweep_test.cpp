// The sweep over the program's script state: the Lua layer's state with the
// client's own functions registered over it, for a session (ClientEngine)
// that adopted it, beside a render core on a recording driver, as the game
// run builds them.
#include "tests/lua/hostilesweep.h"

#include <gtest/gtest.h>

#include <memory>

#include "client/clientengine.h"
#include "client/scriptfunctions.h"
#include "gk/gameclock.h"
#include "gk/supervisor/supervisor.h"
#include "lua/luapcall.h"
#include "lua/luastate.h"
#include "objectengine/objectmanager.h"
#include "objectengine/parametertableloader.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

class ProgramState : public luatest::SweepState {
 public:
  ProgramState() {
    g_fixed_timestep = -1;
    g_fixed_time = kStart;
    // The window is open in a display mode, as in a run.
    m_driver.Answer("GetMode()", int64_t{0});
    m_supervisor.SetGraphicsDriver(&m_driver);
    g_supervisor = &m_supervisor;
    g_object_manager = new ObjectManager;
    m_engine = std::make_unique<ClientEngine>();
    m_engine->m_clock.Reset(kStart);
    g_client_engine = m_engine.get();
    lua_State* L = InitLua();
    RegisterClientScriptFunctions(L);
    LuaState = L;
    m_engine->AdoptLuaState(L);
  }
  ~ProgramState() override {
    m_engine.reset();
    g_client_engine = nullptr;
    delete g_object_manager;
    g_object_manager = nullptr;
    DestroyParameterTableLoaders();
    m_supervisor.SetGraphicsDriver(nullptr);
    g_supervisor = nullptr;
    g_fixed_timestep = 0;
    g_fixed_time = 0;
  }
  lua_State* L() override { return m_engine->m_lua; }
  void Pump() override {
    g_fixed_time += 16;
    m_engine->m_events.ProcessEvents();
  }

 private:
  static constexpr int64_t kStart = 100000;
  kestest::RecordingGKGL m_driver;
  Supervisor m_supervisor;
  std::unique_ptr<ClientEngine> m_engine;
};

TEST(HostileSweep, EveryFunctionOfTheProgramsScriptStateSurvivesHostileArguments) {
  luatest::SweepEveryRegisteredFunction([] { return std::make_unique<ProgramState>(); }, 30);
}

}  // namespace
