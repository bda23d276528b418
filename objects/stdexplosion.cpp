/*
 * Runs one explosion, from its effect and sound to the push and damage it deals, and takes it out
 * of the world when both are over. Step lowers m_areaCountdown from 2, and OnProximity acts only
 * while it is 1. Ownership decides the rest: a local explosion pushes and damages local objects
 * and sends hit reports for ships, while a remote one pushes local objects and passes damage to
 * local mines. A hit report carries no amount; FillDamage works that out when command 9 asks for
 * it.
 */
#include "objects/stdexplosion.h"

#include <algorithm>
#include <cmath>

#include "client/base/eventbaseclient.h"
#include "client/base/sessioncvars.h"
#include "gk/fx/fxevent.h"
#include "gk/sound/gk3dsoundobject.h"
#include "objectengine/modelqueries.h"
#include "objects/clientqueryhooks.h"
#include "objects/stdsndobject.h"
#include "wgafnet/fieldcoder.h"
#include "wgafnet/msgbuf.h"

namespace {

enum HitReportContext : int {
  kHitTypeContext = 2,
  kHitTimeContext = 16,
  kHitOwnerContext = 7,
  kHitSerialContext = 8,
};

constexpr int32_t kShipCategory = 1;
constexpr int32_t kMineCategory = 4;
constexpr int32_t kWeaponMineCategory = 5;
// Do takes a plain int, so these numbers must agree with the receivers' own command enums, as 6
// and 10 do in StationObject.
constexpr int kCmdApplyDamage = 10;
constexpr int kCmdGetHitPoints = 6;
constexpr float kFarAway = 1e30f;
constexpr float kSmallestArea2 = 0.1f;

bool IsMine(const Object& object) { return object.category == kMineCategory || object.category == kWeaponMineCategory; }

// The nearest point of the object's collision model to point, and its
// squared distance (0 inside).
float NearestOnModel(Object& object, const Float3& point, Float3& nearest) {
  // Set first, so that an object without a model still yields a point; the distance is then the
  // one to its position.
  nearest = object.position;
  if (!object.model) return LengthSquared(object.position - point);
  return DistanceToObjectModel(object.model, object.position, object.GetRotationMatrix(), object.modelScale, point,
                               &nearest, nullptr, kFarAway);
}

}  // namespace

StdExplosion::StdExplosion(const ParameterMap& params) {
  m_areaCountdown = 2;
  dynamic = 0;
  ReadParameters(params);
  // Without damage and force there is no area effect, even when a battery drain or self damage is
  // set: the countdown starts at 0 and proximity stays off.
  if (m_damage == 0 && m_force == 0) {
    m_areaCountdown = 0;
    proximity = 0;
  } else {
    proximity = 1;
  }
  shapeKind = 0;
}

// A clone takes the prototype's countdown but not its visual, owner character or mine serial.
// AddedToWorld makes the visual, so no two explosions own the same one. The names are copied as
// bare pointers, so the parameter table must outlive the clone.
StdExplosion::StdExplosion(const StdExplosion& prototype)
    : OEObject(prototype),
      m_areaRadius(prototype.m_areaRadius),
      m_areaRadius2(prototype.m_areaRadius2),
      m_damage(prototype.m_damage),
      m_batteryDrain(prototype.m_batteryDrain),
      m_damageType(prototype.m_damageType),
      m_selfDamage(prototype.m_selfDamage),
      m_force(prototype.m_force),
      m_areaCountdown(prototype.m_areaCountdown),
      m_visualName(prototype.m_visualName),
      m_soundName(prototype.m_soundName) {
  radius = prototype.radius;
  radiusSquared = prototype.radiusSquared;
  model = prototype.model;
  modelScale = prototype.modelScale;
  shapeKind = prototype.shapeKind;
  proximity = prototype.proximity;
  dynamic = prototype.dynamic;
  EnterRegistry(static_cast<uint32_t>(classId));
}

