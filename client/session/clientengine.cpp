// The game session's state and what it does alone: the session pointer, the
// scripts' log in place of the plain sink, and the server clock and problem
// reports of the network client. Its construction, Init and destruction are
// in sessionlife.cpp, above the modules they wire together.
#include "client/session/clientengine.h"

#include "client/base/luacalls.h"
#include "client/base/lualog.h"
#include "gk/gamelog.h"
#include "lua/luastate.h"
#include "wgafnet/clientif.h"

ClientEngine* g_client_engine = nullptr;

void ClientEngine::AdoptLuaState(lua_State* L) {
  if (m_lua || !L) return;
  m_lua = L;
  InstallLuaLog();
}

void ClientEngine::TerminateScripts() {
  if (!m_lua) return;
  // OnTerminate's lines go to the plain sink again.
  RestoreLog();
  RunOnTerminate(m_lua);
}

void ClientEngine::InstallLuaLog() {
  if (m_luaLog) return;
  m_savedLog = g_game_log;
  m_luaLog = new LuaLog;
  g_game_log = m_luaLog;
}

void ClientEngine::RestoreLog() {
  if (!m_luaLog) return;
  // No line waiting for the scripts is lost with the sink.
  m_luaLog->Deliver();
  if (g_game_log == m_luaLog) g_game_log = m_savedLog;
  delete m_luaLog;
  m_luaLog = nullptr;
}

GKLogRepeats* ClientEngine::PacketLines() { return m_objects.HeldLines(); }

void ClientEngine::SyncServerClock(uint32_t serverTime, uint32_t roundTrip) {
  m_clock.SyncToServer(serverTime, roundTrip);
}

void ClientEngine::ReportProblem(const char* text) {
  LogPrintf(g_game_log, "%s\n", text ? text : "");
  if (LuaGlobalCall call{m_lua, "SendLuaBugReport"}) {
    lua_pushstring(m_lua, text);
    call.RunQuietly(1);
  }
}
