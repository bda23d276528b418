/*
 * Answers the scripts' voice-chat calls with fixed values: a function checks the arguments it
 * expects, then pushes a constant, an empty table or nothing at all. The functions share no state,
 * so they may be called in any order and a setter has no effect on a later getter. A failed check
 * leaves through Lua's error jump, so the lines after it run only with valid arguments. The
 * returned int is the number of results left on the Lua stack.
 */
#include "lua/voicechat.h"

#include "lua/base/luaargs.h"

namespace {

// What Connect answers while no library is loaded.
constexpr lua_Integer kNotLoaded = 1796;
constexpr lua_Integer kDefaultPort = 3000;

// Each function's arguments, checked in order before anything else.
void Strings(lua_State* L, int count) {
  // Numbers pass too, as Lua converts them to strings. With count 2, the call ("a", nil) raises
  // the error for argument 2.
  for (int i = 1; i <= count; ++i) luaL_checkstring(L, i);
}

// With no result, an assignment in the script receives nil, which tests as false, so the yes/no
// queries ending here read as no.
int NoResults(lua_State*) { return 0; }

// A new table on each call, so a script may change the one it got without altering later answers.
int EmptyTable(lua_State* L) {
  lua_newtable(L);
  return 1;
}

}  // namespace

int LuaVoiceChatUninitialize(lua_State* L) { return NoResults(L); }

int LuaVoiceChatIsInitialized(lua_State* L) {
  lua_pushboolean(L, 0);
  return 1;
}

int LuaVoiceChatConnect(lua_State* L) {
  Strings(L, 5);
  // Called for its type check alone: a missing or nil port passes, other text than a number raises
  // an error.
  luaL_optinteger(L, 6, kDefaultPort);
  lua_pushinteger(L, kNotLoaded);
  return 1;
}

int LuaVoiceChatDisconnect(lua_State* L) { return NoResults(L); }

int LuaVoiceChatIsConnected(lua_State* L) {
  lua_pushboolean(L, 0);
  return 1;
}

int LuaVoiceChatChangeChannel(lua_State* L) {
  luaL_checkstring(L, 1);
  luaL_checkinteger(L, 2);
  luaL_checkinteger(L, 3);
  return NoResults(L);
}

int LuaVoiceChatGetClientID(lua_State* L) { return NoResults(L); }

int LuaVoiceChatSetPreProcessorConfigValue(lua_State* L) {
  Strings(L, 2);
  return NoResults(L);
}

int LuaVoiceChatGetPreProcessorConfigValue(lua_State* L) {
  Strings(L, 1);
  return NoResults(L);
}

int LuaVoiceChatGetPreProcessorInfoValueFloat(lua_State* L) {
  Strings(L, 1);
  return NoResults(L);
}

int LuaVoiceChatGetEncodeConfigValue(lua_State* L) {
  Strings(L, 1);
  return NoResults(L);
}

int LuaVoiceChatSetPlaybackConfigValue(lua_State* L) {
  Strings(L, 2);
  return NoResults(L);
}

int LuaVoiceChatGetPlaybackConfigValueAsFloat(lua_State* L) {
  Strings(L, 1);
  return NoResults(L);
}

int LuaVoiceChatGetPlayerNameByID(lua_State* L) {
  luaL_checknumber(L, 1);
  return NoResults(L);
}

int LuaVoiceChatIsPlayerTalking(lua_State* L) {
  luaL_checknumber(L, 1);
  return NoResults(L);
}

int LuaVoiceChatIsPlayerListening(lua_State* L) {
  luaL_checknumber(L, 1);
  return NoResults(L);
}

int LuaVoiceChatSetLocalTestMode(lua_State* L) {
  CheckBoolean(L, 1);
  return NoResults(L);
}

int LuaVoiceChatGetErrorMessageFromErrorCode(lua_State* L) {
  luaL_checkinteger(L, 1);
  // The same text for every code, 0 included.
  lua_pushstring(L, "LIBRARY NOT LOADED");
  return 1;
}

int LuaVoiceChatPushToTalk(lua_State* L) {
  CheckBoolean(L, 1);
  return NoResults(L);
}

int LuaVoiceChatIsPushedToTalk(lua_State* L) { return NoResults(L); }

int LuaVoiceChatMutePlayer(lua_State* L) {
  luaL_checknumber(L, 1);
  return NoResults(L);
}

int LuaVoiceChatIsPlayerMuted(lua_State* L) {
  luaL_checknumber(L, 1);
  return NoResults(L);
}

int LuaVoiceChatSetInputMuteStatus(lua_State* L) {
  CheckBoolean(L, 1);
  return NoResults(L);
}

int LuaVoiceChatSetOutputMuteStatus(lua_State* L) {
  CheckBoolean(L, 1);
  return NoResults(L);
}

int LuaVoiceChatGetPlaybackDevices(lua_State* L) { return EmptyTable(L); }
int LuaVoiceChatGetCaptureDevices(lua_State* L) { return EmptyTable(L); }

// Mode and device are strings or numbers, either may be left out.
int LuaVoiceChatSetPlaybackDevice(lua_State* L) {
  luaL_optstring(L, 1, nullptr);
  luaL_optstring(L, 2, nullptr);
  return NoResults(L);
}

int LuaVoiceChatSetCaptureDevice(lua_State* L) {
  // Unlike the playback setter, argument 1 is required here; only argument 2 may be nil.
  luaL_checkstring(L, 1);
  luaL_optstring(L, 2, nullptr);
  return NoResults(L);
}

// Two variables assigned from this call both become nil.
int LuaVoiceChatGetDefaultPlaybackModeAndDevice(lua_State* L) { return NoResults(L); }
int LuaVoiceChatGetDefaultCaptureModeAndDevice(lua_State* L) { return NoResults(L); }

int LuaVoiceChatGetDefaultCaptureDeviceOfMode(lua_State* L) {
  Strings(L, 1);
  return NoResults(L);
}

int LuaVoiceChatGetDefaultPlaybackDeviceOfMode(lua_State* L) {
  Strings(L, 1);
  return NoResults(L);
}

int LuaVoiceChatGetCurrentPlaybackModeAndDevice(lua_State* L) { return NoResults(L); }
int LuaVoiceChatGetCurrentCaptureModeAndDevice(lua_State* L) { return NoResults(L); }
