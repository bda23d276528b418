// The HUD's frame update: the blip of every world object, the nearest
// jump-blocking distance, the destination nav point, the nearest weapon
// homing on the player with its warning tones, and the eased target distance.
#include <algorithm>
#include <cmath>

#include "client/base/sessioncvars.h"
#include "gk/gkassert.h"
#include "gk/runcontrol.h"
#include "gk/scene/gk3dobject.h"
#include "iuplua5/radarhud.h"
#include "iuplua5/radarobjects.h"
#include "iuplua5/shellview.h"
#include "lua/clientqueries.h"
#include "lua/objecthold.h"
#include "objectengine/oe.h"

namespace {

constexpr int kCmdGetHomingTarget = 25;
constexpr int kCmdGetOwnerChar = 108;
constexpr int kCmdGetQuiet = 119;
constexpr int kCmdGetJumpPrevention = 121;
constexpr int kCmdGetQueued = 122;
constexpr int kCmdSetQueued = 123;

constexpr float kBlinkPeriod = 0.333f;
constexpr float kFadeMargin = 200.0f;
constexpr float kOwnRangeBonus = 500.0f;
constexpr float kOthersRangeBonus = 4000.0f;
constexpr float kLockNear = 50.0f;
constexpr float kLockFar = 500.0f;
constexpr float kBeepSeconds = 0.25f;
constexpr int32_t kBlipGrowth = 16;

// Blip types.
constexpr int32_t kBlipTarget = 0;
constexpr int32_t kBlipFriendlyWeapon = 2;
constexpr int32_t kBlipHoming = 3;
constexpr int32_t kBlipOtherWeapon = 6;
constexpr int32_t kBlipMarked = 7;
constexpr int32_t kBlipAlwaysVisible = 8;
constexpr int32_t kBlipScenery = 9;
constexpr int32_t kBlipPowerUp = 10;
constexpr int32_t kBlipNavActivate = 12;
constexpr int32_t kBlip3000mNav = 13;
constexpr int32_t kBlipJumpNav = 21;

bool IsLocal(uint16_t owner) { return g_object_engine && g_object_engine->IsLocalOwner(owner); }

int32_t IntAnswer(Object* object, int command, int32_t missing) {
  int32_t value = missing;
  // What a refused command left in the variable is ignored in favour of the caller's default.
  return object->Do(command, &value) ? value : missing;
}

float FloatAnswer(Object* object, int command, float missing) {
  float value = missing;
  return object->Do(command, &value) ? value : missing;
}

// A mine or weapon of category 4 or 5 is friendly when it is this client's,
// the player's own character's, a group member's, or (without friendly fire)
// a teammate's.
bool FriendlyCharacterWeapon(Object* object) {
  if (IsLocal(object->Owner())) return true;
  const int32_t character = IntAnswer(object, kCmdGetOwnerChar, 0);
  if (character == g_player_char_id) return true;
  if (CallIsCharInMyGroup(character)) return true;
  return g_cvars.sFriendlyFire == 0 && CallIsCharTeammate(character, object->Owner());
}

// The unit direction in view axes; an object right at the view point gets
// the forward axis rather than a direction of NaNs.
Float3 ViewDirection(const Matrix3& rows, const Float3& v, float r) {
  if (!(r > 0.0f)) return {0, 0, 1};
  const Float3 u = v * (1.0f / r);
  return rows.Transform(u);
}

}  // namespace

void RadarHUD::AddBlip(int32_t type, const Float3& direction, float alpha) {
  // The array is not cut back: Update only resets the count, and the records are written over in
  // the next frame.
  if (m_blipCount >= BlipCapacity()) m_blips.resize(m_blips.size() + kBlipGrowth);
  m_blips[static_cast<size_t>(m_blipCount++)] = RadarBlip{type, direction.x, direction.y, direction.z, alpha};
}

// Makes the object its own observer, which is never 0, and takes it out of the sweep. Left in the
// queue, it would have its observer replaced by the next UpdateDetection.
void RadarHUD::MakeAlwaysVisible(Object* object) {
  WriteObserver(object, object->id);
  int32_t clear = 0;
  object->Do(kCmdSetQueued, &clear);
  std::erase(g_radar_detection_queue, object->id);
}

