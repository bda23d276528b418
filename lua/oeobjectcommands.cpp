// The OEObject methods that work through object commands: each sends one
// command number with its data and reads back what the object answered.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "lua/base/luaargs.h"
#include "lua/base/luanumbers.h"
#include "lua/eventbuffer.h"
#include "lua/objecthold.h"
#include "lua/oeobject.h"
#include "objects/extranode.h"
#include "objects/object.h"
#include "objects/shiptypes.h"

namespace {

// Passes script calls on to the engine object in m_object through Do, which takes a command number
// and an untyped pointer. The one-line methods share the Send and Ask helpers, which fix the type
// behind that pointer; the longer ones build their own data. Nothing here checks that the type
// suits the command, so number and helper must be changed together. On an empty value no command
// is sent and the script gets no results.
constexpr int32_t kShipClassType = 1;

// Sends the argument as an int (a loose number).
int SendInt(Object* object, lua_State* L, int command) {
  ObjectHold hold(object);
  if (!object) return 0;
  int32_t value = LenientInt32(L, 1);
  object->Do(command, &value);
  return 0;
}

// Sends the argument as an int (a checked number); 0 is sent unless skipZero.
int SendCheckedInt(Object* object, lua_State* L, int command, bool skipZero) {
  ObjectHold hold(object);
  if (!object) return 0;
  int32_t value = ClampToInt32(luaL_checknumber(L, 1));
  // Tested after the conversion: a cargo type of 0 is dropped here, while a cargo quantity of 0
  // goes out as command 13.
  if (skipZero && value == 0) return 0;
  object->Do(command, &value);
  return 0;
}

// Separate from SendInt because the object sees only raw memory: 1.0f read as an int would be
// 1065353216.
int SendFloat(Object* object, lua_State* L, int command) {
  ObjectHold hold(object);
  if (!object) return 0;
  float value = LooseFloat(L, 1);
  object->Do(command, &value);
  return 0;
}

// The int the object answers; nothing when it does not answer, or 0 when
// zeroWhenUnanswered.
int AskInt(Object* object, lua_State* L, int command, bool zeroWhenUnanswered) {
  ObjectHold hold(object);
  if (!object) return 0;
  int32_t value = 0;
  // The command is sent in either case; the flag only decides whether a false answer ends without
  // a result or goes on to push value, which starts at 0.
  if (!object->Do(command, &value) && !zeroWhenUnanswered) return 0;
  lua_pushnumber(L, value);
  return 1;
}

// The float the object answers, 0 when it does not answer.
int AskFloat(Object* object, lua_State* L, int command) {
  ObjectHold hold(object);
  if (!object) return 0;
  float value = 0;
  if (!object->Do(command, &value)) value = 0;
  return PushFloat(L, value);
}

int SendNothing(Object* object, int command) {
  ObjectHold hold(object);
  if (object) object->Do(command, nullptr);
  return 0;
}

// The owner setters announce what they set.
int SendOwnerValue(Object* object, lua_State* L, int command, const char* name) {
  if (!object) {
    std::printf("LuaOEObject::%s no obj!\n", name);
    std::fflush(stdout);
    return 0;
  }
  const int32_t value = LenientInt32(L, 1);
  std::printf("LuaOEObject::%s:%d\n", name, value);
  std::fflush(stdout);
  return SendInt(object, L, command);
}

// The object's extra nodes, or null when it does not answer.
const ExtraNodeList* ExtraNodesOf(Object* object) {
  // Command 22 writes the list's address into the pointer, so the list is not copied. The callers
  // test object for null first and keep their hold while they read the list.
  ExtraNodeList* list = nullptr;
  if (!object->Do(22, &list)) return nullptr;
  return list;
}

}  // namespace

int LuaOEObject::GetDescription(lua_State* L) {
  ObjectHold self(m_object);
  if (!self.get()) return 0;
  const char* text = nullptr;
  if (!self.get()->Do(5, &text) || !text) return 0;
  lua_pushstring(L, text);
  return 1;
}

int LuaOEObject::SetDescription(lua_State* L) {
  ObjectHold self(m_object);
  if (!self.get()) return 0;
  const int type = lua_type(L, 1);
  // Other types become null, which is still sent. lua_tostring turns a number into a string in its
  // stack slot, so the text stays valid during the command; it belongs to Lua, and the receiver
  // must not write through the pointer despite the const_cast.
  const char* text = type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tostring(L, 1) : nullptr;
  self.get()->Do(4, const_cast<char*>(text));
  return 0;
}

int LuaOEObject::GetHealth(lua_State* L) {
  ObjectHold self(m_object);
  if (!self.get()) return 0;
  ShipDamage* damage = nullptr;
  if (!self.get()->Do(7, &damage) || !damage) return 0;
  lua_pushnumber(L, damage->hull);
  lua_pushnumber(L, damage->maxHull);
  return 2;
}

