// The sweep over the program's script state (tests/client/programscriptstate.h),
// built as the game run builds it, with a toolkit dialog shown. Closing a
// state leaves every process-wide setting as a fresh run has it, so nothing a
// sweep's state did is left for later tests. The same state shows the
// program's whole script surface.
#include "tests/lua/hostilesweep.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/session/sessioncvartable.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/fxsettings.h"
#include "gk/supervisor/sensorranges.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/gkwnd.h"
#include "iuplua5/radarhud.h"
#include "lua/base/luaregister.h"
#include "tests/client/programscriptstate.h"
#include "tests/lua/scriptsurface.h"

namespace {

using SweptProgramState = clienttest::ProgramScriptState;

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