StdExplosion::~StdExplosion() {
  if (m_visual) {
    // A posted effect is taken back before it is deleted; an m_post of -1 counts as not posted.
    if (m_visual->m_post != -1) m_visual->Unpost(m_visual->m_post);
    delete m_visual;
  }
}

Object* StdExplosion::Clone() { return new StdExplosion(*this); }

void StdExplosion::ReadParameters(const ParameterMap& params) {
  m_areaRadius = params.GetFloat("areaeffectradius", 1.0f);
  // A tiny area would never meet anything: it is kept at 0.1 squared. A
  // radius that is no number (or infinite) would make every falloff and
  // damage NaN: it reads as that smallest area.
  if (std::isfinite(m_areaRadius)) {
    m_areaRadius2 = std::max(m_areaRadius * m_areaRadius, kSmallestArea2);
  } else {
    m_areaRadius = std::sqrt(kSmallestArea2);
    m_areaRadius2 = kSmallestArea2;
  }
  radius = m_areaRadius;
  radiusSquared = m_areaRadius2;
  m_damage = params.GetFloat("Damage", 0.0f);
  m_batteryDrain = params.GetFloat("BatteryDrain", 0.0f);
  m_damageType = params.GetInt("DamageType", 1);
  // Stored as a fraction: 25 percent becomes 0.25, which FillDamage multiplies by the target's hit
  // points.
  m_selfDamage = params.GetFloat("SelfDamagePercent", 0.0f) / 100.0f;
  m_force = params.GetFloat("Force", 0.0f);
  m_visualName = params.GetString("ExplosionVisualType", nullptr);
  m_soundName = params.GetString("SoundBegin", nullptr);
}

void StdExplosion::LoadParameters(const ParameterMap& params) {
  OEObject::LoadParameters(params);
  ReadParameters(params);
}

void StdExplosion::AddedToWorld() {
  Object::AddedToWorld();
  // Both are cleared on entry, so whoever sets them by command must do so after the explosion is
  // in the world, as StdMine::HandOverToExplosion does.
  m_ownerCharId = 0;
  m_mineSerial = 0;
  if (m_visualName) {
    if (!m_visual) m_visual = new FXEvent(m_visualName, 1.0f, 0.0f);
    m_visual->m_pos = position;
    m_visual->m_orient = orientation;
    m_visual->Post(0);
  }
  if (m_soundName) {
    auto* sound = new GK3DSoundObject(m_soundName);
    sound->m_pos = position;
    sound->m_orient = orientation;
    sound->m_lastmove = g_object_engine ? g_object_engine->m_TimeMs : 0;
    sound->Post(0);
    // No pointer to the sound is kept, so unlike the visual it is neither moved by Step nor
    // stopped by RemovedFromWorld.
    sound->Release();
  }
}

void StdExplosion::RemovedFromWorld() {
  Object::RemovedFromWorld();
  if (m_visual && m_visual->m_post != -1) m_visual->Unpost(m_visual->m_post);
}

bool StdExplosion::EffectFinished() const { return !m_visual || m_visual->m_finished; }

void StdExplosion::Step() {
  // Goes 2, 1, 0 over two steps, which leaves one interval at 1 for the proximity calls. A
  // negative count, set by kExplosionStop, is left alone and never reaches 1.
  if (m_areaCountdown > 0) --m_areaCountdown;
  if (m_visual) {
    m_visual->m_pos = position;
    m_visual->m_orient = orientation;
  }
}

void StdExplosion::Simulate() {
  WGAFObject::Simulate();
  Step();
  if (valid && m_areaCountdown == 0 && EffectFinished()) RemoveFromWorld();
}

void StdExplosion::Predict() {
  WGAFObject::Predict();
  Step();
  // A networked explosion is not taken out by prediction; only its effect and countdown advance
  // here.
  if (networked || !valid) return;
  const bool done = m_visual ? (m_visual->m_finished && m_areaCountdown < 1) : m_areaCountdown == 0;
  if (done) RemoveFromWorld();
}

