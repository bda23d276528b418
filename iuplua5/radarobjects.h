#pragma once
// What the HUD reads of the world objects through their command interface,
// and the shared filters of target selection. Game thread only.
#include <cmath>
#include <cstdint>
#include <vector>

#include "gk/gkmatrix.h"
#include "gk/gkvector.h"
#include "lua/clientqueries.h"
#include "objectengine/objecthashtable.h"
#include "objectengine/objectkey.h"
#include "objectengine/oe.h"
#include "objects/object.h"

// Object commands the HUD sends.
constexpr int kObjSetShipTarget = 23;
constexpr int kObjShipOnly = 80;  // answered by ships (and stations)
constexpr int kObjGetSelectable = 86;
constexpr int kObjGetOccludeRadar = 104;
constexpr int kObjGetObserver = 105;
constexpr int kObjSetObserver = 106;
constexpr int kCmdGetSceneNode = 57;
constexpr int kCmdGetRadarBlip = 84;
constexpr int kCmdGetNavRadius = 90;

// Within this distance of a blocking object a jump cannot start.
constexpr float kJumpBlockDistance = 3000.0f;

// Object categories and generic types the HUD tells apart.
constexpr int32_t kCategoryShip = 1;
constexpr int32_t kCategoryPowerUp = 6;
constexpr int32_t kGenericShip = 1;
// The class bit of the player's own ships.
constexpr uint32_t kClassPlayerShip = 0x8000;

// Empties a query's reused list however the query ends.
struct ClearListOnExit {
  std::vector<Object*>& list;
  ~ClearListOnExit() { list.clear(); }
};

// Whether the object answers the ships' command 80 (it never occludes).
inline bool AnswersShipCommand(Object* object) {
  // Room for whatever an answer writes.
  alignas(16) uint8_t scratch[64] = {};
  return object->Do(kObjShipOnly, scratch);
}

// The object's detecting observer; false when it keeps none (it is then
// always detected).
inline bool ReadObserver(Object* object, ObjectKey& observer) {
  int32_t value = 0;
  if (!object->Do(kObjGetObserver, &value)) return false;
  observer = static_cast<ObjectKey>(value);
  return true;
}

inline void WriteObserver(Object* object, ObjectKey observer) {
  int32_t value = static_cast<int32_t>(observer);
  object->Do(kObjSetObserver, &value);
}

// Answers command 86 with a value that is not 0.
inline bool IsSelectable(Object* object) {
  int32_t selectable = 0;
  return object->Do(kObjGetSelectable, &selectable) && selectable != 0;
}

// Not 0 when it answers 86 (objects that do not answer are not refused).
inline bool NotUnselectable(Object* object) {
  int32_t selectable = 1;
  return !object->Do(kObjGetSelectable, &selectable) || selectable != 0;
}

// Detected, strictly: an object that keeps an observer has one.
inline bool DetectedStrict(Object* object) {
  ObjectKey observer = 0;
  return !ReadObserver(object, observer) || observer != 0;
}

// Detected, where only undetected ships count as hidden.
inline bool DetectedShipsOnly(Object* object) {
  ObjectKey observer = 0;
  return !(ReadObserver(object, observer) && observer == 0 && object->genericType == kGenericShip);
}

inline bool IsShip(const Object* object) {
  return object->category == kCategoryShip && object->genericType == kGenericShip;
}

// The world object of the key; null without an object engine or for a key
// that names none.
inline Object* FindObject(ObjectKey key) { return g_object_engine ? g_object_engine->GetObjectByID(key) : nullptr; }

// Whether the object is known to the other owner's side: its owner's
// friendly status (the scripts' GetFriendlyStatus) is below 3.
inline bool IsEnemy(const Object* object) { return CallGetFriendlyStatus(object->Owner()) < 3; }

// Not riding on a parent smaller than radius 20.
inline bool NotOnSmallParent(const Object* object) { return !object->parent || object->parent->radius >= 20.0f; }

// The cosine between the direction and the way from origin to the point;
// false when the point is the origin (there is no way).
inline bool CosineTo(const Float3& origin, const Float3& direction, const Float3& point, float& cosine) {
  const Float3 way = point - origin;
  const float length = std::sqrt(LengthSquared(way));
  if (!(length > 0.0f)) return false;
  cosine = Dot(way, direction) / length;
  return true;
}

constexpr float kFrontCosine = 0.8660254f;  // 30 degrees

// Within 30 degrees of the direction from origin.
inline bool InFront(const Float3& origin, const Float3& direction, const Float3& point) {
  float cosine = 0;
  return CosineTo(origin, direction, point, cosine) && cosine >= kFrontCosine;
}

// The keys of a table's objects in table order from the node after `from`
// (forward) or before it (backward); from the first or the last node when
// `from` is null. The walks read keys first and look each object up when
// they come to it: the scripts they ask may change the table.
inline std::vector<ObjectKey> TableKeys(const ObjectHashTable& table, const ObjectNode* from, bool forward) {
  std::vector<ObjectKey> keys;
  keys.reserve(table.Size());
  const ObjectNode* node = from ? (forward ? from->next : from->prev) : (forward ? table.First() : table.Last());
  for (; node; node = forward ? node->next : node->prev) keys.push_back(node->key);
  return keys;
}
