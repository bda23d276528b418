#pragma once
// World objects as script values: the class "OEObject". A value holds one
// counted reference to an engine object, or none when it is empty. Dropping
// the reference of an object that is not in the world and has no other
// holder deletes it (the object model's release rule), so a script value
// never deletes an object the engine still holds.
#include <lua.hpp>

#include "lua/luaclassbinding.h"

class Object;

class LuaOEObject {
 public:
  static const char className[];
  static const LuaClassBinding<LuaOEObject>::RegType methods[];

  LuaOEObject() = default;
  ~LuaOEObject();
  LuaOEObject(const LuaOEObject&) = delete;
  LuaOEObject& operator=(const LuaOEObject&) = delete;

  // Identity and state.
  int IsNotNULL(lua_State* L);
  int ID(lua_State* L);
  int IsValid(lua_State* L);
  int Node(lua_State* L);
  int ObjectID(lua_State* L);
  int GetObjectType(lua_State* L);
  int GetClassType(lua_State* L);
  int GetGenericClassType(lua_State* L);
  int GetParentID(lua_State* L);
  int GetParameter(lua_State* L);
  int GetDescription(lua_State* L);
  int SetDescription(lua_State* L);
  int Release(lua_State* L);
  // Kinematics.
  int GetTrajectory(lua_State* L);
  int SetTrajectory(lua_State* L);
  int GetPosition(lua_State* L);
  int GetWorldPosition(lua_State* L);
  int SetPosition(lua_State* L);
  int GetOrientation(lua_State* L);
  int SetOrientation(lua_State* L);
  int GetAxis(lua_State* L);
  int VelocityOf(lua_State* L);
  int GetRadius(lua_State* L);
  int SetRadius(lua_State* L);
  int GetMass(lua_State* L);
  int GetBaseMass(lua_State* L);
  int SetMass(lua_State* L);
  int SetDynamic(lua_State* L);
  int GetVolume(lua_State* L);
  int GetControls(lua_State* L);
  // Distances and tests.
  int DistanceExact(lua_State* L);
  int DistanceCenter(lua_State* L);
  int DistancePoint(lua_State* L);
  int DistanceCenterPoint(lua_State* L);
  int IsNearInFront(lua_State* L);
  // Commands.
  int GetHealth(lua_State* L);
  int GetDamageAmount(lua_State* L);
  int ApplyDamage(lua_State* L);
  int Explode(lua_State* L);
  int Unexplode(lua_State* L);
  int PseudoExplode(lua_State* L);
  int SetVisibility(lua_State* L);
  int SetDisabledTag(lua_State* L);
  int GetDisabledTag(lua_State* L);
  int SetRadarBlipType(lua_State* L);
  int SetHUDIconType(lua_State* L);
  int SetOverlayIndex(lua_State* L);
  int GetOverlayIndex(lua_State* L);
  int SetColor(lua_State* L);
  int GetColor(lua_State* L);
  int SetTarget(lua_State* L);
  int SetCargoType(lua_State* L);
  int GetCargoType(lua_State* L);
  int SetCargoQuantity(lua_State* L);
  int GetCargoQuantity(lua_State* L);
  int SetCargoData(lua_State* L);
  int GetCargoData(lua_State* L);
  int SetZoneExtents(lua_State* L);
  int GetZoneExtents(lua_State* L);
  int SetPowerupTimeout(lua_State* L);
  int GetPowerupTimeout(lua_State* L);
  int SetInvulnerableTimer(lua_State* L);
  int GetInvulnerableTimer(lua_State* L);
  int SetShieldStrength(lua_State* L);
  int GetShieldStrength(lua_State* L);
  int SetShieldMaxStrength(lua_State* L);
  int GetShieldMaxStrength(lua_State* L);
  int SetShieldRechargeRate(lua_State* L);
  int GetShieldRechargeRate(lua_State* L);
  int SetOwnerChar(lua_State* L);
  int GetOwnerChar(lua_State* L);
  int SetOwnerGroup(lua_State* L);
  int GetOwnerGroup(lua_State* L);
  int SetOwnerNode(lua_State* L);
  int GetOwnerNode(lua_State* L);
  int GetNumExtraNodes(lua_State* L);
  int GetExtraNode(lua_State* L);
  // Life in the world.
  int Create(lua_State* L);
  int AddToWorld(lua_State* L);
  int RemoveFromWorld(lua_State* L);
  int AddChild(lua_State* L);
  int SendUpdate(lua_State* L);
  int GetState(lua_State* L);
  int SetState(lua_State* L);

  // The payload: null for an empty value, else one counted reference.
  Object* m_object = nullptr;
};

// The payload slot of the OEObject at a stack index, or Lua's argument error
// "OEObject expected, got <type>". The slot may hold null.
Object** CheckOEObject(lua_State* L, int index);
// The object of the argument (null for an empty value); anything but an
// OEObject raises the argument error.
inline Object* ObjectArg(lua_State* L, int index) { return *CheckOEObject(L, index); }

// Drops the object's cached rotation matrix and inertia after a script
// changed its pose, so both are worked out again from the new values.
void ClearCachedTransform(Object* object);

// Pushes a new empty OEObject and returns its payload slot; the caller fills
// it through SetObjectRef.
Object** PushNewOEObject(lua_State* L);

// Pushes an OEObject holding a new reference to the object, or nil for null.
void PushOEObject(lua_State* L, Object* object);

// Stores object in the slot: adds a reference to it (when not null), then
// drops the slot's old reference (which may delete the old object).
void SetObjectRef(Object** slot, Object* object);

// Makes an object of the class named at argument 1 from the trajectory
// table at 2 (its "parent" field an OEObject to attach to), with the owner
// at 3 and the serial hint at 4 when given. The caller gets the creation
// reference; null when the class is unknown or nothing was made.
Object* CreateScriptObject(lua_State* L);

// Registers the class (the global OEObject with its methods).
void RegisterOEObjectClass(lua_State* L);
