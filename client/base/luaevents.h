#pragma once
#include <lua.hpp>

// Pushes the script global of that name when the Lua state exists and the
// global is a function, and returns the state; else pushes nothing and
// returns null.
lua_State* PushLuaFunction(const char* name);

// Reports a named event to the user interface: calls the script function
// "ProcessEvent" with the name (nil for null) when the Lua state exists and
// that global is a function. Script errors are reported, never fatal.
void FireLuaEvent(const char* name);

// Calls the script global of that name with no arguments when it is a
// function (not fatal); does nothing without a Lua state.
void CallLuaGlobal(const char* name);

// Hands the log lines waiting for the scripts to them, then calls the script
// global "OnIdle" with the frame's seconds when it is a function (not
// fatal); does nothing without a Lua state.
void CallOnIdle(float seconds);
