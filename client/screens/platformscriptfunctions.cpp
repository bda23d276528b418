/*
 * Ties speech and the ship-stop switch to g_cvars, which is read or written as each Lua call runs,
 * so a new speech volume applies from the next call.
 */
#include "client/screens/platformscriptfunctions.h"

#include "client/base/sessioncvars.h"
#include "lua/base/luaregister.h"
#include "lua/platformservices.h"

namespace {

int Speak(lua_State* L) { return SpeakWithVolume(L, g_cvars.tts_volume); }

// Whether the ship stops while the user interface has the mouse.
int SetStopShipInUIMode(lua_State* L) {
  // By Lua's rules 0 and "" count as true; nil, false or no argument store 0.
  g_cvars.stopshipinuimode = lua_toboolean(L, 1) ? 1 : 0;
  return 0;
}

int GetStopShipInUIMode(lua_State* L) {
  lua_pushboolean(L, g_cvars.stopshipinuimode != 0);
  return 1;
}

}  // namespace

void RegisterPlatformScriptFunctions(lua_State* L) {
  RegisterInTable(L, "TextToSpeech", "Speak", Speak);
  RegisterInTable(L, "TextToSpeech", "SpeakAppend", Speak);
  RegisterInTable(L, "OVR", "SetStopShipInUIMode", SetStopShipInUIMode);
  RegisterInTable(L, "OVR", "GetStopShipInUIMode", GetStopShipInUIMode);
}
