#include "lua/luatimer.h"

#include "gk/gkfreelist.h"
#include "lua/base/luamainthread.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luapcall.h"
#include "lua/scriptlibraries.h"

namespace {

// Head of the list of all script timers.
LuaTimerThingy* g_scriptTimers = nullptr;

void Unlink(LuaTimerThingy* timer) {
  if (!timer->m_listed) return;
  for (LuaTimerThingy** link = &g_scriptTimers; *link; link = &(*link)->m_next) {
    if (*link == timer) {
      *link = timer->m_next;
      break;
    }
  }
  timer->m_next = nullptr;
  timer->m_listed = false;
}

}  // namespace

void* LuaTimerThingy::operator new(size_t) { return GKFreeList<LuaTimerThingy>::Allocate(); }
void LuaTimerThingy::operator delete(void* node) { GKFreeList<LuaTimerThingy>::Release(node); }

void LuaTimerThingy::ReleaseCallback() {
  luaL_unref(m_L, LUA_REGISTRYINDEX, m_callback);
  m_callback = LUA_NOREF;
}

void LuaTimerThingy::OnTimer(int32_t) {
  if (m_callback == LUA_NOREF) return;
  lua_State* L = m_L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_callback);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  // The callback may let its own timer be collected: nothing of this object
  // is touched after the call. The callback stays for the next SetTimeout.
  LuaPCall(L, 0, 0, true);
}

const char LuaTimer::className[] = "Timer";

const LuaClassBinding<LuaTimer>::RegType LuaTimer::methods[] = {
    {"SetTimeout", &LuaTimer::SetTimeout},
    {"Kill", &LuaTimer::Kill},
    {"IsActive", &LuaTimer::IsActive},
    {nullptr, nullptr},
};

LuaTimer::LuaTimer(lua_State* L) : m_thingy(new LuaTimerThingy(LuaMainThread(L))) {
  m_thingy->m_next = g_scriptTimers;
  m_thingy->m_listed = true;
  g_scriptTimers = m_thingy;
}

LuaTimer::~LuaTimer() {
  m_thingy->ReleaseCallback();
  Unlink(m_thingy);
  delete m_thingy;  // unschedules it
}

int LuaTimer::SetTimeout(lua_State* L) {
  const int32_t delay = LenientInt32(L, 1);
  if (lua_gettop(L) >= 2) {
    m_thingy->ReleaseCallback();
    lua_pushvalue(L, 2);
    m_thingy->m_callback = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  // Without a reactor there is nothing to schedule on.
  if (delay > 0 && m_thingy->Reactor()) m_thingy->Schedule(delay);
  return 0;
}

int LuaTimer::Kill(lua_State*) {
  m_thingy->Cancel();
  m_thingy->ReleaseCallback();
  return 0;
}

int LuaTimer::IsActive(lua_State* L) {
  lua_pushboolean(L, m_thingy->IsScheduled());
  return 1;
}

int KillAllTimers(lua_State* L) {
  lua_State* main = LuaMainThread(L);
  for (LuaTimerThingy* timer = g_scriptTimers; timer;) {
    LuaTimerThingy* next = timer->m_next;
    if (timer->m_L == main) {
      timer->Cancel();
      timer->ReleaseCallback();
    }
    timer->m_next = nullptr;
    timer->m_listed = false;
    timer = next;
  }
  g_scriptTimers = nullptr;
  return 0;
}

void RegisterTimerClass(lua_State* L) {
  LuaMainThread(L);  // registration runs on the main thread: remember it
  LuaClassBinding<LuaTimer>::Register(L);
}
