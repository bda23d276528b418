#pragma once
// Stand-in for the game session: it owns the clock, the object engine, the
// event reactor and the input manager and publishes them, records the Lua state, sets the engine's
// session step in Init and closes the Lua state at its end. It receives no
// network event yet. The game session replaces this header and
// clientengine.cpp in place.
#include <lua.hpp>

#include "client/inputmanager.h"
#include "gk/event.h"
#include "gk/gameclock.h"
#include "objectengine/oe.h"

class GameLog;

class ClientEngine {
 public:
  ClientEngine();
  ~ClientEngine();
  ClientEngine(const ClientEngine&) = delete;
  ClientEngine& operator=(const ClientEngine&) = delete;

  // 1 when the session is ready; 0 when a loading step failed.
  int Init();
  // The session's Lua state, made by the session run; the session closes it.
  // The log sink current now is the one the session puts back at its end.
  void AdoptLuaState(lua_State* L);

  GameClock m_clock;
  ObjectEngine m_objects;
  EventManager m_events;
  InputManager m_input;
  lua_State* m_lua = nullptr;
  GameLog* m_savedLog = nullptr;
};

// The session while it lives; null otherwise.
extern ClientEngine* g_client_engine;
