// The OEObject class: the value operations, identity, kinematics, distances
// and life in the world. The object commands are in oeobjectcommands.cpp.
#include "lua/oeobject.h"

#include <cmath>
#include <new>

#include "lua/base/luaargs.h"
#include "lua/base/luanumbers.h"
#include "lua/eventbuffer.h"
#include "lua/objecthold.h"
#include "objectengine/collisionrecord.h"
#include "objectengine/modelqueries.h"
#include "objectengine/objectmanager.h"
#include "objectengine/oe.h"
#include "objects/object.h"
#include "objects/shiptypes.h"
#include "objects/wgafobject.h"

// PushNewOEObject finds the metatable under this name, so RegisterOEObjectClass has to run before
// the first value is pushed.
const char LuaOEObject::className[] = "OEObject";

// The order is the class's surface: scripts and tools list it as it is.
const LuaClassBinding<LuaOEObject>::RegType LuaOEObject::methods[] = {
    {"IsNotNULL", &LuaOEObject::IsNotNULL},
    {"ID", &LuaOEObject::ID},
    {"IsValid", &LuaOEObject::IsValid},
    {"Node", &LuaOEObject::Node},
    {"ObjectID", &LuaOEObject::ObjectID},
    {"GetObjectType", &LuaOEObject::GetObjectType},
    {"GetClassType", &LuaOEObject::GetClassType},
    {"GetGenericClassType", &LuaOEObject::GetGenericClassType},
    {"GetParentID", &LuaOEObject::GetParentID},
    {"GetParameter", &LuaOEObject::GetParameter},
    {"GetDescription", &LuaOEObject::GetDescription},
    {"SetDescription", &LuaOEObject::SetDescription},
    {"Release", &LuaOEObject::Release},
    {"GetTrajectory", &LuaOEObject::GetTrajectory},
    {"SetTrajectory", &LuaOEObject::SetTrajectory},
    {"GetPosition", &LuaOEObject::GetPosition},
    {"GetWorldPosition", &LuaOEObject::GetWorldPosition},
    {"SetPosition", &LuaOEObject::SetPosition},
    {"GetOrientation", &LuaOEObject::GetOrientation},
    {"SetOrientation", &LuaOEObject::SetOrientation},
    {"GetWorldAxis_t", &LuaOEObject::GetAxis},
    {"GetAxis_t", &LuaOEObject::GetAxis},
    {"VelocityOf", &LuaOEObject::VelocityOf},
    {"GetRadius", &LuaOEObject::GetRadius},
    {"SetRadius", &LuaOEObject::SetRadius},
    {"GetMass", &LuaOEObject::GetMass},
    {"GetBaseMass", &LuaOEObject::GetBaseMass},
    {"SetMass", &LuaOEObject::SetMass},
    {"SetDynamic", &LuaOEObject::SetDynamic},
    {"GetVolume", &LuaOEObject::GetVolume},
    {"GetControls", &LuaOEObject::GetControls},
    {"DistanceExact", &LuaOEObject::DistanceExact},
    {"DistanceCenter", &LuaOEObject::DistanceCenter},
    {"DistancePoint", &LuaOEObject::DistancePoint},
    {"DistanceCenterPoint", &LuaOEObject::DistanceCenterPoint},
    {"IsNearInFront", &LuaOEObject::IsNearInFront},
    {"GetHealth", &LuaOEObject::GetHealth},
    {"GetDamageAmount", &LuaOEObject::GetDamageAmount},
    {"ApplyDamage", &LuaOEObject::ApplyDamage},
    {"Explode", &LuaOEObject::Explode},
    {"Unexplode", &LuaOEObject::Unexplode},
    {"PseudoExplode", &LuaOEObject::PseudoExplode},
    {"SetVisibility", &LuaOEObject::SetVisibility},
    {"SetDisabledTag", &LuaOEObject::SetDisabledTag},
    {"GetDisabledTag", &LuaOEObject::GetDisabledTag},
    {"SetRadarBlipType", &LuaOEObject::SetRadarBlipType},
    {"SetHUDIconType", &LuaOEObject::SetHUDIconType},
    {"SetOverlayIndex", &LuaOEObject::SetOverlayIndex},
    {"GetOverlayIndex", &LuaOEObject::GetOverlayIndex},
    {"SetColor", &LuaOEObject::SetColor},
    {"GetColor", &LuaOEObject::GetColor},
    {"SetTarget", &LuaOEObject::SetTarget},
    {"SetCargoType", &LuaOEObject::SetCargoType},
    {"GetCargoType", &LuaOEObject::GetCargoType},
    {"SetCargoQuantity", &LuaOEObject::SetCargoQuantity},
    {"GetCargoQuantity", &LuaOEObject::GetCargoQuantity},
    {"SetCargoData", &LuaOEObject::SetCargoData},
    {"GetCargoData", &LuaOEObject::GetCargoData},
    {"SetZoneExtents", &LuaOEObject::SetZoneExtents},
    {"GetZoneExtents", &LuaOEObject::GetZoneExtents},
    {"SetPowerupTimeout", &LuaOEObject::SetPowerupTimeout},
    {"GetPowerupTimeout", &LuaOEObject::GetPowerupTimeout},
    {"SetInvulnerableTimer", &LuaOEObject::SetInvulnerableTimer},
    {"GetInvulnerableTimer", &LuaOEObject::GetInvulnerableTimer},
    {"SetShieldStrength", &LuaOEObject::SetShieldStrength},
    {"GetShieldStrength", &LuaOEObject::GetShieldStrength},
    {"SetShieldMaxStrength", &LuaOEObject::SetShieldMaxStrength},
    {"GetShieldMaxStrength", &LuaOEObject::GetShieldMaxStrength},
    {"SetShieldRechargeRate", &LuaOEObject::SetShieldRechargeRate},
    {"GetShieldRechargeRate", &LuaOEObject::GetShieldRechargeRate},
    {"SetOwnerChar", &LuaOEObject::SetOwnerChar},
    {"GetOwnerChar", &LuaOEObject::GetOwnerChar},
    {"SetOwnerGroup", &LuaOEObject::SetOwnerGroup},
    {"GetOwnerGroup", &LuaOEObject::GetOwnerGroup},
    {"SetOwnerNode", &LuaOEObject::SetOwnerNode},
    {"GetOwnerNode", &LuaOEObject::GetOwnerNode},
    {"GetNumExtraNodes", &LuaOEObject::GetNumExtraNodes},
    {"GetExtraNode", &LuaOEObject::GetExtraNode},
    {"Create", &LuaOEObject::Create},
    {"AddToWorld", &LuaOEObject::AddToWorld},
    {"RemoveFromWorld", &LuaOEObject::RemoveFromWorld},
    {"AddChild", &LuaOEObject::AddChild},
    {"SendUpdate", &LuaOEObject::SendUpdate},
    {"GetState", &LuaOEObject::GetState},
    {"SetState", &LuaOEObject::SetState},
    {nullptr, nullptr},
};