DamageRecord StdExplosion::AreaRecord(int32_t kind) {
  DamageRecord record;
  record.source = this;
  // The amounts are a fixed 0, 0, 1 and not m_damage. The receiver finds the explosion in source
  // and can ask it for the real points with command 9.
  record.amount[0] = 0;
  record.amount[1] = 0;
  record.amount[2] = 1;
  record.kind = kind;
  record.batteryDrain = m_batteryDrain;
  record.damageType = m_damageType;
  return record;
}

void StdExplosion::Push(Object* other, const Float3& point, float falloff) {
  if (!other->dynamic) return;
  Float3 dir = point - position;
  // When the struck point is within 0.1 of the explosion its direction means little, so the
  // direction to the object's position is used. If that is zero too, dir stays zero and nothing is
  // pushed.
  if (LengthSquared(dir) < 0.01f) dir = other->position - position;
  if (LengthSquared(dir) > 0) NormalizeVector3(dir);
  const Float3 f = dir * (falloff * m_force);
  const Float3 r = point - (other->position + other->centreOfMass);
  const float r2 = LengthSquared(r);
  if (r2 < 1e-6f) {
    // Pushed at its centre of mass: no turning, and no direction to split
    // the force along.
    other->force = other->force + f;
    return;
  }
  const Float3 n = r * (1.0f / std::sqrt(r2));
  // Only the part of the force along the line from the centre of mass moves the object; the rest
  // turns it. With r (3, 4, 0) and f (10, 0, 0), n is (0.6, 0.8, 0), along is (3.6, 4.8, 0) and
  // the torque is (0, 0, -40).
  const Float3 along = n * Dot(f, n);
  other->force = other->force + along;
  other->torque = other->torque + Cross(r, f - along);
}

void SendHitReportEvent(uint32_t time, const Object& struck, uint16_t strikerSerial, uint16_t strikerOwner) {
  if (!TheEventClient) return;
  EventBuf event;
  {
    // The reader must take the fields in this order: the two serials share a context, so only
    // their place tells struck from striker. The block ends the writer's life before FinishWrite.
    FieldWriter out(event);
    out.Byte(kHitReportEventType, kHitTypeContext);
    out.Int(time, kHitTimeContext);
    out.Short(struck.Owner(), kHitOwnerContext);
    out.Short(struck.Serial(), kHitSerialContext);
    out.Short(strikerSerial, kHitSerialContext);
  }
  event.FinishWrite();
  TheEventClient->SendGameEvent(event, kHitReportDestination, strikerOwner);
}

void StdExplosion::SendHitReport(Object* other) {
  SendHitReportEvent(static_cast<uint32_t>(g_object_engine ? g_object_engine->m_TimeMs : 0), *other, Serial(), Owner());
}

void StdExplosion::OnProximity(Object* other, float distanceSquared) {
  if (m_areaCountdown != 1 || !other) return;
  float d2 = distanceSquared;
  Float3 nearest = other->position;
  const bool modelled = other->shapeKind == 1;
  // The distance passed in is replaced by the one to the collision model, so a large hull is hit
  // by its nearest point even when its centre is far off.
  if (modelled) d2 = NearestOnModel(*other, position, nearest);
  if (d2 > m_areaRadius2) return;
  // Falls with the squared distance: with a radius of 100, a point 50 away gives 1 - 2500 / 10000
  // = 0.75, and one at the edge gives 0.
  const float falloff = 1.0f - d2 / m_areaRadius2;
  const bool localOther = IsLocalObject(*other);

  if (!IsLocalObject(*this)) {
    if (!localOther || m_force == 0 || !modelled) return;
    Push(other, nearest, falloff);
    if (IsMine(*other)) {
      DamageRecord record = AreaRecord(1);
      other->Do(kCmdApplyDamage, &record);
    }
    return;
  }
  if (!localOther) {
    if (other->category != kShipCategory) return;
    // Negative damage is not held back from teammates; only a harmful explosion spares them, and
    // only with friendly fire off.
    const bool spared = m_damage >= 0 && !g_cvars.sFriendlyFire && ClientQueries().isTeammate(other->Owner(), Owner());
    if (!spared) SendHitReport(other);
    return;
  }
  if (m_force != 0 && modelled) Push(other, nearest, falloff);
  if (other->category != kShipCategory) {
    DamageRecord record = AreaRecord(m_damage < 0 ? -1 : 1);
    other->Do(kCmdApplyDamage, &record);
  } else {
    // A local ship is reported by event like a remote one, not damaged directly; other local
    // objects get the damage command at once.
    SendHitReport(other);
  }
}

