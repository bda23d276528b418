/*
 * Slows a dropped mine to a halt, arms it, and sets it off when its nearest qualifying ship stops
 * closing in, on contact, or when it is damaged. Between two runs of Simulate, OnProximity gathers
 * the smallest squared distance; Simulate compares it with the step before and resets it.
 * Exploding may take the mine out of the world, so the paths leading there hold a reference to it.
 * A character id passes to the explosion once that explosion's serial is known, either right after
 * exploding or on removal.
 */
#include "objects/stdmine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "client/base/sessioncvars.h"
#include "gk/logrepeats.h"
#include "objectengine/oe.h"
#include "objects/clientqueryhooks.h"
#include "objects/mineinfo.h"
#include "objects/shiptypes.h"
#include "objects/stdexplosion.h"
#include "objects/stdsndobject.h"
#include "platform/cnumbers.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/fieldcoder.h"

// Read when a mine is built from parameters; LoadParameters passes the defaults instead.
float g_mine_radius_factor = kDefaultMineRadiusFactor;
float g_mine_min_radius = kDefaultMineMinRadius;

namespace {

constexpr int kGenericShip = 1;
constexpr int kCharIdContext = 0;

// Keeps the mine alive through a call that may take it out of the world.
class HoldSelf {
 public:
  explicit HoldSelf(Object* object) : m_object(object) { m_object->AddRef(); }
  ~HoldSelf() { m_object->Release(); }
  // A copy would release the reference a second time, so copying is ruled out.
  HoldSelf(const HoldSelf&) = delete;
  HoldSelf& operator=(const HoldSelf&) = delete;

 private:
  Object* m_object;
};

// Clears the caller's pointer as well, so dropping the same member again does nothing.
void Drop(Object*& object) {
  if (object) object->Release();
  object = nullptr;
}

}  // namespace

StdMine::StdMine(const ParameterMap& params) : StdWeapon(params) {
  ReadMineParameters(params, g_mine_radius_factor, g_mine_min_radius);
  // Both start at the full range, so the first comparison in Simulate sees no increase and the
  // mine does not go off with nothing near.
  m_nearestDist2 = m_proximity2;
  m_previousDist2 = m_proximity2;
}

// The watched objects, the character id and the explosion serial are not copied: a clone starts
// with none, and so owes no references.
StdMine::StdMine(const StdMine& prototype)
    : StdWeapon(prototype),
      m_nearestDist2(prototype.m_nearestDist2),
      m_previousDist2(prototype.m_previousDist2),
      m_proximity2(prototype.m_proximity2),
      m_timeToStop(prototype.m_timeToStop),
      m_setupTime(prototype.m_setupTime),
      m_quietFlag(prototype.m_quietFlag) {
  proximity = 1;
}

StdMine::~StdMine() {
  // A server may send such mines by the packetful (each one refused at a
  // huge position is released at once): held as its other lines are.
  if (m_owner_charid != 0) {
    static constexpr const char* kNotCleanedUp = "StdMine decor - m_owner_charid:%d - should have been cleaned up\n";
    LogPrintfHeld(HeldObjectLines(), g_game_log, kNotCleanedUp, kNotCleanedUp, m_owner_charid);
  }
  Drop(m_nearest);
  Drop(m_previousNearest);
}

Object* StdMine::Clone() { return new StdMine(*this); }

void StdMine::ReadMineParameters(const ParameterMap& params, float factor, float minimum) {
  const char* text = params.GetString("proximity", nullptr);
  const float range = text ? static_cast<float>(plat::CAtoF(text)) : 0.0f;
  m_proximity2 = range * range;
  // With a range of 50, a factor of 1.5 and a minimum of 100, the radius is 75, raised to 100,
  // while m_proximity2 stays 2500. Without a range the radius keeps its earlier value or the
  // minimum, and m_proximity2 is 0, so no ship is ever near enough to be watched.
  if (range != 0) radius = range * factor;
  radius = std::max(radius, minimum);
  radiusSquared = radius * radius;
  proximity = 1;
  m_timeToStop = params.GetFloat("TimeToStop", 1.0f);
  // Simulate counts this same field down, so loading parameters again restarts the arming time.
  m_setupTime = params.GetFloat("setuptime", 1.0f);
}