// A virtual method or a second field would make the value larger and trip this.
static_assert(sizeof(LuaOEObject) == sizeof(Object*), "a value is one object reference");

// ---- value operations ----

void SetObjectRef(Object** slot, Object* object) {
  // The new object is counted before the old one is released. Storing the same object again with a
  // count of 1 then goes 1, 2, 1, where the other order would reach 0 and destroy it.
  if (object) object->AddRef();
  Object* old = *slot;
  *slot = object;
  // Released after the slot changed: a destructor that reaches this slot
  // again finds it consistent.
  if (old) old->Release();
}

// Clears through SetObjectRef, so the slot is already null while the release runs.
LuaOEObject::~LuaOEObject() { SetObjectRef(&m_object, nullptr); }

// Returns the address of the value's slot, not the object. The slot may hold null, and no
// reference is added, so callers wrap the object in an ObjectHold before doing longer work.
Object** CheckOEObject(lua_State* L, int index) { return &LuaClassBinding<LuaOEObject>::Check(L, index)->m_object; }

Object** PushNewOEObject(lua_State* L) {
  void* block = lua_newuserdata(L, sizeof(LuaOEObject));
  // Construction comes before the metatable, so a finalizer can't meet raw memory, and before the
  // slot is handed out, because SetObjectRef reads the old content and releases it.
  auto* value = new (block) LuaOEObject();
  luaL_getmetatable(L, LuaOEObject::className);
  lua_setmetatable(L, -2);
  return &value->m_object;
}

