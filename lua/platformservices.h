#pragma once
// The platform-service libraries this client answers with fixed results:
// gkrender, SharedPreferences, Analytics, TextToSpeech and SpeechToText (their
// registration functions are in lua/scriptlibraries.h).
#include <lua.hpp>

// TextToSpeech's Speak and SpeakAppend: speak nothing and answer -1. While the
// speech volume is not 0 a second argument, when one is given (and not nil),
// must be a number (Lua's argument error otherwise).
int SpeakWithVolume(lua_State* L, float volume);