void StdMine::LoadParameters(const ParameterMap& params) {
  StdWeapon::LoadParameters(params);
  // A redefinition keeps the usual factor and minimum, whatever the scripts set.
  ReadMineParameters(params, kDefaultMineRadiusFactor, kDefaultMineMinRadius);
  // The radius may have changed, so a mine already in the octree has its node updated.
  if (valid && inOctree && g_object_engine) g_object_engine->m_Octree.UpdateObject(&octreeNode);
}

void StdMine::SetTrajectory(const _object* record) {
  StdWeapon::SetTrajectory(record);
  m_stopTime = m_timeToStop;
  // Taken after the base call, so it holds the velocity that call leaves; Simulate scales from it.
  m_launchVelocity = velocity;
}

void StdMine::ReleaseNearest() { Drop(m_nearest); }

bool StdMine::Qualifies(Object* other) {
  if (!other) return false;
  const uint16_t otherOwner = other->Owner();
  // Without a character id the mine ignores local objects, group members and, with friendly fire
  // off, teammates. With one, only non-ships and the ignored owner are turned down here; the later
  // tests just log.
  if (m_owner_charid == 0) {
    if (IsLocalObject(*other) || other->genericType != kGenericShip) return false;
    if (ClientQueries().isInMyGroup(otherOwner)) return false;
    return g_cvars.sFriendlyFire || !ClientQueries().isTeammate(otherOwner, Owner());
  }
  if (other->genericType != kGenericShip) return false;
  if (m_ignoredOwner != 0 && otherOwner == m_ignoredOwner) return false;
  // The server decides these; the client only says it cannot, in every step
  // a ship is near: held as the engine's other lines are.
  static constexpr const char* kGroupStub = "GroupIdOf called in client (just a stub)!\n";
  static constexpr const char* kTeammateStub = "IsNodeTeammateOfCharId called in client (just a stub)!\n";
  static constexpr const char* kFriendlyStub = "IsNodeFriendlyToMines called in client (just a stub)!\n";
  if (m_groupId != 0) LogPrintfHeld(HeldObjectLines(), g_game_log, kGroupStub, "%s", kGroupStub);
  if (!g_cvars.sFriendlyFire) LogPrintfHeld(HeldObjectLines(), g_game_log, kTeammateStub, "%s", kTeammateStub);
  if (IsLocalObject(*other)) LogPrintfHeld(HeldObjectLines(), g_game_log, kFriendlyStub, "%s", kFriendlyStub);
  return true;
}

void StdMine::OnProximity(Object* other, float distanceSquared) {
  if (!other) return;
  // This uses the wider radius and comes before the tests for ownership and arming, so any
  // reported object that close clears the flag, even on a remote or unarmed mine.
  if (distanceSquared < radiusSquared) m_quietFlag = 0;
  if (!IsLocalObject(*this) || m_setupTime > 0) return;
  if (!Qualifies(other)) {
    if (other == m_nearest) ReleaseNearest();
    return;
  }
  // m_nearestDist2 starts each step at m_proximity2, so an object at or beyond the range is never
  // taken, and of several ships the closest wins.
  if (distanceSquared < m_nearestDist2) {
    m_nearestDist2 = distanceSquared;
    if (other != m_nearest) {
      other->AddRef();
      Drop(m_nearest);
      m_nearest = other;
    }
  }
}