// Null becomes nil, not an empty value, so a script can test the result directly. The new value
// takes its own reference and the caller keeps the one it had.
void PushOEObject(lua_State* L, Object* object) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  SetObjectRef(PushNewOEObject(L), object);
}

void RegisterOEObjectClass(lua_State* L) { LuaClassBinding<LuaOEObject>::Register(L); }

// Marks the stored rotation and inertia as out of date. Code that writes the orientation field
// directly has to call this, since the write changes neither flag.
void ClearCachedTransform(Object* object) {
  object->rotationValid = 0;
  object->inertiaValid = 0;
}

namespace {

PoseBlock PoseOf(Object* object) {
  PoseBlock pose;
  pose.position = object->position;
  pose.scale = object->scale;
  pose.rotation = object->GetRotationMatrix();
  return pose;
}

constexpr float kFarAway = 1e30f;
// What DistanceExact answers when a side has no model to measure.
constexpr lua_Number kNoModelDistance = 1e30;

}  // namespace

// ---- identity and state ----

int LuaOEObject::IsNotNULL(lua_State* L) {
  // Tells only that a reference is held; the object may be outside the world, which IsValid
  // reports.
  lua_pushboolean(L, m_object != nullptr);
  return 1;
}

int LuaOEObject::ID(lua_State* L) {
  // An empty value answers 0 here and in Node, while ObjectID and the type getters answer nothing.
  lua_pushnumber(L, m_object ? static_cast<lua_Number>(m_object->id) : 0);
  return 1;
}

int LuaOEObject::IsValid(lua_State* L) {
  // Reads the same flag that AddToWorld and RemoveFromWorld consult before they act.
  lua_pushboolean(L, m_object && m_object->valid);
  return 1;
}

int LuaOEObject::Node(lua_State* L) {
  lua_pushnumber(L, m_object ? m_object->Owner() : 0);
  return 1;
}

int LuaOEObject::ObjectID(lua_State* L) {
  if (!m_object) return 0;
  lua_pushnumber(L, m_object->Serial());
  return 1;
}

int LuaOEObject::GetObjectType(lua_State* L) {
  if (!m_object) return 0;
  lua_pushnumber(L, m_object->classId);
  return 1;
}

int LuaOEObject::GetClassType(lua_State* L) {
  if (!m_object) return 0;
  lua_pushnumber(L, m_object->category);
  return 1;
}

int LuaOEObject::GetGenericClassType(lua_State* L) {
  if (!m_object) return 0;
  lua_pushnumber(L, m_object->genericType);
  return 1;
}

int LuaOEObject::GetParentID(lua_State* L) {
  // A missing parent returns no values, not zeros; otherwise the parent's owner comes first and
  // its serial second.
  if (!m_object || !m_object->parent) return 0;
  lua_pushnumber(L, m_object->parent->Owner());
  lua_pushnumber(L, m_object->parent->Serial());
  return 2;
}

int LuaOEObject::GetParameter(lua_State* L) {
  ObjectHold self(m_object);
  if (!self.get()) return 0;
  const char* key = luaL_checkstring(L, 1);
  // Reduces the class id as CreateScriptObject does, so ids that differ only by 32768 read the
  // same parameters.
  ObjectDef* definition =
      g_object_manager ? g_object_manager->FindDef(static_cast<uint32_t>(self.get()->classId) % 32768) : nullptr;
  const char* value = definition ? definition->GetParameter(key) : nullptr;
  if (!value) return 0;
  // Lua copies the text, so the script's string doesn't depend on the definition's storage.
  lua_pushstring(L, value);
  return 1;
}

int LuaOEObject::Release(lua_State*) {
  // Drops the reference at once instead of waiting for the collector. The value stays usable but
  // empty, and a second call finds null and does nothing.
  SetObjectRef(&m_object, nullptr);
  return 0;
}

// ---- kinematics ----

