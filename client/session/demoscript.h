#pragma once
// The scripts' demo functions of the table Game: StartRecording(name),
// StopRecording(), StartPlayback(name, duration, quiet, preroll, fifth) and
// EndPlayback(quiet). None returns a value.
#include <lua.hpp>

int LuaStartRecording(lua_State* L);
int LuaStopRecording(lua_State* L);
int LuaStartPlayback(lua_State* L);
int LuaEndPlayback(lua_State* L);
void RegisterDemoScriptFunctions(lua_State* L);
