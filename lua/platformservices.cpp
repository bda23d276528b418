// Drawing functions, stored preferences, usage analytics, speech output and
// speech input: the scripts keep calling them, this client has none of them.
#include "lua/platformservices.h"

#include "lua/base/luaargs.h"
#include "lua/base/luaregister.h"
#include "lua/fixedanswers.h"
#include "lua/scriptlibraries.h"

namespace {

// Nothing is stored, since putBoolean is LuaNoOp, so the answer is the script's own default from
// argument 3: after putBoolean with true, getBoolean with default false still answers false. The
// two names are read only to raise Lua's argument error when one is missing or not text.
int GetBoolean(lua_State* L) {
  luaL_checkstring(L, 1);
  luaL_checkstring(L, 2);
  lua_pushboolean(L, CheckBoolean(L, 3));
  return 1;
}

int SetUserID(lua_State* L) {
  luaL_checkstring(L, 1);
  return 0;
}

// logEvent, logTimedEvent, endTimedEvent (name, [text], [text]).
int LogEvent(lua_State* L) {
  luaL_checkstring(L, 1);
  luaL_optstring(L, 2, nullptr);
  luaL_optstring(L, 3, nullptr);
  return 0;
}

const luaL_Reg kGkRenderFunctions[] = {
    {"DrawTriangle", LuaNoOp}, {"DrawBox", LuaNoOp},  {"DrawLine", LuaNoOp},
    {"Draw3DLine", LuaNoOp},   {"SetColor", LuaNoOp}, {nullptr, nullptr},
};

const luaL_Reg kSharedPreferencesFunctions[] = {
    {"putBoolean", LuaNoOp},
    {"getBoolean", GetBoolean},
    {nullptr, nullptr},
};

// Three names share LogEvent because they take the same arguments; setUserID needs its own
// function, as it checks one argument only.
const luaL_Reg kAnalyticsFunctions[] = {
    {"setUserID", SetUserID},    {"logEvent", LogEvent}, {"logTimedEvent", LogEvent},
    {"endTimedEvent", LogEvent}, {nullptr, nullptr},
};

// IsSpeaking must stay false as long as nothing speaks, or a script that waits for the end of
// speech would wait for ever.
const luaL_Reg kTextToSpeechFunctions[] = {
    {"Init", LuaNoOp},
    {"Shutdown", LuaNoOp},
    {"IsSpeaking", LuaAnswerFalse},
    {"StopSpeaking", LuaAnswerMinusOne},
    {"PlaySilence", LuaAnswerMinusOne},
    {"PlaySilenceAppend", LuaAnswerMinusOne},
    {nullptr, nullptr},
};

// Start and IsSupported both answer false, so a script that skips the support question still
// learns that no recognition began.
const luaL_Reg kSpeechToTextFunctions[] = {
    {"Start", LuaAnswerFalse}, {"IsSupported", LuaAnswerFalse}, {"Cancel", LuaNoOp}, {"Stop", LuaNoOp},
    {"GetResults", LuaNoOp},   {"GetState", LuaAnswerZero},     {nullptr, nullptr},
};

}  // namespace

int SpeakWithVolume(lua_State* L, float volume) {
  // The number read is dropped; the call is there for its argument error alone. With volume 0.5 a
  // second argument "abc" raises it, with volume 0 the same call answers -1.
  if (volume != 0.0f) luaL_optnumber(L, 2, 0);
  return LuaAnswerMinusOne(L);
}

void RegisterGkRenderLibrary(lua_State* L) { LuaRegisterLibrary(L, "gkrender", kGkRenderFunctions); }
void RegisterSharedPreferencesLibrary(lua_State* L) {
  LuaRegisterLibrary(L, "SharedPreferences", kSharedPreferencesFunctions);
}
void RegisterAnalyticsLibrary(lua_State* L) { LuaRegisterLibrary(L, "Analytics", kAnalyticsFunctions); }
// Speak and SpeakAppend follow the session's speech volume: the client adds
// them right after InitLua (RegisterClientScriptFunctions).
void RegisterTextToSpeechLibrary(lua_State* L) { LuaRegisterLibrary(L, "TextToSpeech", kTextToSpeechFunctions); }
void RegisterSpeechToTextLibrary(lua_State* L) { LuaRegisterLibrary(L, "SpeechToText", kSpeechToTextFunctions); }
