#pragma once
// The zone that scripts make (class "lua_zone"): a box, or a sphere of
// radius the largest half extent, that keeps the ships inside it and
// reports each entry and exit to the scripts ("ZoneTrigger" with
// "EnterZone" or "LeaveZone", the zone and the ship). Each ship inside is
// held by one reference until it leaves. A zone with a parent measures
// itself in the parent's scale.
//
// Its state adds the half size (three floats, contexts 20 and 21) and one
// raw bit, set for a sphere, to the networked object's.
#include <set>

#include "objectengine/objectdef.h"
#include "objects/stdobject.h"

class GenericZoneObject : public StdObject {
 public:
  explicit GenericZoneObject(const ParameterMap& params);
  // Lets go of the ships still inside, without reports.
  ~GenericZoneObject() override;

  Object* Clone() override;
  // Neither the mesh object nor anything else is posted.
  void AddedToWorld() override;
  // Every ship inside leaves first.
  void RemovedFromWorld() override;
  // Then ships that left the world or the zone leave.
  void Simulate() override;
  void WriteState(EncodeBuffer* buffer) override;
  void ReadState(EncodeBuffer* buffer) override;
  void OnProximity(Object* other, float distanceSquared) override;
  bool Do(int command, void* data) override;

  bool Contains(Object* object, float distanceSquared);
  void Leave(Object* ship);

  Float3 halfSize;
  Float3 effectiveHalfSize;
  std::set<Object*> inside;  // one reference each
  uint8_t isSphere = 0;

 protected:
  GenericZoneObject(const GenericZoneObject& prototype);

 private:
  // Half size, effective half size, radius and its square.
  void SetHalfSize(const Float3& half);
  void LeaveAll();
};

// The definition of "lua_zone": its prototype is a generic zone without an
// object group, named by one blank and not selectable, whatever the
// definition says. Defining it again reloads nothing.
class GenericZoneObjectCreator : public ObjectDef {
 public:
  GenericZoneObjectCreator() { category = 10; }
  void BuildPrototype() override;
};

constexpr uint32_t kLuaZoneClassId = 10000;

// Files the "lua_zone" definition with the object manager; false without
// one.
bool RegisterLuaZoneClass();
