// What the session does with the network client's object and user events:
// the object engine first, then the scripts' function of the event's name.
// An event is handled between two received messages, in no operation's
// middle: the log lines waiting for the scripts reach them first, so that
// the scripts hear of things in the order they happened.
#include <algorithm>
#include <cstdio>
#include <string>

#include "client/base/luacalls.h"
#include "client/base/lualog.h"
#include "client/session/clientengine.h"
#include "gk/logrepeats.h"
#include "lua/eventbuffer.h"
#include "objectengine/objectmanager.h"
#include "objects/object.h"
#include "objects/wgafobject.h"

namespace {

// An object that blends toward the state it just read does not show it at
// once: the state it blends toward counts too.
bool HasHugePosition(const Object& object) {
  if (IsHugePosition(object.position)) return true;
  const auto* networked = dynamic_cast<const WGAFObject*>(&object);
  return networked && networked->smoothing && IsHugePosition(networked->received.position);
}

// How many of a state's bytes its line shows: enough to tell what the server
// sent, never as many as it may send.
constexpr int32_t kShownStateBytes = 32;

// The object's identity, the state's length and its first bytes; the first
// of each action for the book's cause, then a count.
void SayHugeState(GKLogRepeats* lines, const char* action, uint16_t owner, uint16_t serial, uint32_t classId,
                  const EncodeBuffer* state) {
  static constexpr const char* kHuge =
      "tried to %s object (%d:%d) type (%s) with huge position: state of %d bytes: %s%s\n";
  int32_t length = 0;
  std::string shown;
  if (state && state->m_buf) {
    length = std::max(0, std::min(state->m_len, state->m_size));
    char byte[4];
    for (int32_t i = 0; i < std::min(length, kShownStateBytes); ++i) {
      std::snprintf(byte, sizeof byte, "%02x", state->m_buf[i]);
      if (i > 0) shown += ' ';
      shown += byte;
    }
  }
  LogPrintfHeld(lines, g_game_log, action, kHuge, action, owner, serial, LogName(ObjectClassName(classId)).c_str(),
                length, shown.c_str(), length > kShownStateBytes ? " ..." : "");
}

void PushBufferCopy(lua_State* L, const EncodeBuffer* buffer) {
  if (buffer) {
    PushEventBufferCopy(L, *buffer);
  } else {
    lua_pushnil(L);
  }
}

// The client's own objects (its owner id, the player's ship among them) are
// its own to add, move and remove: a server message naming one would replace
// the flown ship and have it sent back as a second add of the same id. Such a
// message is said and dropped.
bool NamesOwnObject(ObjectEngine& objects, const char* message, uint16_t owner, uint16_t serial) {
  if (objects.m_LocalOwner == 0 || owner != objects.m_LocalOwner) return false;
  // The book is looked up only here: every message of a packet passes.
  LogPrintfHeld(objects.HeldLines(), g_game_log, message,
                "weird: the server's %s names this client's own object (%u:%u); ignored\n", message, owner, serial);
  return true;
}

}  // namespace

void ClientEngine::ObjectAdd(uint16_t owner, uint16_t serial, uint16_t classId, EncodeBuffer* state) {
  DeliverScriptLogLines();
  if (NamesOwnObject(m_objects, "ObjectAdd", owner, serial)) return;
  Object* object = nullptr;
  if (ObjectDef* definition = g_object_manager ? g_object_manager->FindDef(classId) : nullptr) {
    _object record;
    record.id = MakeObjectKey(owner, serial);
    record.classId = classId;
    object = definition->CreateInstance(&record);
  }
  if (!object) {
    if (LuaGlobalCall call{m_lua, "UnknownObjectAdd"}) {
      lua_pushnumber(m_lua, owner);
      lua_pushnumber(m_lua, serial);
      lua_pushnumber(m_lua, classId);
      PushBufferCopy(m_lua, state);
      call.Run(4, true);
    }
    return;
  }

  object->ReadState(state);
  if (HasHugePosition(*object)) {
    SayHugeState(PacketLines(), "add", owner, serial, classId, state);
  } else {
    object->AddToWorld(true);
  }
  // The creation reference: a rejected object goes with it.
  object->Release();

  if (LuaGlobalCall call{m_lua, "ObjectAdd"}) {
    lua_pushnumber(m_lua, owner);
    lua_pushnumber(m_lua, serial);
    lua_pushnumber(m_lua, classId);
    call.Run(3, true);
  }
}

void ClientEngine::ObjectRemove(uint16_t owner, uint16_t serial) {
  DeliverScriptLogLines();
  if (NamesOwnObject(m_objects, "ObjectRemove", owner, serial)) return;
  const bool found = m_objects.RemoveObject(MakeObjectKey(owner, serial), true);
  if (LuaGlobalCall call{m_lua, found ? "ObjectRemove" : "UnknownObjectRemove"}) {
    lua_pushnumber(m_lua, owner);
    lua_pushnumber(m_lua, serial);
    call.Run(2, true);
  }
}

void ClientEngine::ObjectUpdate(uint16_t owner, uint16_t serial, EncodeBuffer* state) {
  DeliverScriptLogLines();
  if (NamesOwnObject(m_objects, "ObjectUpdate", owner, serial)) return;
  const ObjectKey key = MakeObjectKey(owner, serial);
  Object* object = m_objects.GetObjectByID(key);
  if (!object) {
    if (LuaGlobalCall call{m_lua, "UnknownObjectUpdate"}) {
      lua_pushnumber(m_lua, owner);
      lua_pushnumber(m_lua, serial);
      PushBufferCopy(m_lua, state);
      call.Run(3, true);
    }
    return;
  }

  object->ReadState(state);
  if (HasHugePosition(*object)) {
    SayHugeState(PacketLines(), "update", owner, serial, static_cast<uint32_t>(object->classId), state);
    m_objects.RemoveObject(key, true);
  }

  if (LuaGlobalCall call{m_lua, "ObjectUpdate"}) {
    lua_pushnumber(m_lua, owner);
    lua_pushnumber(m_lua, serial);
    call.Run(2, true);
  }
}

void ClientEngine::UserAdd(uint16_t user, uint32_t value, EncodeBuffer* data) {
  DeliverScriptLogLines();
  if (LuaGlobalCall call{m_lua, "UserAdd"}) {
    lua_pushnumber(m_lua, user);
    lua_pushnumber(m_lua, value);
    PushBufferCopy(m_lua, data);
    call.Run(3, true);
  }
}

void ClientEngine::UserRemove(uint16_t user) {
  DeliverScriptLogLines();
  if (LuaGlobalCall call{m_lua, "UserRemove"}) {
    lua_pushnumber(m_lua, user);
    call.Run(1, true);
  }
  m_objects.RemoveOwnerObjects(user);
}

void ClientEngine::UserUpdate(uint16_t user, EncodeBuffer* data) {
  DeliverScriptLogLines();
  if (LuaGlobalCall call{m_lua, "UserUpdate"}) {
    lua_pushnumber(m_lua, user);
    PushBufferCopy(m_lua, data);
    call.Run(2, true);
  }
}

void ClientEngine::ServerNotify(uint8_t code, EncodeBuffer* message) {
  DeliverScriptLogLines();
  if (LuaGlobalCall call{m_lua, "ServerNotify"}) {
    lua_pushnumber(m_lua, code);
    PushBufferCopy(m_lua, message);
    call.Run(2, false);
  }
}