int LuaOEObject::GetDamageAmount(lua_State* L) {
  ObjectHold self(m_object);
  // Checked before the empty test, so a wrong argument raises its error even on an empty value; an
  // empty OEObject is accepted and gives a null source.
  ObjectHold source(ObjectArg(L, 1));
  if (!self.get()) return 0;
  // Carries data both ways: source and kind go in, and the amounts, kind, damage type and battery
  // drain are read back once the object has answered.
  DamageRecord record;
  record.source = source.get();
  record.kind = 0;
  if (!self.get()->Do(9, &record)) return 0;
  PushVector(L, {record.amount[0], record.amount[1], record.amount[2]});
  lua_pushnumber(L, record.kind);
  lua_pushnumber(L, record.damageType);
  PushFloat(L, record.batteryDrain);
  return 4;
}

int LuaOEObject::ApplyDamage(lua_State* L) {
  ObjectHold self(m_object);
  const Float3 amount = *CheckGVector(L, 1);
  const int32_t mode = LenientInt32(L, 2);
  ObjectHold source(ObjectArg(L, 3));
  // Missing or nil selects kUnscaledDamage; a value that does not convert to a number raises an
  // error, even on an empty OEObject, as the null test comes later.
  const int32_t kind = lua_isnoneornil(L, 4) ? kUnscaledDamage : ClampToInt32(luaL_checknumber(L, 4));
  const float value = lua_isnoneornil(L, 5) ? 0.0f : CheckFloat(L, 5);
  if (!self.get()) return 0;
  DamageRecord record;
  record.source = source.get();
  record.amount[0] = amount.x;
  record.amount[1] = amount.y;
  record.amount[2] = amount.z;
  // The names cross over here: argument 2, called mode, fills record.kind, while argument 4,
  // called kind, fills record.damageType.
  record.kind = mode;
  record.batteryDrain = value;
  record.damageType = kind;
  self.get()->Do(10, &record);
  return 0;
}

int LuaOEObject::Explode(lua_State*) { return SendNothing(m_object, 14); }
int LuaOEObject::Unexplode(lua_State*) { return SendNothing(m_object, 15); }
int LuaOEObject::PseudoExplode(lua_State*) { return SendNothing(m_object, 16); }

int LuaOEObject::SetVisibility(lua_State* L) {
  ObjectHold self(m_object);
  if (!self.get()) return 0;
  // The flag travels as the data itself.
  const intptr_t shown = LenientInt32(L, 1);
  // A 0 arrives as a null pointer and a 1 as address 1, so the receiver must take the pointer's
  // value and not follow it.
  self.get()->Do(1, reinterpret_cast<void*>(shown));
  return 0;
}

int LuaOEObject::SetDisabledTag(lua_State* L) { return SendInt(m_object, L, 101); }
int LuaOEObject::GetDisabledTag(lua_State* L) { return AskInt(m_object, L, 102, false); }
int LuaOEObject::SetRadarBlipType(lua_State* L) { return SendInt(m_object, L, 85); }
int LuaOEObject::SetHUDIconType(lua_State* L) { return SendInt(m_object, L, 89); }
int LuaOEObject::SetOverlayIndex(lua_State* L) { return SendInt(m_object, L, 116); }
int LuaOEObject::GetOverlayIndex(lua_State* L) { return AskInt(m_object, L, 117, false); }

int LuaOEObject::SetColor(lua_State* L) {
  ObjectHold self(m_object);
  Object* o = self.get();
  if (!o) return 0;
  // Command 79 has two layouts: a ship takes one int, an index, and other objects four floats.
  // GetColor has to choose by the same test, or command 80 would fill memory of the wrong type.
  if (o->category == kShipClassType) {
    int32_t index = LenientInt32(L, 1);
    o->Do(79, &index);
    return 0;
  }
  const Float3 rgb = *CheckGVector(L, 1);
  float colour[4] = {rgb.x, rgb.y, rgb.z, 1.0f};
  o->Do(79, colour);
  return 0;
}

int LuaOEObject::GetColor(lua_State* L) {
  ObjectHold self(m_object);
  Object* o = self.get();
  if (!o) return 0;
  if (o->category == kShipClassType) return AskInt(o, L, 80, false);
  float colour[4] = {0, 0, 0, 0};
  if (!o->Do(80, colour)) return 0;
  PushVector(L, {colour[0], colour[1], colour[2]});
  return 1;
}

int LuaOEObject::SetTarget(lua_State* L) {
  ObjectHold self(m_object);
  ObjectHold target(ObjectArg(L, 1));
  if (self.get()) self.get()->Do(23, target.get());
  return 0;
}

int LuaOEObject::SetCargoType(lua_State* L) { return SendCheckedInt(m_object, L, 38, true); }
int LuaOEObject::GetCargoType(lua_State* L) { return AskInt(m_object, L, 39, false); }
int LuaOEObject::SetCargoQuantity(lua_State* L) { return SendCheckedInt(m_object, L, 13, false); }
int LuaOEObject::GetCargoQuantity(lua_State* L) { return AskInt(m_object, L, 12, false); }

