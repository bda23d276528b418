/*
 * Connects Lua to demo recording and playback: the functions take their arguments from the Lua
 * stack, put defaults in place of unusable ones and call the recorder or player. Registration
 * makes them reachable from scripts, which get no results back.
 */
#include "client/session/demoscript.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "client/session/demoplayback.h"
#include "client/session/demorecording.h"
#include "gk/startupglobals.h"
#include "lua/base/luaregister.h"

namespace {

// Seconds as a single-precision float, times 1000, truncated.
int32_t Milliseconds(float seconds) {
  const double ms = std::trunc(static_cast<double>(seconds) * 1000.0);
  // The negated test also catches NaN, which becomes 0; values out of range stop at the int32_t
  // limits, because casting them would be undefined. 1.5 seconds gives 1500.
  if (!(ms > -2147483648.0)) return ms != ms ? 0 : INT32_MIN;
  return ms < 2147483647.0 ? static_cast<int32_t>(ms) : INT32_MAX;
}

}  // namespace

int LuaStartRecording(lua_State* L) {
  // lua_tostring turns a number argument into its text in place.
  const char* name = lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
  if (name) StartRecording(name);
  return 0;
}

int LuaStopRecording(lua_State*) {
  StopRecording();
  return 0;
}

int LuaStartPlayback(lua_State* L) {
  // A running demo is ended before the next one starts.
  if (g_demo_playing) StopDemoPlayback(false);
  const char* name = lua_isstring(L, 1) ? lua_tostring(L, 1) : g_demo_name;
  const float duration = static_cast<float>(lua_tonumber(L, 2));
  // A missing, negative or NaN duration becomes 0, while the preroll below keeps its sign.
  const int32_t durationMs = duration > 0 ? Milliseconds(duration) : 0;
  const bool quiet = lua_toboolean(L, 3) != 0;
  const int32_t prerollMs = Milliseconds(static_cast<float>(lua_tonumber(L, 4)));
  const bool fifth = lua_toboolean(L, 5) != 0;
  StartDemoPlayback(name, durationMs, quiet, prerollMs, fifth);
  return 0;
}

int LuaEndPlayback(lua_State* L) {
  if (g_demo_playing) StopDemoPlayback(lua_toboolean(L, 1) != 0);
  return 0;
}

void RegisterDemoScriptFunctions(lua_State* L) {
  RegisterInTable(L, "Game", "StartRecording", LuaStartRecording);
  RegisterInTable(L, "Game", "StopRecording", LuaStopRecording);
  RegisterInTable(L, "Game", "StartPlayback", LuaStartPlayback);
  RegisterInTable(L, "Game", "EndPlayback", LuaEndPlayback);
}
