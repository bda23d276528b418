#pragma once
// The main thread of a Lua state. Callbacks that the engine runs later
// (timers, sockets) run there: a coroutine that made the object may be
// suspended or collected by then.
#include <lua.hpp>

// The main thread of L's state; remembers it when L is the main thread.
// Until the main thread has been seen once, a coroutine gets itself back.
lua_State* LuaMainThread(lua_State* L);