int LuaOEObject::GetTrajectory(lua_State* L) {
  Object* o = m_object;
  if (!o) {
    lua_pushnil(L);
    return 1;
  }
  // The fields are copied out before the table is built, so the object isn't read again once Lua
  // starts allocating; that is why no hold is taken here.
  Trajectory record;
  record.position = o->position;
  record.velocity = o->velocity;
  record.angularVelocity = o->angularVelocity;
  record.orientation = o->orientation;
  PushTrajectoryTable(L, record);
  return 1;
}

int LuaOEObject::SetTrajectory(lua_State* L) {
  // The code below uses the held pointer and not m_object: a script run while the table is read
  // could call Release on this very value and empty the slot.
  ObjectHold self(m_object);
  Object* o = self.get();
  if (!o) return 0;
  luaL_checktype(L, 1, LUA_TTABLE);
  Trajectory record;
  // The whole table is read into a local record first, so an error raised by a bad entry leaves
  // the object as it was.
  ReadTrajectoryTable(&record, L, 1);
  o->position = record.position;
  o->velocity = record.velocity;
  o->angularVelocity = record.angularVelocity;
  o->orientation = record.orientation;
  ClearCachedTransform(o);
  return 0;
}

int LuaOEObject::GetPosition(lua_State* L) {
  ObjectHold self(m_object);
  Object* o = self.get();
  if (!o) return 0;
  // With a vector argument the position is written into that vector and nothing is returned, which
  // spares the script a new userdata per call. Without one a new vector is pushed.
  if (!lua_isnoneornil(L, 1)) {
    *CheckGVector(L, 1) = o->position;
    return 0;
  }
  PushVector(L, o->position);
  return 1;
}

int LuaOEObject::GetWorldPosition(lua_State* L) {
  ObjectHold self(m_object);
  if (!self.get()) return 0;
  // The same field that GetPosition reads, but without the form that fills a given vector.
  PushVector(L, self.get()->position);
  return 1;
}

int LuaOEObject::SetPosition(lua_State* L) {
  ObjectHold self(m_object);
  Object* o = self.get();
  if (!o) return 0;
  o->position = *CheckGVector(L, 1);
  ClearCachedTransform(o);
  return 0;
}

int LuaOEObject::GetOrientation(lua_State* L) {
  ObjectHold self(m_object);
  if (!self.get()) return 0;
  *PushNewQuaternion(L) = self.get()->orientation;
  return 1;
}

int LuaOEObject::SetOrientation(lua_State* L) {
  ObjectHold self(m_object);
  Object* o = self.get();
  if (!o) return 0;
  o->orientation = *CheckQuaternion(L, 1);
  ClearCachedTransform(o);
  return 0;
}

int LuaOEObject::GetAxis(lua_State* L) {
  ObjectHold self(m_object);
  if (!self.get()) return 0;
  // Kept in a local because the next line passes a pointer to its first element, which has to stay
  // good while the table is built.
  const Matrix3 rows = self.get()->GetRotationMatrix();
  PushMatrixTable(L, &rows.m[0][0]);
  return 1;
}

int LuaOEObject::VelocityOf(lua_State* L) {
  ObjectHold self(m_object);
  if (!self.get()) return 0;
  const Float3 point = *CheckGVector(L, 1);
  PushVector(L, self.get()->GetPointVelocity(point));
  return 1;
}

int LuaOEObject::GetRadius(lua_State* L) {
  if (!m_object) return 0;
  return PushFloat(L, m_object->radius);
}

int LuaOEObject::SetRadius(lua_State* L) {
  ObjectHold self(m_object);
  if (!self.get()) return 0;
  float radius = LooseFloat(L, 1);
  // Goes through a command and not the field, so the object decides what to do with the value. The
  // command receives a pointer to a float, unlike the integer commands of the OE table.
  self.get()->Do(91, &radius);
  return 0;
}

int LuaOEObject::GetMass(lua_State* L) {
  if (!m_object) return 0;
  return PushFloat(L, m_object->mass);
}

int LuaOEObject::GetBaseMass(lua_State* L) {
  if (!m_object) return 0;
  return PushFloat(L, m_object->baseMass);
}

