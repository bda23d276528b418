#pragma once
// The game session: the one session of a run. It owns the clock, the object
// engine, the event reactor and the input manager, creates the network client
// and the HUD, and publishes each of them for the other subsystems. It
// receives every event of the network client (EventIF), applies it to the
// object engine and reports it to the scripts by calling their functions of
// agreed names; and it sends game events for the rest of the client
// (EventBaseClient).
//
// Everything here runs on the game thread. Its construction, Init and
// destruction are in sessionlife.cpp, the rest in clientengine.cpp.
#include <cstdint>
#include <lua.hpp>
#include <memory>

#include "client/base/eventbaseclient.h"
#include "client/input/inputmanager.h"
#include "gk/event.h"
#include "gk/gameclock.h"
#include "gk/logrepeats.h"
#include "objectengine/oe.h"
#include "wgafnet/eventif.h"

class GameLog;
class LuaLog;
class RadarHUD;
class WGAFClientIF;

class ClientEngine : public EventIF, public EventBaseClient {
 public:
  ClientEngine();
  ~ClientEngine() override;
  ClientEngine(const ClientEngine&) = delete;
  ClientEngine& operator=(const ClientEngine&) = delete;

  // 1 when the session is ready; 0 when a loading step failed or the
  // progress screen asked to stop.
  int Init();
  // Takes the run's Lua state (the session closes it at its end): the log
  // sink current now is kept to be put back, and the scripts' log becomes
  // the sink. Nothing when the session has a state already.
  void AdoptLuaState(lua_State* L);
  // The scripts' end, ahead of the teardown: the lines waiting for them are
  // delivered, the saved sink is put back and OnTerminate runs (once), while
  // everything a script may still hold (sounds, objects, images) exists.
  // The state itself closes with the session.
  void TerminateScripts();

  // ---- EventIF ----
  void SyncServerClock(uint32_t serverTime, uint32_t roundTrip) override;
  void ReportProblem(const char* text) override;
  void ObjectAdd(uint16_t owner, uint16_t serial, uint16_t classId, EncodeBuffer* state) override;
  void ObjectRemove(uint16_t owner, uint16_t serial) override;
  void ObjectUpdate(uint16_t owner, uint16_t serial, EncodeBuffer* state) override;
  void UserAdd(uint16_t user, uint32_t value, EncodeBuffer* data) override;
  void UserRemove(uint16_t user) override;
  void UserUpdate(uint16_t user, EncodeBuffer* data) override;
  void GameEvent(EncodeBuffer* event, uint32_t id, uint32_t extra) override;
  void ServerNotify(uint8_t code, EncodeBuffer* message) override;

  // The book of the packet the network client is parsing (or of the demo
  // step playing its records, or of the engine's step), which holds the
  // lines a server's messages cause to one per site; null outside them.
  GKLogRepeats* PacketLines();

  // ---- EventBaseClient ----
  void SendGameEvent(EventBuf& event, uint32_t destination, uint32_t flags) override;
  void LocalEvent(int32_t type, void* data) override;

  GameClock m_clock;
  ObjectEngine m_objects;
  EventManager m_events;
  InputManager m_input;
  // Owned; null until Init. The object engine and the scripts reach it too.
  std::unique_ptr<WGAFClientIF> m_network;
  lua_State* m_lua = nullptr;
  std::unique_ptr<RadarHUD> m_hud;
  // The log sink that was current before the scripts' log replaced it.
  GameLog* m_savedLog = nullptr;
  // Whether Init could load the interface script: a run without it has no
  // interface at all.
  bool m_interfaceLoaded = false;

 private:
  void InstallLuaLog();
  // Puts the saved sink back and deletes the scripts' log.
  void RestoreLog();

  LuaLog* m_luaLog = nullptr;
};

// The user-interface script the session's Init runs.
inline constexpr const char* kInterfaceScript = "ko/ko.lua";

// The session while it lives; null otherwise.
extern ClientEngine* g_client_engine;
