// The player's target: when an object may be targeted, selecting it, and
// picking one from a point and a direction.
#include <cmath>
#include <cstring>
#include <vector>

#include "client/base/eventbaseclient.h"
#include "client/base/luaevents.h"
#include "gk/gameclock.h"
#include "iuplua5/radarhud.h"
#include "iuplua5/radarobjects.h"
#include "iuplua5/shellview.h"
#include "lua/clientqueries.h"
#include "lua/objecthold.h"
#include "objectengine/modelqueries.h"
#include "objectengine/oe.h"
#include "wgafnet/msgbuf.h"

namespace {

constexpr uint32_t kTargetGraceMs = 2000;
constexpr float kReacquireSeconds = 2.0f;
constexpr float kFrontSearchRange = 800.0f;
constexpr float kNoScore = 1e27f;
constexpr uint8_t kTargetEventType = 63;

// The front search's candidates; the search is never re-entered, and
// empties the list before it returns.
std::vector<Object*>& FrontCandidates() {
  static std::vector<Object*> list;
  return list;
}

// Tells the server the new target: type 63, owner, serial.
void SendTargetEvent(ObjectKey key) {
  if (!TheEventClient) return;
  EventBuf event;
  event.PutByte(kTargetEventType, 2);
  event.PutShort(KeyOwner(key), 7);
  event.PutShort(KeySerial(key), 8);
  event.FinishWrite();
  TheEventClient->SendGameEvent(event, kEventToServer, 0);
}

// s = |P - O|² (1 - |cos|), the score of the front picks; false for a
// point behind the 30-degree cone or at the origin itself. An object right on
// the axis scores 0 and is the best there can be.
bool FrontScore(const Float3& origin, const Float3& direction, const Float3& point, float& score) {
  float cosine = 0;
  if (!CosineTo(origin, direction, point, cosine) || !(cosine >= kFrontCosine)) return false;
  score = LengthSquared(point - origin) * (1.0f - std::fabs(cosine));
  return true;
}

}  // namespace

int RadarHUD::CheckTarget(ObjectKey key) {
  Object* object = FindObject(key);
  if (!object) return KeyOwner(key) == 0 || KeySerial(key) == 0 ? 1 : 0;
  if (!object->IsValid() || !NotUnselectable(object)) return 0;
  ObjectHold hold(object);
  if (IsShip(object)) {
    ObjectKey observer = 0;
    const bool ownPlayerShip =
        g_object_engine->IsLocalOwner(object->Owner()) && (static_cast<uint32_t>(object->classId) & kClassPlayerShip);
    if (!ownPlayerShip && !CallIsInMyGroup(object->Owner()) && !(ReadObserver(object, observer) && observer != 0)) {
      const uint32_t since = static_cast<uint32_t>(GetGameTimeMs()) - static_cast<uint32_t>(g_radar_last_target_check);
      return since <= kTargetGraceMs ? 2 : 0;
    }
  } else {
    const float range = RangeOf(LocalObserverKey());
    if (LengthSquared(object->position - m_viewPosition) > range * range) return 0;
  }
  g_radar_last_target_check = GetGameTimeMs();
  return 1;
}

void RadarHUD::SetTarget(ObjectKey key) {
  if (key == m_target) return;
  if (key != 0) {
    // Any choice cancels a pending re-acquire, even one that is refused.
    m_reacquireTime = 0.0f;
    if (CheckTarget(key) != 1) return;
  }
  m_previousTarget = m_target;
  m_target = key;
  FireLuaEvent("TARGET_CHANGED");
  SendTargetEvent(key);
  if (Object* ship = TheShellView().ControlledShipObject()) {
    ObjectHold hold(ship);
    ship->Do(kObjSetShipTarget, key != 0 ? FindObject(key) : nullptr);
  }
}

