// The standard object's commands, and its explosion.
#include "client/base/eventbaseclient.h"
#include "gk/scene/gkmeshobject.h"
#include "objects/clientqueryhooks.h"
#include "objects/commanddata.h"
#include "objects/stdobject.h"
#include "wgafnet/fieldcoder.h"
#include "wgafnet/msgbuf.h"

namespace {

// The coding contexts of the explosion event's fields.
enum ExplosionContext : int {
  kTypeContext = 2,
  kOwnerContext = 7,
  kSerialContext = 8,
  kClassContext = 10,
  kPositionContext = 22,  // and 23
  kOrientationContext = 19,
  kFlagsContext = 0,
};
constexpr int kOrientationBits = 7;

}  // namespace

// Works in two stages: commands that run without data come first, then a null data pointer is
// refused, and only then are the rest tried. Anything unknown goes on to StdSndObject, which
// therefore sees no command with null data from here.
bool StdObject::Do(int command, void* data) {
  switch (command) {
    case kCmdShow:
      // The pointer itself is the switch and is not read through: any non-null value shows the
      // mesh, null hides it.
      if (mesh) mesh->m_visible = data ? 1 : 0;
      return true;
    case kCmdExplode:
      Explode(0);
      return true;
    case kCmdRearm:
      // Clears only the flag; the shapeKind and genericType that Explode set to 0 are not
      // restored.
      exploded = 0;
      return true;
    case kCmdSpawnExplosion:
      SpawnExplosion(0);
      return true;
    default:
      break;
  }
  // The rest read or write through data.
  if (!data) return false;
  switch (command) {
    case kCmdGetMeshObject:
      // Written as a GK3DObject pointer, so the caller's variable must have that type, as in
      // PlaceMesh. The answer is true even when the mesh is null, so callers test the pointer too.
      CommandData<GK3DObject*>(data) = mesh;
      return true;
    case kCmdGetRadarBlip:
      CommandData<int32_t>(data) = radarBlip;
      // The value is stored in either case, but -1 answers false.
      return radarBlip != -1;
    case kCmdSetRadarBlip:
      radarBlip = CommandData<int32_t>(data);
      return true;
    case kCmdGetSelectable:
      CommandData<int32_t>(data) = selectable;
      return true;
    case kCmdSetSelectable:
      selectable = CommandData<int32_t>(data);
      return true;
    case kCmdSetKeepAfterExplosion:
      keepAfterExplosion = CommandData<int32_t>(data);
      return true;
    case kCmdGetKeepAfterExplosion:
      CommandData<int32_t>(data) = keepAfterExplosion;
      return true;
    case kCmdGetExploded:
      CommandData<int32_t>(data) = exploded;
      return true;
    case kCmdGetOccludeRadar:
      CommandData<int32_t>(data) = occludeRadar;
      return true;
    case kCmdSetSkin: {
      const int32_t skin = CommandData<int32_t>(data);
      // A class with its own material suffix ignores the request yet still answers true.
      if (hasMaterialSuffix || skin == skinIndex) return true;
      // Stored before the name is looked up, so kCmdGetSkin reports the new index even when there
      // is no mesh or no name for it.
      skinIndex = skin;
      if (mesh) {
        if (const char* name = ClientQueries().getShipSkinName(static_cast<uint32_t>(skin)))
          mesh->ReinstanceMeshes(name);
      }
      return true;
    }
    case kCmdGetSkin:
      CommandData<int32_t>(data) = skinIndex;
      return true;
    case kCmdGetJumpPreventionRange:
      CommandData<float>(data) = jumpPreventionRange;
      return true;
    default:
      return StdSndObject::Do(command, data);
  }
}

uint16_t StdObject::Explode(uint32_t flags) {
  if (!keepAfterExplosion) {
    // It stops colliding and stops counting as a ship, weapon or fixed object.
    shapeKind = 0;
    genericType = 0;
  }
  // A repeated call spawns nothing and answers 0, though the collision shape is cleared again
  // above.
  if (exploded) return 0;
  // Set before the event and the removal, so a call that comes back in during either ends at the
  // test above.
  exploded = 1;
  // An object of another client is only marked; its explosion is not sent from here.
  if (!IsLocalObject(*this)) return 0;
  const uint16_t serial = SpawnExplosion(flags);
  // Nothing of the object may be read after this: the removal may drop
  // the last reference.
  if (!keepAfterExplosion && valid) RemoveFromWorld();
  return serial;
}

uint16_t StdObject::SpawnExplosion(uint32_t flags) {
  if (explosionClassId == kNoExplosionClass || !TheEventClient || !g_object_engine) return 0;
  ObjectKey key = id;
  // The explosion gets a new id under this object's owner, and the receiver is told both halves of
  // it.
  g_object_engine->AllocateId(key, Owner());
  const uint16_t newOwner = KeyOwner(key);
  const uint16_t newSerial = KeySerial(key);

  EventBuf event;
  {
    // The block ends the writer's life before FinishWrite closes the event.
    FieldWriter out(event);
    out.Byte(kExplosionEventType, kTypeContext);
    out.Short(newOwner, kOwnerContext);
    out.Short(newSerial, kSerialContext);
    // The field holds 16 bits; the one value that means "none", 0xFFFF, has already been turned
    // away above.
    out.Short(static_cast<uint32_t>(explosionClassId) & 0xFFFF, kClassContext);
    out.Float(position.x, kPositionContext);
    out.Float(position.y, kPositionContext);
    out.Float(position.z, kPositionContext);
    out.Quaternion(orientation.x, orientation.y, orientation.z, orientation.w, kOrientationContext, kOrientationBits);
    out.Int(flags, kFlagsContext);
  }
  event.FinishWrite();
  TheEventClient->SendGameEvent(event, kExplosionEventDestination, 0);
  return newSerial;
}
