#pragma once
// The script class Timer: calls a script function once after a delay, from
// the event reactor on the game thread. The global KillAllTimers cancels
// every timer made since its last call.
#include <lua.hpp>

#include "gk/event.h"
#include "lua/luaclassbinding.h"

// The reactor's side of a script timer, pooled per thread.
class LuaTimerThingy : public Timer_Event {
 public:
  static void* operator new(size_t size);
  static void operator delete(void* node);

  explicit LuaTimerThingy(lua_State* L) : m_L(L) {}
  void OnTimer(int32_t now) override;
  void ReleaseCallback();

  int m_callback = LUA_NOREF;
  lua_State* m_L;
  // The list of all script timers, newest first.
  LuaTimerThingy* m_next = nullptr;
  bool m_listed = false;
};

// The object inside each Timer userdata.
class LuaTimer {
 public:
  static const char className[];
  static const LuaClassBinding<LuaTimer>::RegType methods[];

  explicit LuaTimer(lua_State* L);
  ~LuaTimer();
  LuaTimer(const LuaTimer&) = delete;
  LuaTimer& operator=(const LuaTimer&) = delete;

  int SetTimeout(lua_State* L);
  int Kill(lua_State* L);
  int IsActive(lua_State* L);

 private:
  LuaTimerThingy* m_thingy;
};

// The global KillAllTimers.
int KillAllTimers(lua_State* L);
