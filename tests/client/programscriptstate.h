#pragma once
// The program's script state, built as the game run builds it: the engine's
// objects (the effects and item databases, the managers, the cvars), a render
// core on a recording driver with a running sound system on a driver without
// a device, and the Lua layer's state with the client's own functions and the
// toolkit's table iup registered over it, for a session (ClientEngine) that
// adopted it and made its in-flight HUD, with a toolkit dialog shown. Closing
// a state leaves every process-wide setting as a fresh run has it.
#include <lua.hpp>

#include <memory>
#include <vector>

#include "client/base/cvars.h"
#include "client/engineobjects.h"
#include "client/session/clientengine.h"
#include "client/session/scriptfunctions.h"
#include "client/session/sessioncvartable.h"
#include "gk/gameclock.h"
#include "gk/gamelog.h"
#include "gk/messagetable.h"
#include "gk/sound/soundtable.h"
#include "gk/sound/supersound.h"
#include "gk/supervisor/supervisor.h"
#include "iup/iup.h"
#include "iup/koshow.h"
#include "iuplua5/radarhud.h"
#include "lua/base/luapcall.h"
#include "lua/luastate.h"
#include "objectengine/parametertableloader.h"
#include "tests/lua/hostilesweep.h"
#include "tests/support/freshsettings.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/runningsound.h"

namespace clienttest {

class ProgramScriptState : public luatest::SweepState {
 public:
  ProgramScriptState() {
    kestest::ResetProgramSettings();
    g_fixed_timestep = -1;
    g_fixed_time = kStart;
    InstallMessageTable(g_default_message_table, kMessageTableCount);
    RegisterConsoleCommands();
    // The window is open in a display mode, as in a run.
    m_driver.Answer("GetMode()", int64_t{0});
    m_supervisor.SetGraphicsDriver(&m_driver);
    g_supervisor = &m_supervisor;
    m_sound =
        std::make_unique<kestest::RunningSound>(std::vector<kestest::TestSound>{{"s"}, {"loop", true}}, &m_supervisor);
    m_engine = std::make_unique<ClientEngine>();
    m_engine->m_clock.Reset(kStart);
    g_client_engine = m_engine.get();
    lua_State* L = InitLua();
    RegisterClientScriptFunctions(L);
    LuaState = L;
    m_engine->AdoptLuaState(L);
    RegisterCVars();
    // What a session in flight has: the HUD, without which the radar's
    // functions return at once, and a dialog on screen. A modal popup's
    // loop ends at once: the program's own would wait for input that never
    // comes.
    m_engine->m_hud = std::make_unique<RadarHUD>();
    m_popupLoop = koSetPopupLoop(nullptr);
    m_dialog = IupDialog(IupVbox(IupLabel("swept"), IupButton("button", nullptr), nullptr));
    IupSetAttribute(m_dialog, "TITLE", "sweep");
    IupShow(m_dialog);
  }
  ~ProgramScriptState() override {
    koSetPopupLoop(m_popupLoop);
    m_sound.reset();
    FreeSoundTable();
    m_engine.reset();
    g_client_engine = nullptr;
    DestroyParameterTableLoaders();
    ShutdownGame();
    m_supervisor.SetGraphicsDriver(nullptr);
    g_supervisor = nullptr;
    InstallMessageTable(nullptr, 0);
    g_fixed_timestep = 0;
    g_fixed_time = 0;
    kestest::ResetProgramSettings();
  }
  lua_State* L() override { return m_engine->m_lua; }
  Ihandle* Dialog() const { return m_dialog; }
  void Pump() override {
    g_fixed_time += 16;
    m_engine->m_events.ProcessEvents();
    // The audio thread's share of the time: what the calls started mixes.
    m_sound->Mix(16 * 44100 / 1000);
    UpdateSound();
  }

 private:
  static constexpr int64_t kStart = 100000;
  kestest::RecordingGKGL m_driver;
  Supervisor m_supervisor;
  std::unique_ptr<kestest::RunningSound> m_sound;
  std::unique_ptr<ClientEngine> m_engine;
  KoPopupLoop m_popupLoop = nullptr;
  Ihandle* m_dialog = nullptr;
};

}  // namespace clienttest