void StdMine::Simulate() {
  HoldSelf hold(this);
  const int32_t wasValid = valid;
  StdWeapon::Simulate();
  // Expired and taken out at once: nothing is left to watch.
  if (wasValid && !valid) return;
  const float step = EngineStepSeconds();
  if (m_stopTime > 0) {
    m_stopTime = std::max(0.0f, m_stopTime - step);
    // Scaled from the launch velocity, not the current one, so the slowing is linear: 40 with 2
    // seconds to stop is 30 after half a second. The zero test matters because LoadParameters can
    // change m_timeToStop while m_stopTime is still running.
    velocity = m_timeToStop != 0 ? m_launchVelocity * (m_stopTime / m_timeToStop) : Float3{};
  } else {
    velocity = {};
    angularVelocity = {};
  }
  if (m_nearest && !m_nearest->IsValid()) ReleaseNearest();
  // A new nearest ship is only noted in this step, since its distance cannot be compared with that
  // of another. For one ship at 30, 20 and then 22, the squares 900, 400 and 484 set the mine off
  // in the third step.
  if (m_previousNearest != m_nearest) {
    Drop(m_previousNearest);
    OnNearestChanged(m_nearest, m_nearestDist2);
  } else if (m_nearestDist2 > m_previousDist2) {
    // The target is no longer coming closer, or has left the range.
    Detonate();
    // StdMine::Detonate has already released m_nearest, so this branch serves overrides of
    // Detonate that keep it.
    if (m_nearestDist2 == m_proximity2 && m_nearest) {
      ReleaseNearest();
      OnNearestChanged(nullptr, 0);
    }
  }
  if (m_previousNearest != m_nearest) {
    Drop(m_previousNearest);
    if (m_nearest) m_nearest->AddRef();
    m_previousNearest = m_nearest;
  }
  // The reset must follow the comparison. If no call comes before the next step, the distance
  // stays at the full range, which counts as the ship having left.
  m_previousDist2 = m_nearestDist2;
  m_nearestDist2 = m_proximity2;
  if (m_setupTime > 0) m_setupTime -= step;
}

void StdMine::Predict() {
  StdWeapon::Predict();
  if (m_nearest && !m_nearest->IsValid()) ReleaseNearest();
}

void StdMine::OnNearestChanged(Object*, float) {}

void StdMine::Detonate() {
  ReleaseNearest();
  ExplodeAsMine();
}

void StdMine::ExplodeAsMine() {
  HoldSelf hold(this);
  // While this is set, RemovedFromWorld leaves the hand-over alone, because m_explosionSerial does
  // not yet name the new explosion.
  m_exploding = true;
  // A second detonation spawns nothing and keeps the first explosion's serial.
  if (const uint16_t serial = Explode(static_cast<uint32_t>(m_owner_charid))) m_explosionSerial = serial;
  m_exploding = false;
  // Out of the world already: the explosion has its serial only now.
  if (!valid && m_owner_charid != 0) HandOverToExplosion();
}

void StdMine::HandOverToExplosion() {
  Object* explosion = g_object_engine && m_explosionSerial != 0
                          ? g_object_engine->GetObjectByID(MakeObjectKey(Owner(), m_explosionSerial))
                          : nullptr;
  if (explosion) {
    int32_t charId = m_owner_charid;
    uint16_t serial = Serial();
    // The data goes through a void pointer, so the types must match what StdExplosion::Do reads:
    // 32 bits for the id, 16 for the serial.
    explosion->Do(kExplosionSetOwnerChar, &charId);
    explosion->Do(kExplosionSetMineSerial, &serial);
  }
  // Forgotten even when no explosion was found; the callers test for a non-zero id, so the
  // hand-over happens once, and the destructor has nothing to report.
  m_owner_charid = 0;
}

bool StdMine::AcceptCollision(Object* other) {
  if (IsLocalObject(*this)) return true;
  // A remote mine passes through ships, since only a local mine may go off on contact.
  return !other || other->category != kCategoryShip;
}