int LuaOEObject::SetMass(lua_State* L) {
  ObjectHold self(m_object);
  if (!self.get()) return 0;
  self.get()->SetMass(LooseFloat(L, 1));
  return 0;
}

int LuaOEObject::SetDynamic(lua_State* L) {
  if (!m_object) return 0;
  // Follows Lua's idea of truth: the number 0 counts as true, while nil, false or no argument
  // switches it off.
  m_object->dynamic = lua_toboolean(L, 1) ? 1 : 0;
  return 0;
}

int LuaOEObject::GetVolume(lua_State* L) {
  Object* o = m_object;
  // Only shape kinds 1 and 2 answer a volume; other kinds, or an object without a model, return
  // nothing.
  if (!o || !o->model || (o->shapeKind != 1 && o->shapeKind != 2)) return 0;
  return PushFloat(L, o->model->volume);
}

int LuaOEObject::GetControls(lua_State* L) {
  ObjectHold self(m_object);
  // Stays null when the object has no controls to give, and that, not the result of Do, decides
  // between a table and nil.
  ShipControls* controls = nullptr;
  // A ship hands out its record without counting the command as answered:
  // the record itself is the answer.
  if (self.get()) self.get()->Do(2, &controls);
  if (!controls) {
    lua_pushnil(L);
    return 1;
  }
  // Copied because the record belongs to the object, and the pushes below allocate and may run
  // finalizers.
  const ShipControls copy = *controls;
  lua_createtable(L, 0, 4);
  PushVector(L, {copy.value[ShipControls::kTurnX], copy.value[ShipControls::kTurnY], copy.value[ShipControls::kTurnZ]});
  lua_setfield(L, -2, "spin");
  PushVector(
      L, {copy.value[ShipControls::kThrustX], copy.value[ShipControls::kThrustY], copy.value[ShipControls::kThrottle]});
  lua_setfield(L, -2, "thrust");
  PushFloat(L, copy.value[ShipControls::kBrake]);
  lua_setfield(L, -2, "brake");
  PushFloat(L, copy.value[ShipControls::kTurbo]);
  lua_setfield(L, -2, "turbo");
  return 1;
}

// ---- distances and tests ----

int LuaOEObject::DistanceExact(lua_State* L) {
  ObjectHold self(m_object);
  // Anything but exactly one argument gives no answer, not an error, as in the other distance
  // methods.
  if (!self.get() || lua_gettop(L) != 1) return 0;
  ObjectHold other(ObjectArg(L, 1));
  if (!other.get()) return 0;
  Object* a = self.get();
  Object* b = other.get();
  // Start as the two centres, so without a model on one side the script still gets three values:
  // 1e30 and both positions.
  Float3 closestA = a->position, closestB = b->position;
  if (a->model && b->model) {
    PushFloat(L, ModelDistance(a->model, b->model, PoseOf(a), PoseOf(b), &closestA, &closestB));
  } else {
    lua_pushnumber(L, kNoModelDistance);
  }
  PushVector(L, closestA);
  PushVector(L, closestB);
  return 3;
}

int LuaOEObject::DistanceCenter(lua_State* L) {
  ObjectHold self(m_object);
  if (!self.get() || lua_gettop(L) != 1) return 0;
  ObjectHold other(ObjectArg(L, 1));
  Object* b = other.get();
  if (!b) return 0;
  Object* a = self.get();
  // For the object itself the answer is 0 and its own position, without measuring its model.
  if (a == b) {
    PushFloat(L, 0);
    PushVector(L, a->position);
    return 2;
  }
  Float3 closest = b->position;
  // Measures from this object's centre to the other one's model, so a:DistanceCenter(b) and
  // b:DistanceCenter(a) can differ.
  const float distance = DistanceToObjectModel(b->model, b->position, b->GetRotationMatrix(), b->scale, a->position,
                                               &closest, nullptr, kFarAway);
  PushFloat(L, distance);
  PushVector(L, closest);
  return 2;
}

