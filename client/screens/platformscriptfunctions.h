#pragma once
// Puts the platform-service script functions that follow session cvars into
// a Lua state in place of the defaults InitLua gave them: TextToSpeech's Speak
// and SpeakAppend (the speech volume "tts_volume") and OVR's
// SetStopShipInUIMode and GetStopShipInUIMode ("stopshipinuimode").
#include <lua.hpp>

void RegisterPlatformScriptFunctions(lua_State* L);
