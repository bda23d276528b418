#pragma once
// Calls from the client into Lua and the reports of script errors.
#include <lua.hpp>

// The one Lua state of the process, set by the session after InitLua.
extern lua_State* LuaState;

// Protected call with _TRACEBACK as the message handler. The caller pushes the
// function and its nargs arguments. On success the results stand where the
// function was; on failure the error text (with its traceback) is printed and
// handed to the script function logerror, and nothing the caller pushed
// remains. A fatal failure shows the "lua ERROR" box (once in a run) and
// ends the run (FailRun); the call still returns, so that the run ends
// through its ordinary shutdown, with every thread joined and the plug-ins
// unloaded in order, rather than exiting under a running audio thread.
// Returns 0 or the Lua error status.
int LuaPCall(lua_State* L, int nargs, int nresults, bool fatal);

// Reports the value on top of the stack (and removes it) with a trace of the
// active call levels, on standard output and in the "lua ERROR" box.
// Returns 0.
int LuaErrorBox(lua_State* L);

// The state's panic function: an error outside any protected call, after
// which Lua itself would exit and run the program's destructors under its
// running threads. It reports like LuaErrorBox, flushes every stream and
// ends the process at once with status 1.
int LuaPanic(lua_State* L);

// Ends the run because the scripts failed: shows the box with the text (only
// for the run's first failure) and asks every main loop to stop
// (g_run_failed, g_stop_requested).
void FailRun(const char* text, const char* caption);

// Loads a script through the archive layer and runs it in LuaState under a
// fatal protected call; its results stay on the stack. A script that cannot
// be loaded is reported and its loader message stays on the stack.
int RunLuaScript(const char* path);