int LuaOEObject::DistancePoint(lua_State* L) {
  ObjectHold self(m_object);
  Object* o = self.get();
  if (!o || lua_gettop(L) != 1) return 0;
  const Float3 point = *CheckGVector(L, 1);
  Float3 closest = o->position;
  // Measures to this object's own model, whereas DistanceCenter measures to the model of its
  // argument.
  const float distance = DistanceToObjectModel(o->model, o->position, o->GetRotationMatrix(), o->scale, point, &closest,
                                               nullptr, kFarAway);
  PushFloat(L, distance);
  PushVector(L, closest);
  return 2;
}

int LuaOEObject::DistanceCenterPoint(lua_State* L) {
  Object* o = m_object;
  if (!o || lua_gettop(L) != 1) return 0;
  const Float3 d = o->position - *CheckGVector(L, 1);
  // The square of the distance, with no root taken: an offset of (3, 4, 0) answers 25, not 5, so
  // scripts have to compare it with a squared range.
  return PushFloat(L, d.x * d.x + d.y * d.y + d.z * d.z);
}

// Tests whether this object lies in front of the one given. The range is compared with the squared
// distance, and the cone is the cosine of the largest angle allowed. Say the other stands at the
// origin with a third matrix row of (0, 0, 1) and this one is at (3, 0, 4): s is 25 and the facing
// 4 / 5 = 0.8. Range 30 with cone 0.7 answers 25; cone 0.9 or range 10 answers nil.
int LuaOEObject::IsNearInFront(lua_State* L) {
  ObjectHold self(m_object);
  // An empty value skips reading its argument and goes straight to the nil answer.
  ObjectHold other(self.get() ? ObjectArg(L, 1) : nullptr);
  Object* a = self.get();
  Object* b = other.get();
  if (a && b) {
    const float range = LooseFloat(L, 2);
    const double cone = LooseNumber(L, 3);
    // Points from the other object to this one, which fixes whose front is tested.
    const Float3 v = a->position - b->position;
    const float s = v.x * v.x + v.y * v.y + v.z * v.z;
    // Two objects in one place have no direction between them.
    if (range > s && s > 0) {
      const float length = std::sqrt(s);
      const Matrix3& m = b->GetRotationMatrix();
      const float facing = (v.x * m.m[2][0] + v.y * m.m[2][1] + v.z * m.m[2][2]) / length;
      if (cone < facing) return PushFloat(L, s);
    }
  }
  lua_pushnil(L);
  return 1;
}

// ---- life in the world ----

Object* CreateScriptObject(lua_State* L) {
  // Returns a new object with one reference that the caller has to release, or null when the name
  // or the engine isn't there. A wrong type for the name or the table raises. Nothing here calls
  // AddToWorld; that is left to a separate script call.
  const char* name = luaL_checkstring(L, 1);
  luaL_checktype(L, 2, LUA_TTABLE);
  Trajectory record;
  ReadTrajectoryTable(&record, L, 2);
  lua_getfield(L, 2, "parent");
  // An empty value there means no parent.
  ObjectHold parent(lua_isnil(L, -1) ? nullptr : ObjectArg(L, lua_gettop(L)));
  // Popped only after the hold is taken: a parent supplied by an __index function may have no
  // other reference than this stack slot.
  lua_pop(L, 1);
  // Only the low 16 bits count, so 65536 becomes 0 and falls back to the local owner below.
  const uint16_t owner = lua_isnoneornil(L, 3) ? 0 : static_cast<uint16_t>(NumberToUint32(LooseNumber(L, 3)));
  // Shifted down by 32767 and cut to 16 bits: 32768 gives 1 and 40000 gives 7233. Smaller numbers
  // wrap, so 0 gives 32769.
  const uint16_t hint = lua_isnoneornil(L, 4) ? 0 : static_cast<uint16_t>(NumberToUint32(LooseNumber(L, 4)) - 32767u);

  ObjectDef* named = g_object_manager ? g_object_manager->FindDefByName(name) : nullptr;
  // Leaves before AllocateId, so an unknown name doesn't use up an id.
  if (!named || !g_object_engine) return nullptr;
  const uint32_t classId = named->classId;
  // An owner of 0, given or left out, means the engine's local owner.
  const uint16_t keyOwner = owner ? owner : g_object_engine->GetLocalOwner();
  ObjectKey key = MakeObjectKey(keyOwner, hint);
  g_object_engine->AllocateId(key, keyOwner);

  _object spawn;
  spawn.position = record.position;
  spawn.velocity = record.velocity;
  spawn.orientation = record.orientation;
  spawn.angularVelocity = record.angularVelocity;
  spawn.time = 0;
  spawn.id = key;
  spawn.classId = static_cast<int32_t>(classId);
  // The instance comes from the definition under the reduced id, while the spawn record carries
  // the full class id of the named one.
  ObjectDef* definition = g_object_manager->FindDef(classId % 32768);
  Object* object = definition ? definition->CreateInstance(&spawn) : nullptr;
  // With a parent, the position and orientation from the table also go to AddChild, the way
  // LuaOEObject::AddChild passes its offset.
  if (object && parent.get()) parent.get()->AddChild(object, spawn.position, spawn.orientation);
  return object;
}

