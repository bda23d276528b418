#include "client/base/lualog.h"

#include <unistd.h>

#include <cstdio>

#include "client/base/luacalls.h"
#include "lua/base/luapcall.h"

LuaLog::LuaLog() : m_owner(std::this_thread::get_id()) {}

void LuaLog::Write(const char* text) {
  // Other threads touch nothing of the game thread's.
  if (std::this_thread::get_id() != m_owner || !LuaState || m_delivering) {
    GameLog::Write(text);
    return;
  }
  if (m_pending.size() >= kMaxPending) {
    if (!m_saidFull) {
      m_saidFull = true;
      GameLog::Write("log: too many lines wait for the scripts; the next ones go to standard output only\n");
    }
    GameLog::Write(text);
    return;
  }
  m_pending.emplace_back(text ? text : "");
}

void LuaLog::Deliver() {
  if (m_delivering || std::this_thread::get_id() != m_owner) return;
  // Cleared again however the scripts return.
  struct Delivering {
    bool& flag;
    explicit Delivering(bool& f) : flag(f) { flag = true; }
    ~Delivering() { flag = false; }
  } delivering(m_delivering);
  while (!m_pending.empty()) {
    const std::string text = std::move(m_pending.front());
    m_pending.pop_front();
    DeliverOne(text);
  }
  m_saidFull = false;
}

void LuaLog::WriteWaiting() {
  if (std::this_thread::get_id() != m_owner) return;
  while (!m_pending.empty()) {
    const std::string text = std::move(m_pending.front());
    m_pending.pop_front();
    GameLog::Write(text.c_str());
  }
}

void LuaLog::DeliverOne(const std::string& text) {
  lua_State* L = LuaState;
  if (!L) {
    GameLog::Write(text.c_str());
    return;
  }
  if (LuaGlobalCall call{L, "GameLog"}) {
    lua_pushstring(L, text.c_str());
    call.Run(1, false);
  } else {
    // Until the scripts define their log (or in a tree whose scripts never
    // do) the line goes where the plain log writes, not nowhere: the sound
    // table and the files it names are read before any script runs.
    GameLog::Write(text.c_str());
  }
  if (LuaGlobalCall call{L, "ProcessEvent"}) {
    lua_pushstring(L, "CHAT_MSG_PRINT");
    lua_createtable(L, 0, 1);
    lua_pushstring(L, text.c_str());
    lua_setfield(L, -2, "msg");
    call.Run(2, false);
  }
}

void DeliverScriptLogLines() {
  if (auto* log = dynamic_cast<LuaLog*>(g_game_log)) log->Deliver();
}

void EndProcessNow(const char* line) {
  LogPrintf(g_game_log, "%s", line);
  if (auto* log = dynamic_cast<LuaLog*>(g_game_log)) log->WriteWaiting();
  std::fflush(nullptr);
  _exit(-1);
}
