#include "client/session/lualog.h"

#include "client/base/luacalls.h"
#include "lua/base/luapcall.h"

LuaLog::LuaLog() : m_owner(std::this_thread::get_id()) {}

void LuaLog::Write(const char* text) {
  // Other threads touch nothing of the game thread's.
  if (std::this_thread::get_id() != m_owner) {
    GameLog::Write(text);
    return;
  }
  lua_State* L = LuaState;
  if (!L || m_writing) {
    GameLog::Write(text);
    return;
  }
  // Cleared again however the scripts return.
  struct Writing {
    bool& flag;
    explicit Writing(bool& f) : flag(f) { flag = true; }
    ~Writing() { flag = false; }
  } writing(m_writing);
  if (LuaGlobalCall call{L, "GameLog"}) {
    lua_pushstring(L, text);
    call.Run(1, false);
  } else {
    // Until the scripts define their log (or in a tree whose scripts never
    // do) the line goes where the plain log writes, not nowhere: the sound
    // table and the files it names are read before any script runs.
    GameLog::Write(text);
  }
  if (LuaGlobalCall call{L, "ProcessEvent"}) {
    lua_pushstring(L, "CHAT_MSG_PRINT");
    lua_createtable(L, 0, 1);
    lua_pushstring(L, text);
    lua_setfield(L, -2, "msg");
    call.Run(2, false);
  }
}