Object* RadarHUD::GetTargetObject() {
  if (CheckTarget(m_target) != 0) return m_target != 0 ? FindObject(m_target) : nullptr;
  m_previousTarget = m_target;
  m_reacquireTime = kReacquireSeconds;
  SetTarget(0);
  return nullptr;
}

Object* RadarHUD::PickTarget(const Float3& origin, const Float3& direction, const char* mode) {
  if (!g_object_engine) return nullptr;
  enum class Rule { kFrontEnemyShip, kFront, kNearestEnemyShip, kNearestEnemyPowerUp };
  Rule rule = Rule::kFrontEnemyShip;
  if (mode && std::strcmp(mode, "RadarNextFront") == 0) {
    if (Object* found = FindFrontCandidate(m_viewPosition, ViewForward(), kFrontSearchRange)) return found;
    rule = Rule::kFront;
  } else if (mode && std::strcmp(mode, "RadarNextNearestEnemy") == 0) {
    rule = Rule::kNearestEnemyShip;
  } else if (mode && std::strcmp(mode, "RadarNextNearestPowerup") == 0) {
    rule = Rule::kNearestEnemyPowerUp;
  }
  Object* best = nullptr;
  float bestValue = 0;
  // Keys first: the scripts asked below must not pull a node from under the walk.
  for (ObjectKey key : TableKeys(g_object_engine->remote_objects, nullptr, true)) {
    Object* object = FindObject(key);
    if (!object || !NotOnSmallParent(object) || !DetectedShipsOnly(object)) continue;
    float value = 0;
    switch (rule) {
      case Rule::kFrontEnemyShip:
        if (!IsShip(object) || !IsEnemy(object) || !FrontScore(origin, direction, object->position, value)) continue;
        break;
      case Rule::kFront:
        if (!IsSelectable(object) || !FrontScore(origin, direction, object->position, value)) continue;
        break;
      case Rule::kNearestEnemyShip:
        if (!IsShip(object) || !IsEnemy(object)) continue;
        value = LengthSquared(object->position - origin);
        if (!(value > 0)) continue;
        break;
      case Rule::kNearestEnemyPowerUp:
        if (object->category != kCategoryPowerUp || !IsEnemy(object)) continue;
        value = LengthSquared(object->position - origin);
        if (!(value > 0)) continue;
        break;
    }
    if (!best || value < bestValue) {
      best = object;
      bestValue = value;
    }
  }
  return best;
}

Object* RadarHUD::FindFrontCandidate(const Float3& origin, const Float3& direction, float range) {
  if (!g_object_engine) return nullptr;
  std::vector<Object*>& list = FrontCandidates();
  ClearListOnExit clear{list};
  list.clear();
  // The query holds the octree's lock only while it walks the tree; the
  // candidates are asked after it is released.
  g_object_engine->m_Octree.QuerySegment(list, origin, origin + direction * range, 1.0f, 0, -1);
  Object* best = nullptr;
  float bestScore = kNoScore;
  float limit = range * range;
  for (Object* object : list) {
    if (!object || g_object_engine->IsLocalOwner(object->Owner())) continue;
    if (!IsSelectable(object) || !NotOnSmallParent(object)) continue;
    ObjectKey observer = 0;
    if (ReadObserver(object, observer) && observer == 0) continue;
    Float3 closest = object->position;
    float d2 = 0;
    if ((object->shapeKind == 1 || object->shapeKind == 2) && object->model) {
      d2 = DistanceToObjectModel(object->model, object->position, object->GetRotationMatrix(), object->scale, origin,
                                 &closest, nullptr, limit);
    } else {
      d2 = LengthSquared(object->position - origin);
    }
    if (!(d2 < limit)) continue;
    float cosine = 0;
    if (!CosineTo(origin, direction, closest, cosine) || !(cosine >= kFrontCosine)) continue;
    const float d = std::sqrt(d2);
    const float score = (1.0f - std::fabs(cosine)) * d;
    if (score < bestScore) {
      best = object;
      bestScore = score;
      limit = d2;
    }
  }
  return best;
}