void StdExplosion::FillDamage(Object* target, DamageRecord& record) {
  Float3 v;
  float d2;
  if (target->shapeKind == 1) {
    Float3 nearest;
    d2 = NearestOnModel(*target, position, nearest);
    v = nearest - target->position;
  } else {
    v = target->position - position;
    d2 = LengthSquared(v);
  }
  // A vector this short cannot be normalised reliably, so a fixed axis stands in and the amounts
  // still add up.
  if (LengthSquared(v) < 1e-5f) {
    v = {0, 0, 1};
  } else {
    NormalizeVector3(v);
  }
  const Matrix3& m = target->GetRotationMatrix();
  Float3 local{m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z, m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
               m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
  // The squares of a unit vector add up to 1, so they share the points among the target's own
  // axes, and the sign of the direction is lost. For local (0.6, 0, 0.8), 100 points and a falloff
  // of 0.75 the amounts are 27, 0 and 48.
  local = {local.x * local.x, local.y * local.y, local.z * local.z};
  // Command 9 may come for a target outside the area, where the unclamped value would be negative
  // and turn damage into its opposite.
  const float falloff = std::clamp(1.0f - d2 / m_areaRadius2, 0.0f, 1.0f);
  float points = m_damage;
  int32_t hitPoints = 0;
  // The owner's own objects lose a share of their hit points instead of m_damage: 400 points at
  // 0.25 give 100. A target that answers false to the query takes the normal damage.
  if (target->Owner() == Owner() && m_selfDamage != 0 && target->Do(kCmdGetHitPoints, &hitPoints)) {
    points = static_cast<float>(hitPoints) * m_selfDamage;
  }
  record.amount[0] = local.x * points * falloff;
  record.amount[1] = local.y * points * falloff;
  record.amount[2] = local.z * points * falloff;
  record.kind = m_damage < 0 ? -1 : 1;
  record.batteryDrain = m_batteryDrain;
  record.damageType = m_damageType;
}

bool StdExplosion::Do(int command, void* data) {
  switch (command) {
    case kExplosionStop:
      m_areaCountdown = -1;
      return false;
    case kExplosionDamage: {
      auto* record = static_cast<DamageRecord*>(data);
      if (!record || !record->source) return false;
      // Here source names the target on entry, not the explosion, and the answer is written into
      // the same record.
      FillDamage(record->source, *record);
      return true;
    }
    case kExplosionForgetVisual:
      // AddedToWorld reads these names, so clearing them has an effect only before the explosion
      // enters the world; a visual already made plays on.
      m_visualName = nullptr;
      m_soundName = nullptr;
      return true;
    case kExplosionSetOwnerChar:
      if (data) m_ownerCharId = *static_cast<int32_t*>(data);
      return true;
    case kExplosionGetOwnerChar:
      if (data) *static_cast<int32_t*>(data) = m_ownerCharId;
      return true;
    case kExplosionSetMineSerial:
      if (data) m_mineSerial = *static_cast<uint16_t*>(data);
      return true;
    case kExplosionGetMineSerial:
      if (data) *static_cast<uint16_t*>(data) = m_mineSerial;
      return true;
    default:
      return false;
  }
}
