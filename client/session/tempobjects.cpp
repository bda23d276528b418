/*
 * Decodes records into objects of the local world and removes them again. A record starts with an
 * owner and a serial, which together make the object's key, so a delete finds what a create added
 * under the same pair. Both create paths then read a class id, look up its definition, make an
 * instance and pass it to AddLocally. They differ in what follows the class id: a position and
 * orientation, or a packet with the object's state.
 */
#include "client/session/tempobjects.h"

#include "lua/eventbuffer.h"
#include "objectengine/objectmanager.h"
#include "objectengine/oe.h"
#include "objects/object.h"
#include "wgafnet/fieldcoder.h"
#include "wgafnet/msgbuf.h"

namespace {

constexpr int kOwnerContext = 7;
constexpr int kSerialContext = 8;
constexpr int kClassContext = 10;
constexpr int kStateContext = 12;
constexpr int kPositionContext = 22;
constexpr int kOrientationContext = 19;
constexpr int kOrientationBits = 7;

struct RecordHead {
  uint16_t owner = 0;
  uint16_t serial = 0;
  uint16_t classId = 0;
};

bool ReadKey(FieldReader& in, RecordHead& head) {
  // Fields come off the record in order, so the owner is read in its own statement before the
  // serial.
  const bool owner = in.Short(head.owner, kOwnerContext);
  return owner && in.Short(head.serial, kSerialContext);
}

bool ReadHead(FieldReader& in, RecordHead& head) {
  return ReadKey(in, head) && in.Short(head.classId, kClassContext);
}

ObjectDef* FindClass(uint16_t classId) {
  // The top bit is masked off for the lookup only: 0x8005 finds definition 5, while the callers
  // keep the full id in the trajectory.
  return g_object_manager && g_object_engine ? g_object_manager->FindDef(classId & 0x7fffu) : nullptr;
}

// Adds the new object, which the caller created, to the world without the
// server hearing of it, and drops the creation reference.
void AddLocally(Object* object) {
  // The world has to take the object before the release, or dropping the creation reference could
  // destroy it.
  object->AddToWorld(false);
  object->Release();
}

int PushResult(lua_State* L, bool result) {
  lua_pushboolean(L, result ? 1 : 0);
  return 1;
}

}  // namespace

bool CreateTempEntity(EncodeBuffer& record) {
  RecordHead head;
  _object trajectory;
  {
    FieldReader in(record);
    if (!ReadHead(in, head)) return false;
    trajectory.position.x = in.Float(kPositionContext);
    trajectory.position.y = in.Float(kPositionContext);
    trajectory.position.z = in.Float(kPositionContext);
    Quat& q = trajectory.orientation;
    // The orientation comes last: when it can be read, so could the position.
    if (!in.Quaternion(q.x, q.y, q.z, q.w, kOrientationContext, kOrientationBits)) return false;
  }

  ObjectDef* definition = FindClass(head.classId);
  if (!definition) return false;
  trajectory.id = MakeObjectKey(head.owner, head.serial);
  trajectory.classId = head.classId;
  trajectory.time = g_object_engine->m_TimeMs;
  Object* object = definition->CreateInstance(&trajectory);
  if (!object) return false;
  AddLocally(object);
  return true;
}

bool CreateTempObject(EncodeBuffer& record) {
  RecordHead head;
  bool read = false;
  {
    // The block ends the reader's life before GetPacket goes on with the same record.
    FieldReader in(record);
    read = ReadHead(in, head);
  }
  if (!read) return false;
  ObjectDef* definition = FindClass(head.classId);
  if (!definition) return false;
  // The state is read before anything is made, so a record cut short adds
  // nothing.
  GKHandle<BufferedEncodeBuffer> state = record.GetPacket(kStateContext);
  if (!state) return false;

  _object trajectory;
  trajectory.id = MakeObjectKey(head.owner, head.serial);
  trajectory.classId = head.classId;
  Object* object = definition->CreateInstance(&trajectory);
  if (!object) return false;
  state->StartRead();
  // The state is filled in before AddLocally, so the object enters the world complete.
  object->ReadState(state.Get());
  AddLocally(object);
  return true;
}

bool DeleteTempObject(EncodeBuffer& record) {
  RecordHead head;
  bool read = false;
  {
    // The key alone identifies the object, so a class id after it stays unread.
    FieldReader in(record);
    read = ReadKey(in, head);
  }
  if (!read || !g_object_engine) return false;
  return g_object_engine->RemoveObject(MakeObjectKey(head.owner, head.serial), true);
}

int LuaCreateTempEntity(lua_State* L) {
  // Without an argument the script gets no result at all, not false.
  if (lua_gettop(L) < 1) return 0;
  return PushResult(L, CreateTempEntity(*CheckEventBuffer(L, 1)));
}

int LuaCreateTempObject(lua_State* L) {
  if (lua_gettop(L) < 1) return 0;
  return PushResult(L, CreateTempObject(*CheckEventBuffer(L, 1)));
}

int LuaDeleteTempObject(lua_State* L) {
  if (lua_gettop(L) >= 1) DeleteTempObject(*CheckEventBuffer(L, 1));
  return 0;
}
