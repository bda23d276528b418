// The sweep over the program's script state, built as the game run builds
// it: the engine's objects (the effects and item databases, the managers,
// the cvars), a render core on a recording driver with a running sound
// system on a driver without a device, and the Lua layer's state with the
// client's own functions and the toolkit's table iup registered over it,
// for a session (ClientEngine) that adopted it and made its in-flight HUD,
// with a toolkit dialog shown. Closing a state leaves every process-wide
// setting as a fresh run has it, so nothing a sweep's state did is left for
// later tests. The same state shows the program's whole script surface.
#include "tests/lua/hostilesweep.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/base/cvars.h"
#include "client/engineobjects.h"
#include "client/session/clientengine.h"
#include "client/session/scriptfunctions.h"
#include "client/session/sessioncvartable.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/fxsettings.h"
#include "gk/gameclock.h"
#include "gk/gamelog.h"
#include "gk/messagetable.h"
#include "gk/scene/backgroundsettings.h"
#include "gk/scene/lodsettings.h"
#include "gk/sound/soundsettings.h"
#include "gk/sound/soundtable.h"
#include "gk/sound/supersound.h"
#include "gk/supervisor/sensorranges.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/gkwnd.h"
#include "iup/iup.h"
#include "iup/koshow.h"
#include "iuplua5/radarhud.h"
#include "lua/base/luapcall.h"
#include "lua/base/luaregister.h"
#include "lua/luastate.h"
#include "objectengine/parametertableloader.h"
#include "tests/lua/scriptsurface.h"
#include "tests/support/freshsettings.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/runningsound.h"

namespace {

class SweptProgramState : public luatest::SweepState {
 public:
  SweptProgramState() {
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
  ~SweptProgramState() override {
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

TEST(HostileSweep, EveryFunctionOfTheProgramsScriptStateSurvivesHostileArguments) {
  g_fx_settings.rDoEffects = 1;
  g_sensor_ranges.normal = 7000.0f;
  {
    // The state the batches get: a HUD for the radar's functions, a dialog
    // on screen for the toolkit's.
    SweptProgramState state;
    EXPECT_NE(g_radar_hud, nullptr);
    ASSERT_NE(state.Dialog()->native, nullptr);
    EXPECT_TRUE(state.Dialog()->native->IsShown());
  }
  EXPECT_EQ(g_radar_hud, nullptr);
  luatest::SweepEveryRegisteredFunction([] { return std::make_unique<SweptProgramState>(); }, 30,
                                        {"iup", "radar", "Game"});
  // Making and closing a state to learn its functions took down what it
  // made and put the settings back to a fresh run's.
  EXPECT_EQ(g_fx_settings.rDoEffects, FXSettings{}.rDoEffects);
  EXPECT_EQ(g_sensor_ranges.normal, SensorRanges{}.normal);
  EXPECT_EQ(g_supervisor, nullptr);
  EXPECT_EQ(g_fxinfo, nullptr);
  EXPECT_EQ(g_session_cvars, nullptr);
}

// The script surface as a run has it: every name bound once, by the Lua
// layer or by the client, to its own function; none is a placeholder that a
// later registration replaces, none is missing, nothing else is there.
TEST(ScriptSurface, AfterTheClientsRegistrationNoFunctionIsAPlaceholder) {
  std::map<std::string, int> registrations;
  LuaRegistrationObserver previous = SetLuaRegistrationObserver([&](const char* table, const char* name) {
    ++registrations[std::string(table ? table : "_G") + "." + (name ? name : "?")];
  });
  SweptProgramState state;
  SetLuaRegistrationObserver(std::move(previous));
  std::vector<std::string> replaced;
  for (const auto& [name, count] : registrations)
    if (count > 1) replaced.push_back(name);
  EXPECT_EQ(replaced, std::vector<std::string>{}) << "bound again after their first registration";
  luatest::ExpectWholeScriptSurface(state.L());
}

}  // namespace