void StdMine::OnCollision(Object* other, const Float3* impact, const Float3* second, const Float3* normal,
                          const Float3* point) {
  velocity = {};
  angularVelocity = {};
  if (!other) return;
  HoldSelf hold(this);
  if (m_owner_charid != 0) {
    if (!IsLocalObject(*this) || !Qualifies(other)) return;
  } else {
    if (!IsLocalObject(*this)) return;
    // Local objects skip these tests, so contact with one sets the mine off although Qualifies
    // would turn it down.
    if (!IsLocalObject(*other)) {
      const uint16_t otherOwner = other->Owner();
      if ((!g_cvars.sFriendlyFire && ClientQueries().isTeammate(otherOwner, Owner())) ||
          ClientQueries().isInMyGroup(otherOwner))
        return;
    }
  }
  // The qualified call bypasses overrides of Detonate, unlike the one in Simulate.
  StdMine::Detonate();
  StdWeapon::OnCollision(other, impact, second, normal, point);
}

void StdMine::RemovedFromWorld() {
  // Both references are given up here so that a mine out of the world does not keep ships alive.
  ReleaseNearest();
  Drop(m_previousNearest);
  // While exploding the explosion's serial is not known yet: the explosion
  // hands over once it is.
  if (m_owner_charid != 0 && !m_exploding) HandOverToExplosion();
  StdWeapon::RemovedFromWorld();
}

void StdMine::WriteState(EncodeBuffer* buffer) {
  if (!buffer) return;
  StdWeapon::WriteState(buffer);
  if (category == kCategoryMine && m_owner_charid != 0) {
    // Written last and only when not zero: ReadCharacterId takes leftover bits as the sign that an
    // id follows, so fields added after it would be misread.
    FieldWriter(*buffer).Int(static_cast<uint32_t>(m_owner_charid), kCharIdContext);
  }
}

void StdMine::ReadCharacterId(FieldReader& in) {
  uint32_t charId = 0;
  if (!in.HasUnreadBits() || !in.Int(charId, kCharIdContext)) charId = 0;
  m_owner_charid = static_cast<int32_t>(charId);
  m_groupId = 0;
}

void StdMine::ReadState(EncodeBuffer* buffer) {
  if (!buffer) return;
  StdWeapon::ReadState(buffer);
  if (category == kCategoryMine) {
    FieldReader in(*buffer);
    ReadCharacterId(in);
  }
  m_ignoredOwner = 0;
}

bool StdMine::Do(int command, void* data) {
  switch (command) {
    case kWeaponApplyDamage: {
      const auto* record = static_cast<const DamageRecord*>(data);
      if (!record || !record->source) return false;
      Object* source = record->source;
      // The amount of damage is not looked at. A local source of any category sets the mine off, a
      // remote one only if it is an explosion or a missile; otherwise the command counts as
      // handled and nothing happens.
      if (!IsLocalObject(*source)) {
        if (source->category != kCategoryExplosion && source->category != kCategoryMissile) return true;
        static constexpr const char* kDying = "StdMine::Do damager is non-local explosion (or weapon) - dying\n";
        LogPrintfHeld(HeldObjectLines(), g_game_log, kDying, "%s", kDying);
      }
      HoldSelf hold(this);
      StdMine::Detonate();
      return true;
    }
    case kMineSetCharId:
      if (data) m_owner_charid = *static_cast<int32_t*>(data);
      return true;
    case kMineGetCharId:
      if (data) *static_cast<int32_t*>(data) = m_owner_charid;
      return true;
    case kMineSetGroupId:
      if (data) m_groupId = *static_cast<int32_t*>(data);
      return true;
    case kMineGetGroupId:
      if (data) *static_cast<int32_t*>(data) = m_groupId;
      return true;
    case kMineSetIgnoredOwner:
      if (data) m_ignoredOwner = *static_cast<uint16_t*>(data);
      return true;
    case kMineGetIgnoredOwner:
      // Writes 32 bits although the matching set command reads 16, so the caller must supply room
      // for an int32_t.
      if (data) *static_cast<int32_t*>(data) = static_cast<int32_t>(m_ignoredOwner);
      return true;
    case kMineGetQuietFlag:
      if (data) *static_cast<int32_t*>(data) = m_quietFlag;
      return true;
    case kMineSetQuietFlag:
      if (data) m_quietFlag = *static_cast<int32_t*>(data);
      return true;
    default:
      return StdWeapon::Do(command, data);
  }
}