int LuaOEObject::SetCargoData(lua_State* L) {
  ObjectHold self(m_object);
  EncodeBuffer* buffer = CheckEventBuffer(L, 1);
  if (!self.get()) return 0;
  lua_pushboolean(L, self.get()->Do(83, buffer));
  return 1;
}

int LuaOEObject::GetCargoData(lua_State* L) {
  ObjectHold self(m_object);
  EncodeBuffer* buffer = CheckEventBuffer(L, 1);
  if (!self.get()) return 0;
  lua_pushboolean(L, self.get()->Do(82, buffer));
  return 1;
}

int LuaOEObject::SetZoneExtents(lua_State* L) {
  ObjectHold self(m_object);
  if (!self.get()) return 0;
  Float3 extents = *CheckGVector(L, 1);
  self.get()->Do(28, &extents);
  return 0;
}

int LuaOEObject::GetZoneExtents(lua_State* L) {
  ObjectHold self(m_object);
  if (!self.get()) return 0;
  float extents[3] = {0, 0, 0};
  // Unlike GetColor, no answer still gives a vector, with whatever was written before the refusal
  // cleared to 0.
  if (!self.get()->Do(29, extents)) extents[0] = extents[1] = extents[2] = 0;
  PushVector(L, {extents[0], extents[1], extents[2]});
  return 1;
}

// Setter and getter numbers have no fixed order: 74 sets and 73 asks here, but 76 sets and 77 asks
// for the invulnerable timer.
int LuaOEObject::SetPowerupTimeout(lua_State* L) { return SendFloat(m_object, L, 74); }
int LuaOEObject::GetPowerupTimeout(lua_State* L) { return AskFloat(m_object, L, 73); }
int LuaOEObject::SetInvulnerableTimer(lua_State* L) { return SendFloat(m_object, L, 76); }
int LuaOEObject::GetInvulnerableTimer(lua_State* L) { return AskFloat(m_object, L, 77); }
int LuaOEObject::SetShieldStrength(lua_State* L) { return SendInt(m_object, L, 94); }
// The true makes an unanswered request return 0, which a script cannot tell from a strength of 0.
int LuaOEObject::GetShieldStrength(lua_State* L) { return AskInt(m_object, L, 95, true); }
int LuaOEObject::SetShieldMaxStrength(lua_State* L) { return SendInt(m_object, L, 96); }
int LuaOEObject::GetShieldMaxStrength(lua_State* L) { return AskInt(m_object, L, 97, true); }
int LuaOEObject::SetShieldRechargeRate(lua_State* L) { return SendInt(m_object, L, 98); }
int LuaOEObject::GetShieldRechargeRate(lua_State* L) { return AskInt(m_object, L, 99, true); }
int LuaOEObject::SetOwnerChar(lua_State* L) { return SendOwnerValue(m_object, L, 107, "SetOwnerChar"); }
int LuaOEObject::GetOwnerChar(lua_State* L) { return AskInt(m_object, L, 108, true); }
int LuaOEObject::SetOwnerGroup(lua_State* L) { return SendOwnerValue(m_object, L, 109, "SetOwnerGroup"); }
int LuaOEObject::GetOwnerGroup(lua_State* L) { return AskInt(m_object, L, 110, true); }
int LuaOEObject::SetOwnerNode(lua_State* L) { return SendOwnerValue(m_object, L, 111, "SetOwnerNode"); }
int LuaOEObject::GetOwnerNode(lua_State* L) { return AskInt(m_object, L, 112, true); }

int LuaOEObject::GetNumExtraNodes(lua_State* L) {
  ObjectHold self(m_object);
  if (!self.get()) return 0;
  const ExtraNodeList* list = ExtraNodesOf(self.get());
  if (!list) return 0;
  lua_pushnumber(L, static_cast<lua_Number>(list->size()));
  return 1;
}

int LuaOEObject::GetExtraNode(lua_State* L) {
  ObjectHold self(m_object);
  if (!self.get()) return 0;
  // Fractions are cut towards zero, so 2.7 asks for node 2 and -0.5 for node 0.
  const double at = std::trunc(LooseNumber(L, 1));
  const ExtraNodeList* list = ExtraNodesOf(self.get());
  // The negated test also catches NaN, for which at >= 0 is false. The range is checked as a
  // double because casting a number too large for size_t is undefined; with three nodes, 2 passes
  // and 3 returns nothing.
  if (!list || !(at >= 0) || at >= static_cast<double>(list->size())) return 0;
  const ExtraNode* node = (*list)[static_cast<size_t>(at)];
  if (!node) return 0;
  // Copied before anything is allocated: the results are the node as it was.
  const ExtraNode entry = *node;
  lua_createtable(L, 0, 4);
  PushVector(L, entry.position);
  lua_setfield(L, -2, "position");
  *PushNewQuaternion(L) = entry.orientation;
  lua_setfield(L, -2, "orientation");
  if (entry.name) {
    lua_pushstring(L, entry.name);
    lua_setfield(L, -2, "name");
  }
  if (entry.info) {
    lua_pushstring(L, entry.info);
    lua_setfield(L, -2, "info");
  }
  return 1;
}
