#pragma once
// What the targets whose script owns sockets or transfers share: the
// reactor that serves them, the game clock their timers read and a Lua
// state with the standard libraries, the target's library and its script,
// all made once when the process starts and kept for every input; calls of
// the script's functions, and the reactor's passes.
#include <cstdlib>

#include "fuzz/support/fuzzsupport.h"
#include "gk/event.h"
#include "gk/gameclock.h"
#include "lua/scriptlibraries.h"

namespace kesfuzz {

class ScriptSockets {
 public:
  // From LLVMFuzzerInitialize: the script that does not load ends the run.
  void Start(void (*library)(lua_State*), const char* script) {
    m_reactor = new EventManager();
    g_game_clock = &m_clock;
    m_L = luaL_newstate();
    luaL_openlibs(m_L);
    library(m_L);
    lua_settop(m_L, 0);
    if (luaL_dostring(m_L, script) != 0) Fault("the target's script does not load: %s", lua_tostring(m_L, -1));
  }

  lua_State* L() const { return m_L; }
  EventManager& Reactor() const { return *m_reactor; }

  // Calls the script's function, with a number when one is given (not
  // negative); whether it answered true.
  bool Call(const char* name, int argument = -1) const {
    lua_getglobal(m_L, name);
    int args = 0;
    if (argument >= 0) {
      lua_pushnumber(m_L, argument);
      args = 1;
    }
    const bool yes = lua_pcall(m_L, args, 1, 0) == 0 && lua_toboolean(m_L, -1);
    lua_settop(m_L, 0);
    return yes;
  }

  void Pump(int passes) const {
    for (int pass = 0; pass < passes; ++pass) m_reactor->ProcessEvents();
  }

 private:
  // Kept for the process: the sockets' handlers and the script's objects
  // may be reached until it ends.
  EventManager* m_reactor = nullptr;
  GameClock m_clock;
  lua_State* m_L = nullptr;
};

}  // namespace kesfuzz
