// Stand-in for the game session (see clientengine.h).
#include "client/clientengine.h"

#include "gk/gamelog.h"
#include "gk/standins.h"
#include "lua/luapcall.h"
#include "lua/luastate.h"

ClientEngine* g_client_engine = nullptr;

namespace {
// The session's step once it is initialised, in ms.
constexpr int32_t kSessionStepMs = 64;
}  // namespace

ClientEngine::ClientEngine() {
  NoteStandInCall("ClientEngine::ClientEngine");
  m_clock.Reset(static_cast<int32_t>(ClockSourceTime()));
  g_game_clock = &m_clock;
  // The engine-wide pointers aim at members of this session, so they are valid only while it
  // lives.
  g_object_engine = &m_objects;
  TheInputManager = &m_input;
  m_savedLog = g_game_log;
}

ClientEngine::~ClientEngine() {
  NoteStandInCall("ClientEngine::~ClientEngine");
  // The objects go first, while the Lua state and the published pointers still stand.
  m_objects.Clear();
  if (m_lua) {
    ShutdownLua(m_lua);
    if (LuaState == m_lua) LuaState = nullptr;
    m_lua = nullptr;
  }
  g_game_log = m_savedLog;
  // Each pointer is cleared only if it is still this session's; one published by another session
  // since then stays.
  if (TheInputManager == &m_input) TheInputManager = nullptr;
  if (g_object_engine == &m_objects) g_object_engine = nullptr;
  if (g_game_clock == &m_clock) g_game_clock = nullptr;
}

int ClientEngine::Init() {
  NoteStandInCall("ClientEngine::Init");
  m_objects.m_StepMs = kSessionStepMs;
  m_objects.m_StepSeconds = kSessionStepMs / 1000.0f;
  m_clock.Reset(0);
  return 1;
}

void ClientEngine::AdoptLuaState(lua_State* L) {
  m_lua = L;
  // Replaces the sink noted in the constructor, so the destructor restores the one current at
  // adoption.
  m_savedLog = g_game_log;
}