int LuaOEObject::Create(lua_State* L) {
  if (lua_gettop(L) < 2) return 0;
  Object* object = CreateScriptObject(L);
  // Replaces whatever the value held, also with null after a failed creation. An error raised
  // inside CreateScriptObject comes before this, so the old object is then kept.
  SetObjectRef(&m_object, object);
  if (!object) return 0;
  lua_pushboolean(L, 1);
  // The value keeps the only reference of the new object.
  object->Release();
  return 1;
}

int LuaOEObject::AddToWorld(lua_State* L) {
  // Without an argument the object is added as networked; OE.AddToWorld has no such default and
  // wants both arguments.
  const bool networked = lua_gettop(L) == 0 ? true : CheckBoolean(L, 1) != 0;
  ObjectHold self(m_object);
  Object* o = self.get();
  if (!o || !g_object_engine) return 0;
  if (!o->valid) o->AddToWorld(networked);
  lua_pushboolean(L, 1);
  return 1;
}

int LuaOEObject::RemoveFromWorld(lua_State* L) {
  ObjectHold self(m_object);
  Object* o = self.get();
  if (!o) return 0;
  // An object outside the world is left alone and the answer is still true. Unlike AddToWorld,
  // this doesn't ask for an engine.
  if (o->valid) o->RemoveFromWorld();
  lua_pushboolean(L, 1);
  return 1;
}

int LuaOEObject::AddChild(lua_State* L) {
  if (lua_gettop(L) < 2) return 0;
  ObjectHold self(m_object);
  ObjectHold child(ObjectArg(L, 1));
  luaL_checktype(L, 2, LUA_TTABLE);
  Trajectory offset;
  ReadTrajectoryTable(&offset, L, 2);
  if (!self.get() || !child.get()) return 0;
  // Only the position and orientation of the table are used; velocities given in it have no
  // effect.
  self.get()->AddChild(child.get(), offset.position, offset.orientation);
  lua_pushboolean(L, 1);
  return 1;
}

int LuaOEObject::SendUpdate(lua_State*) {
  Object* o = m_object;
  // Only queues the object, and ProcessUpdateQueue, which DoFrame calls after its steps, does the
  // rest. An object outside the world is passed over without a word to the script.
  if (o && o->valid && g_object_engine) g_object_engine->QueueUpdate(o);
  return 0;
}

int LuaOEObject::GetState(lua_State* L) {
  if (lua_gettop(L) < 1) return 0;
  ObjectHold self(m_object);
  EncodeBuf* buffer = CheckEventBuffer(L, 1);
  // Only networked classes have a state to exchange.
  auto* o = dynamic_cast<WGAFObject*>(self.get());
  // A null pointer passes through dynamic_cast as null, so an empty value needs no test of its
  // own. The buffer was checked before, so a wrong argument raises even then.
  if (o) o->WriteState(buffer);
  return 0;
}

int LuaOEObject::SetState(lua_State* L) {
  if (lua_gettop(L) < 1) return 0;
  ObjectHold self(m_object);
  EncodeBuf* buffer = CheckEventBuffer(L, 1);
  auto* o = dynamic_cast<WGAFObject*>(self.get());
  // For an object of another kind the buffer is left unread, so a script reading on from it starts
  // where it stood.
  if (o) o->ReadState(buffer);
  return 0;
}