// Runs every object of one table through ClassifyBlip. Without store no blips are added, but the
// call is still made for what it records on the way. The keys are collected first because the
// commands sent to objects could change the table.
void RadarHUD::ClassifyTable(const ObjectHashTable& table, Object* target, float range, bool store) {
  m_walkKeys.clear();
  for (const ObjectNode* node = table.First(); node; node = node->next) m_walkKeys.push_back(node->key);
  for (size_t i = 0; i < m_walkKeys.size(); ++i) {
    Object* object = FindObject(m_walkKeys[i]);
    if (!object) continue;
    ObjectHold hold(object);
    Float3 direction;
    float alpha = 1.0f;
    const int32_t type = ClassifyBlip(object, direction, alpha, range);
    if (!store || type < 0) continue;
    AddBlip(type, direction, alpha);
    // The target gets a second blip at full alpha after its own; one that ClassifyBlip hides gets
    // neither.
    if (object == target) AddBlip(kBlipTarget, direction, 1.0f);
  }
}

void RadarHUD::Update(float dt) {
  // Collected in a work field and published at the end, so readers during the pass still see the
  // last frame's finished value.
  m_nearestWork = -1.0f;
  m_destinationFound = 0;
  Object* target = GetTargetObject();
  ObjectHold holdTarget(target);
  // Runs before the tables are classified, so a ship detected in this frame can get its blip at
  // once.
  RunDetectionSweep(dt);
  m_blipCount = 0;
  const float range = GetRadarRange(LocalObserverKey());
  if (g_object_engine && (m_showRadar || TheShellView().ControlledShipItem())) {
    // Without the radar shown the pass still runs for a pilot: detection
    // marks, the lock distance and the nearest distance stay current.
    const bool store = m_showRadar != 0;
    ClassifyTable(g_object_engine->remote_objects, target, range, store);
    ClassifyTable(g_object_engine->local_objects, target, range, store);
  } else if (!m_showRadar) {
    m_nearestWork = 0.0f;
  }
  // The phase falls from half a period to minus half a period and wraps. ClassifyBlip shows the
  // homing type while it is not negative, about half of the time.
  m_blinkPhase -= dt;
  if (m_blinkPhase < -kBlinkPeriod / 2) {
    m_blinkPhase += kBlinkPeriod;
    // A frame longer than a period wraps the phase back into it.
    if (m_blinkPhase < -kBlinkPeriod / 2) {
      // A frame of 1 s from phase 0 leaves -0.667 after the first step; the remainder brings that
      // to about -0.001, inside the period again.
      m_blinkPhase = std::fmod(m_blinkPhase + kBlinkPeriod / 2, kBlinkPeriod) + kBlinkPeriod / 2;
    }
  }
  if (!std::isfinite(m_blinkPhase)) m_blinkPhase = 0.0f;
  m_nearestDistance = m_nearestWork;
}

