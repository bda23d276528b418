/*
 * Tracks which ships are inside a box or sphere and reports each entry and exit as a local event.
 * OnProximity lets ships in, and a later OnProximity or the sweep in Simulate takes them out
 * through Leave. The inside set holds one reference per ship, and being in it is what keeps an
 * entry from being reported twice. New sizes go through SetHalfSize, so the radius that Contains
 * tests first stays in step with the extents.
 */
#include "objects/genericzoneobject.h"

#include <cmath>
#include <vector>

#include "client/base/eventbaseclient.h"
#include "objectengine/objectmanager.h"
#include "objects/dynamicclassmgr.h"
#include "objects/stdzoneobject.h"
#include "objects/zonesize.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/fieldcoder.h"

namespace {
void ReportZone(int32_t type, Object* zone, Object* ship) {
  // Without an event client nothing is reported, but the callers still keep the set and the
  // references. The event data is a local, so its address is good only during the call.
  if (!TheEventClient) return;
  ZoneEventData data{zone, ship};
  TheEventClient->LocalEvent(type, &data);
}
}  // namespace

GenericZoneObject::GenericZoneObject(const ParameterMap& params) : StdObject(params) {
  proximity = 1;
  SetMass(0);
  // Has to be known before SetHalfSize, which chooses the radius by shape.
  isSphere = params.GetUInt("issphere", 0) == 1 ? 1 : 0;
  SetHalfSize(ReadZoneHalfSize(params));
}

// The inside set is not copied: a clone starts with no ships and no references.
GenericZoneObject::GenericZoneObject(const GenericZoneObject& prototype)
    : StdObject(prototype),
      halfSize(prototype.halfSize),
      effectiveHalfSize(prototype.effectiveHalfSize),
      isSphere(prototype.isSphere) {
  proximity = 1;
  SetMass(0);
}

GenericZoneObject::~GenericZoneObject() {
  // A zone being destroyed is no longer fit to be handed to the scripts.
  for (Object* ship : inside) ship->Release();
  inside.clear();
}

Object* GenericZoneObject::Clone() { return new GenericZoneObject(*this); }

void GenericZoneObject::SetHalfSize(const Float3& half) {
  halfSize = half;
  effectiveHalfSize = half;
  // The parent's scale is read only here, so a later change of it takes effect at the next
  // SetHalfSize.
  if (parent) {
    effectiveHalfSize = {half.x * parent->scale.x, half.y * parent->scale.y, half.z * parent->scale.z};
  }
  // Half sizes 3, 4, 12 give a sphere radius 12 and a box radius 13, the distance to its corner.
  // No point of the box lies farther out, so Contains can reject by radius alone.
  radius = isSphere ? LargestOf(effectiveHalfSize) : std::sqrt(LengthSquared(effectiveHalfSize));
  radiusSquared = radius * radius;
}

void GenericZoneObject::AddedToWorld() { StdSndObject::AddedToWorld(); }

void GenericZoneObject::RemovedFromWorld() {
  // Done before the base removal, so the exit reports go out first.
  LeaveAll();
  StdSndObject::RemovedFromWorld();
}

void GenericZoneObject::LeaveAll() {
  // Reports may change the set; take the ships one at a time.
  while (!inside.empty()) Leave(*inside.begin());
}

bool GenericZoneObject::Contains(Object* object, float distanceSquared) {
  if (distanceSquared > radiusSquared) return false;
  if (isSphere) return true;
  const Matrix3& r = GetRotationMatrix();
  const Float3 d = object->position - position;
  const float half[3] = {effectiveHalfSize.x, effectiveHalfSize.y, effectiveHalfSize.z};
  for (int row = 0; row < 3; ++row) {
    // Each matrix row gives the offset along one of the box's own axes, which is then held against
    // that axis's half size. A point exactly on a face counts as inside.
    const float along = r.m[row][0] * d.x + r.m[row][1] * d.y + r.m[row][2] * d.z;
    if (std::fabs(along) > half[row]) return false;
  }
  return true;
}

void GenericZoneObject::OnProximity(Object* other, float distanceSquared) {
  if (!other || other->genericType != kShipType) return;
  const bool known = inside.count(other) != 0;
  if (Contains(other, distanceSquared)) {
    if (known) return;
    // The reference is taken and the ship entered before the report, so if handling the event
    // leads back here the ship is already known.
    other->AddRef();
    inside.insert(other);
    ReportZone(kLocalEnterZone, this, other);
  } else if (known) {
    Leave(other);
  }
}

void GenericZoneObject::Leave(Object* ship) {
  // Erasing first makes a repeated or nested call for the same ship return at once, giving one
  // report and one Release per entry. The Release comes last so the ship outlives its report.
  if (inside.erase(ship) == 0) return;
  ReportZone(kLocalLeaveZone, this, ship);
  ship->Release();
}

void GenericZoneObject::Simulate() {
  StdObject::Simulate();
  // Collected first because Leave erases from the set being walked. A ship that a report has
  // already taken out is skipped, as Leave looks it up by address before touching it.
  std::vector<Object*> leaving;
  for (Object* ship : inside) {
    if (!ship->IsValid() || !Contains(ship, LengthSquared(ship->position - position))) leaving.push_back(ship);
  }
  for (Object* ship : leaving) Leave(ship);
}

void GenericZoneObject::WriteState(EncodeBuffer* buffer) {
  StdObject::WriteState(buffer);
  if (!buffer) return;
  FieldWriter out(*buffer);
  // The unscaled size is sent; the reader's SetHalfSize applies the parent's scale, which would
  // otherwise count twice.
  WriteZoneHalfSizeState(out, halfSize);
  out.Bit(isSphere != 0);
}

void GenericZoneObject::ReadState(EncodeBuffer* buffer) {
  StdObject::ReadState(buffer);
  if (!buffer) return;
  Float3 half = halfSize;
  bool sized = false;
  {
    FieldReader in(*buffer);
    sized = ReadZoneHalfSizeState(in, half);
    isSphere = in.Bit() ? 1 : 0;
  }
  // Applied after the shape bit is read, since the radius depends on it.
  if (sized) SetHalfSize(half);
}

bool GenericZoneObject::Do(int command, void* data) {
  std::optional<Float3> resized;
  if (DoZoneSizeCommand(command, data, halfSize, &resized)) {
    // Set only when the command gave a new size; otherwise the radius needs no new calculation.
    if (resized) SetHalfSize(*resized);
    return true;
  }
  switch (command) {
    default:
      return StdObject::Do(command, data);
  }
}

void GenericZoneObjectCreator::BuildPrototype() {
  if (prototype) return;
  // These must be in the parameters before the zone is constructed from them.
  params.Set("NoOG", "1");
  params.Set("Name", " ");
  params.Set("UnSelectable", "true");
  auto* zone = new GenericZoneObject(params);
  SetPrototype(zone);
  zone->category = category;
  zone->genericType = genericType;
}

bool RegisterLuaZoneClass() {
  if (!g_object_manager) return false;
  g_object_manager->RegisterDef("lua_zone", new GenericZoneObjectCreator, kLuaZoneClassId);
  return true;
}
