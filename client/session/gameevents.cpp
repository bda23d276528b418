// Compiled on its own: its helpers share names with other files of the folder.
// Game events: sending them to the server and to this client, receiving
// them, and the local events of the world objects.
#include "client/base/luacalls.h"
#include "client/base/lualog.h"
#include "client/session/clientengine.h"
#include "gk/gamelog.h"
#include "gk/logrepeats.h"
#include "lua/base/luapcall.h"
#include "lua/eventbuffer.h"
#include "lua/oeobject.h"
#include "wgafnet/clientif.h"
#include "wgafnet/msgbuf.h"

namespace {

// The kind that a received event may have before the login assigned this
// client its owner id.
constexpr uint8_t kEventBeforeLocalId = 2;
constexpr int kEventKindContext = 2;

// Destinations whose top four bits are 0xA or 0xC come back to this client.
bool AlsoDeliveredHere(uint32_t destination) {
  const uint32_t top = destination >> 28;
  return top == 0xA || top == 0xC;
}

}  // namespace

void ClientEngine::SendGameEvent(EventBuf& event, uint32_t destination, uint32_t) {
  // Local delivery reads a copy of its own from the start.
  auto deliverHere = [&] {
    EventBuf copy(event);
    copy.StartRead();
    GameEvent(&copy, destination, 0);
  };
  if (destination == m_objects.GetLocalOwner()) {
    deliverHere();
    return;
  }
  if (m_network) m_network->SendGameEvent(0, &event, destination);
  if (!m_network || !m_network->IsLoggedIn()) {
    if (LuaGlobalCall call{m_lua, "onSendGameEvent"}) {
      PushEventBufferCopy(m_lua, event);
      lua_pushnumber(m_lua, destination);
      lua_pushnumber(m_lua, 0);
      call.Run(3, false);
    }
  }
  if (AlsoDeliveredHere(destination)) deliverHere();
}

void ClientEngine::GameEvent(EncodeBuffer* event, uint32_t id, uint32_t extra) {
  DeliverScriptLogLines();
  if (!event) return;
  if (m_objects.GetLocalOwner() == 0) {
    event->StartRead();
    uint8_t kind = 0;
    if (!event->GetByte(kind, kEventKindContext) || kind != kEventBeforeLocalId) {
      static constexpr const char* kNoId = "GameEvent: weird; I don't have my ID yet\n";
      if (g_log_verbosity >= 2) LogPrintfHeld(PacketLines(), g_game_log, kNoId, "%s", kNoId);
      return;
    }
  }
  if (LuaGlobalCall call{m_lua, "GameEvent"}) {
    PushEventBufferCopy(m_lua, *event);
    lua_pushnumber(m_lua, id);
    lua_pushnumber(m_lua, extra);
    call.Run(3, false);
  }
}

void ClientEngine::LocalEvent(int32_t type, void* data) {
  lua_State* L = m_lua;
  if (!L) return;
  switch (type) {
    case kLocalEnterZone:
    case kLocalLeaveZone: {
      const auto* zone = static_cast<const ZoneEventData*>(data);
      if (LuaGlobalCall call{L, "ZoneTrigger"}) {
        lua_pushstring(L, type == kLocalEnterZone ? "EnterZone" : "LeaveZone");
        PushOEObject(L, zone ? zone->zone : nullptr);
        PushOEObject(L, zone ? zone->object : nullptr);
        call.Run(3, true);
      }
      break;
    }
    case kLocalRegistryCall: {
      if (!data || !lua_checkstack(L, LuaGlobalCall::kArgumentRoom)) break;
      const int top = lua_gettop(L);
      lua_rawgeti(L, LUA_REGISTRYINDEX, *static_cast<const int*>(data));
      if (lua_isfunction(L, -1)) LuaPCall(L, 0, 0, true);
      lua_settop(L, top);
      break;
    }
    case kLocalTrigger: {
      const auto* trigger = static_cast<const TriggerEventData*>(data);
      if (LuaGlobalCall call{L, "OnTrigger"}) {
        lua_pushstring(L, trigger ? trigger->name : nullptr);
        lua_pushnumber(L, trigger ? trigger->number : 0);
        call.Run(2, true);
      }
      break;
    }
    case kLocalText:
      if (LuaGlobalCall call{L, "LocalGameEvent"}) {
        lua_pushnumber(L, type);
        lua_pushstring(L, static_cast<const char*>(data));
        call.Run(2, false);
      }
      break;
    case kLocalShipStatus:
    case kLocalAttacker:
    case kLocalShotRefused: {
      const auto* values = static_cast<const uint32_t*>(data);
      if (!values) break;
      if (LuaGlobalCall call{L, "LocalGameEvent"}) {
        lua_pushnumber(L, type);
        for (int i = 0; i < 4; ++i) lua_pushnumber(L, values[i]);
        call.Run(5, false);
      }
      break;
    }
    default:
      break;
  }
}