// Returns the blip type, or -1 for no blip, with direction in view axes and alpha lowered by
// distance. On the way it records the destination, the nearest homing weapon and the nearest jump
// blocker, and queues ships for the sweep. These records stand even when a later test returns -1.
int RadarHUD::ClassifyBlip(Object* object, Float3& direction, float& alpha, float range) {
  if (!object) {
    GKAssertReport("radar", __LINE__, "obj!=NULL");
    return -1;
  }
  const int32_t category = object->category;
  if (category == 2 || category == 9) return -1;
  int32_t type = -1;
  bool faded = true;
  bool ship = false;
  int32_t blipParameter = 0;
  if (object->Do(kCmdGetRadarBlip, &blipParameter)) {
    type = blipParameter;
    if (type == kBlip3000mNav && !m_show3000mNavpoint) return -1;
    if (type == m_destinationType && m_destinationType != 0) {
      m_destinationPosition = object->position;
      m_destinationFound = 1;
    }
    if (type == kBlipAlwaysVisible) MakeAlwaysVisible(object);
    // An object that names its own blip type skips the range and observer tests at the end.
    faded = false;
  } else {
    switch (category) {
      case 0:
        type = kBlipScenery;
        if (!IsSelectable(object)) alpha = 0.2f;
        break;
      case 6:
        type = kBlipPowerUp;
        break;
      case 3: {
        type = IsLocal(object->Owner()) ? kBlipFriendlyWeapon : kBlipOtherWeapon;
        Object* homingOn = nullptr;
        if (object->Do(kCmdGetHomingTarget, &homingOn) && homingOn && IsLocal(homingOn->Owner()) &&
            homingOn->category == kCategoryShip) {
          const float d2 = LengthSquared(object->position - m_viewPosition);
          // Keeps the smallest squared distance over the whole pass; a negative value means none
          // so far. UpdateLockonSounds uses it and sets it back to -1.
          if (m_lockDistanceSq < 0 || d2 < m_lockDistanceSq) m_lockDistanceSq = d2;
          // In the other half of the blink the weapon keeps its normal type, so the two alternate.
          if (m_blinkPhase >= 0) type = kBlipHoming;
        }
        break;
      }
      case 4:
      case 5:
        if (FriendlyCharacterWeapon(object)) {
          type = kBlipFriendlyWeapon;
        } else if (IntAnswer(object, kCmdGetQuiet, 0) != 0) {
          type = kBlipScenery;
          alpha = 0.2f;
        } else {
          type = kBlipOtherWeapon;
        }
        break;
      case 1: {
        if (object->genericType != kGenericShip) {
          type = kBlipScenery;
          break;
        }
        ship = true;
        const auto found = m_friendly.find(object->Owner());
        const FriendlyStatus status = found != m_friendly.end() ? found->second : FriendlyStatus{};
        // The player's own ship counts as seen by itself and gets no blip.
        if (IsLocal(object->Owner()) && (static_cast<uint32_t>(object->classId) & kClassPlayerShip)) {
          WriteObserver(object, object->id);
          return -1;
        }
        // Flag 2 is tested first and wins when both flags are set.
        if (status.flags & 2) {
          MakeAlwaysVisible(object);
          type = kBlipAlwaysVisible;
          faded = false;
        } else if (status.flags & 1) {
          type = kBlipMarked;
        } else {
          type = status.status == 3 ? 4 : status.status == 2 ? 23 : status.status == 1 ? 22 : 5;
        }
        break;
      }
      default:
        return -1;
    }
  }

  // Where it is: its scene object's world position when it has one.
  Float3 position = object->position;
  GK3DObject* node = nullptr;
  if (object->Do(kCmdGetSceneNode, &node) && node) {
    // Objects whose scene object is hidden get no blip, though a destination or homing weapon
    // noted above still counts.
    if (!node->m_visible) return -1;
    node->GetWorldTransform(&position, nullptr);
  }
  const Float3 v = position - m_viewPosition;
  const float r = std::sqrt(LengthSquared(v));
  direction = ViewDirection(m_viewOrientation, v, r);

  // The nearest object that keeps the player from jumping.
  if (category == 0 || (category == 13 && type == kBlipJumpNav)) {
    const float reach = FloatAnswer(object, kCmdGetJumpPrevention, 0.0f);
    // Measured to the surface: 900 units from an object of radius 200 leaves 700, so one that
    // prevents jumps within 1000 blocks and reports 700.
    const float surface = std::max(0.0f, r - object->radius);
    if (reach > surface && (m_nearestWork < 0 || m_nearestWork > surface)) m_nearestWork = surface;
  } else if (category == 13 && type == kBlipNavActivate) {
    const float radius = FloatAnswer(object, kCmdGetNavRadius, 0.0f);
    // Replaces whatever the pass had found: inside the nav point's radius it counts as far enough
    // to jump, outside as fully blocked. Objects later in the pass can still lower the value.
    m_nearestWork = radius * radius >= r * r ? kJumpBlockDistance : 0.0f;
  }
  if (!faded) return type;

  float reachable = range;
  if (ship) {
    // The mark keeps the ship from being queued again each frame, while the sweep itself keeps it
    // in rotation.
    if (IntAnswer(object, kCmdGetQueued, 0) == 0) {
      g_radar_detection_queue.push_back(object->id);
      int32_t mark = 1;
      object->Do(kCmdSetQueued, &mark);
    }
    ObjectKey observer = 0;
    ReadObserver(object, observer);
    // A ship nobody has detected stays hidden until the sweep finds it an observer.
    if (observer == 0) return -1;
    const bool own = g_object_engine && KeyOwner(observer) == g_object_engine->GetLocalOwner();
    reachable = range + (own ? kOwnRangeBonus : kOthersRangeBonus);
  }
  // Fades linearly and reaches 0 at 200 units short of the limit. With reachable 1500, a distance
  // of 650 gives margin 850 and alpha 650 / 1300 = 0.5; from 1300 on there is no blip. The inner
  // max keeps the upper bound from falling below the lower one when the range is short.
  const float margin = std::clamp(reachable - r, kFadeMargin, std::max(reachable, kFadeMargin));
  alpha *= (margin - kFadeMargin) / (reachable - kFadeMargin);
  // Written as a negation so that the NaN from a reachable of exactly 200 hides the blip too.
  if (!(alpha > 0.0f)) return -1;
  return type;
}

