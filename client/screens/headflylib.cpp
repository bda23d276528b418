// OVR's head-tracked flight and head-steered look settings, kept by the
// input manager; [HeadFly] of "config.ini" keeps the flight settings.
#include <cfloat>
#include <cmath>

#include "client/camera/camera.h"
#include "client/camera/worldframe.h"
#include "client/input/inputmanager.h"
#include "client/screens/inputlibs.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"

namespace {

// A loose number as a float: NaN reads as 0, values beyond a float's range
// are held at its largest.
float SettingValue(lua_State* L, int index) {
  const double value = lua_tonumber(L, index);
  if (std::isnan(value)) return 0.0f;
  return static_cast<float>(std::fmax(-FLT_MAX, std::fmin(FLT_MAX, value)));
}

int EnableHeadFlyMode(lua_State* L) {
  if (InputManager* input = TheInputManager) input->EnableHeadFly(LenientInt32(L, 1) != 0);
  return 0;
}

// A number, not a boolean: the scripts compare it with 1.
int IsHeadFlyModeEnabled(lua_State* L) {
  InputManager* input = TheInputManager;
  lua_pushnumber(L, input && input->m_headFlight[kHeadPitch] ? 1 : 0);
  return 1;
}

int PushThree(lua_State* L, const float values[3]) {
  for (int i = 0; i < 3; ++i) lua_pushnumber(L, values[i]);
  return 3;
}

int SetHeadFlySensitivity(lua_State* L) {
  if (InputManager* input = TheInputManager)
    input->SetHeadFlySensitivity(SettingValue(L, 1), SettingValue(L, 2), SettingValue(L, 3));
  return 0;
}

int GetHeadFlySensitivity(lua_State* L) {
  InputManager* input = TheInputManager;
  return input ? PushThree(L, input->m_headFlySensitivity) : 0;
}

int SetHeadFlyDeadzone(lua_State* L) {
  if (InputManager* input = TheInputManager)
    input->SetHeadFlyDeadzone(SettingValue(L, 1), SettingValue(L, 2), SettingValue(L, 3));
  return 0;
}

int GetHeadFlyDeadzone(lua_State* L) {
  InputManager* input = TheInputManager;
  return input ? PushThree(L, input->m_headFlyDeadzone) : 0;
}

// Mode 3 steers the ship toward the view frame; any other mode, or an
// argument that is not a number, ends that.
int SetHeadMouseLookMode(lua_State* L) {
  g_fixed_orientation_look = LenientInt32(L, 1) == 3 ? 1 : 0;
  UpdateWorldReferenceFrame(g_ship_frame);
  return 0;
}

int GetHeadMouseLookMode(lua_State* L) {
  InputManager* input = TheInputManager;
  const int mode = input ? input->m_headMouseLookMode : 0;
  lua_pushnumber(L, g_fixed_orientation_look && mode == 0 ? 3 : mode);
  return 1;
}

const luaL_Reg kHeadFlyFunctions[] = {
    {"EnableHeadFlyMode", EnableHeadFlyMode},         {"IsHeadFlyModeEnabled", IsHeadFlyModeEnabled},
    {"SetHeadFlySensitivity", SetHeadFlySensitivity}, {"GetHeadFlySensitivity", GetHeadFlySensitivity},
    {"SetHeadFlyDeadzone", SetHeadFlyDeadzone},       {"GetHeadFlyDeadzone", GetHeadFlyDeadzone},
    {"SetHeadMouseLookMode", SetHeadMouseLookMode},   {"GetHeadMouseLookMode", GetHeadMouseLookMode},
};

}  // namespace

void RegisterHeadFlyScriptFunctions(lua_State* L) {
  for (const luaL_Reg& row : kHeadFlyFunctions) RegisterInTable(L, "OVR", row.name, row.func);
}
