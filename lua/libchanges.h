#pragma once
// The changes this client makes to the standard Lua 5.1 libraries, which the
// scripts rely on. Applied once to a state right after luaL_openlibs.
#include <lua.hpp>

// tostring() with no argument gives "null"; os.clock_gettime gives 0; print
// flushes standard output; _TRACEBACK is debug.traceback; scripts load
// through the archive file layer (see luaload.h).
void InstallLibraryChanges(lua_State* L);