// Turns the distance Update measured into warning tones: separate beeps that come faster as the
// weapon closes in, then a continuous tone within 50 units. A distance of -1 means no weapon is
// homing, and both sounds stop.
void RadarHUD::UpdateLockonSounds(float dt) {
  if (m_lockDistanceSq == -1.0f) {
    for (SoundHandle* sound : {&m_lockon, &m_lockonContinuous}) {
      if (sound->Get() && sound->Get()->GetParam(kSoundState) != 0) SoundStop(*sound);
    }
    m_beepPlaying = 0;
    m_continuousPlaying = 0;
    m_beepTimer = -1.0f;
    return;
  }
  const float e = std::min(std::sqrt(std::max(m_lockDistanceSq, 0.0f)), kLockFar) - kLockNear;
  float interval = 0.0f;
  if (e <= 0) {
    if (m_beepPlaying) {
      SoundStop(m_lockon);
      m_beepPlaying = 0;
    }
    if (!m_continuousPlaying) SoundPlay(m_lockonContinuous);
    m_continuousPlaying = 1;
    // Held at 0, which neither timer branch below acts on, so no beep starts over the continuous
    // tone.
    m_beepTimer = 0.0f;
  } else {
    if (m_continuousPlaying) {
      SoundStop(m_lockonContinuous);
      m_continuousPlaying = 0;
      m_beepTimer = 0.0f;
    }
    // The pause in seconds between beeps: at 300 units 250 / 500 = 0.5, and from 500 units outward
    // 0.9.
    interval = e / kLockFar;
  }
  auto startBeep = [this] {
    SoundPlay(m_lockon);
    m_beepTimer = 0.0f;
    m_beepPlaying = 1;
  };
  if (m_beepTimer > 0) {
    // A beep is cut after 0.25 s and the timer restarts, so the pause counts from its end: at 300
    // units a beep starts about every 0.75 s.
    if (m_beepPlaying && m_beepTimer >= kBeepSeconds && interval > 0) {
      SoundStop(m_lockon);
      m_beepPlaying = 0;
      m_beepTimer = 0.0f;
    }
    // A negative timer below marks a fresh lock, whose first beep starts without waiting.
    if (!m_beepPlaying && m_beepTimer >= interval) startBeep();
  } else if (m_beepTimer < 0) {
    startBeep();
  }
  m_beepTimer += dt;
  // Used up here: unless the next Update finds a homing weapon again, the next call stops the
  // sounds.
  m_lockDistanceSq = -1.0f;
}

// Eases the aim distance towards the target's, or towards the least distance without a target, and
// rebuilds m_aimOffset, which DrawAimIcon uses. The result is the offset's y part.
float RadarHUD::UpdateTargetScale(float easing) {
  const float least = g_cvars.rForwardAimOffset;
  float distance = least;
  if (Object* target = m_target != 0 ? FindObject(m_target) : nullptr) {
    Float3 position = target->position;
    GK3DObject* node = nullptr;
    if (target->Do(kCmdGetSceneNode, &node) && node) node->GetWorldTransform(&position, nullptr);
    distance = std::max(std::sqrt(LengthSquared(position - m_viewPosition)), least);
  }
  const float x = std::clamp(easing, 0.0f, 1.0f);
  // Moves at most half of the way per call: from 1000 towards 2000 with easing 0.5 gives 1250.
  // Without an earlier distance it takes the new one at once.
  if (m_targetDistance > 0) distance = m_targetDistance + (distance - m_targetDistance) * (x * 0.5f);
  m_targetDistance = distance;
  const Matrix3 ship = GetShipOrientation();
  const Float3 forward{ship.m[2][0], ship.m[2][1], ship.m[2][2]};
  m_aimOffset = forward * distance;
  return distance * forward.y;
}
