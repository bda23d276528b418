#include "objects/objectfactories.h"

#include "objects/beamer.h"
#include "objects/beamfence.h"
#include "objects/fixedobject.h"
#include "objects/navpointobject.h"
#include "objects/ngon.h"
#include "objects/powerupobject.h"
#include "objects/safezoneobject.h"
#include "objects/stationobject.h"
#include "objects/stdexplosion.h"
#include "objects/stdmine.h"
#include "objects/stdmissile.h"
#include "objects/stdship.h"
#include "objects/ubermissile.h"
#include "objects/weaponmine.h"

namespace {

// A class defined again: its live objects reload. Answers whether the
// definition already had its prototype.
bool ReloadExisting(ObjectDef& definition) {
  if (!definition.prototype) return false;
  OEObject::ReloadClass(definition.params, definition.classId);
  return true;
}

// The prototype of class T, held by the definition and entered in the
// live-object registry under the definition's class id.
template <typename T>
void BuildPrototypeOf(ObjectDef& definition) {
  if (ReloadExisting(definition)) return;
  T* object = new T(definition.params);
  definition.SetPrototype(object);
  object->EnterRegistry(definition.classId & kClassIdBits);
}

}  // namespace

void StdObjectFactory::BuildPrototype() { BuildPrototypeOf<FixedObject>(*this); }
void StdShipFactory::BuildPrototype() { BuildPrototypeOf<StdShip>(*this); }
void StdMissileFactory::BuildPrototype() { BuildPrototypeOf<StdMissile>(*this); }
void StdTorpedoFactory::BuildPrototype() { BuildPrototypeOf<StdMissile>(*this); }
void UberMissileFactory::BuildPrototype() { BuildPrototypeOf<UberMissile>(*this); }
void SafeZoneObjectFactory::BuildPrototype() { BuildPrototypeOf<SafeZoneObject>(*this); }
void StdMineFactory::BuildPrototype() { BuildPrototypeOf<StdMine>(*this); }
void WeaponMineFactory::BuildPrototype() { BuildPrototypeOf<WeaponMine>(*this); }
void StdExplosionFactory::BuildPrototype() { BuildPrototypeOf<StdExplosion>(*this); }
void BeamFactory::BuildPrototype() { BuildPrototypeOf<Beamer>(*this); }
void BeamFenceFactory::BuildPrototype() { BuildPrototypeOf<BeamFence>(*this); }
// A safe zone made from the parameters, kept out of the proximity pass.
void SpawnZoneObjectFactory::BuildPrototype() { BuildPrototypeOf<SpawnZoneObject>(*this); }
void PowerUpFactory::BuildPrototype() { BuildPrototypeOf<PowerUpObject>(*this); }
void StationObjectFactory::BuildPrototype() { BuildPrototypeOf<StationObject>(*this); }
void NavPointObjectFactory::BuildPrototype() { BuildPrototypeOf<NavPointObject>(*this); }
void NGonFactory::BuildPrototype() { BuildPrototypeOf<NGon>(*this); }
