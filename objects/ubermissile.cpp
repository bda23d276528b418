/*
 * Flies a missile by rewriting its velocity and spin on each step, and rounds the local state to
 * what the stream carries so that all copies fly alike. Simulate and Predict both run
 * UpdateGuidance, which arms the missile, drops vanished targets and calls Steer, while
 * OnProximity and OnCollision pick targets and decide on the detonation. SetTrajectory, or
 * ReadState on a received copy, supplies the launch velocity and arming stamp that guidance starts
 * from. Target changes go through SetTarget, which keeps the reference counts balanced.
 */
#include "objects/ubermissile.h"

#include <cmath>
#include <cstdlib>

#include "gk/fx/fxevent.h"
#include "gk/gkgeometry.h"
#include "gk/scene/gkmeshobject.h"
#include "objectengine/objectmanager.h"
#include "objects/stdmissile.h"
#include "objects/stdsndobject.h"
#include "platform/cnumbers.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/fieldcoder.h"

namespace {

// WriteState and ReadState must name the same context for the same field, in the same order.
// Velocity and nose share the direction context.
enum GuidedStateContext : int {
  kGuidedOwnerContext = 7,
  kGuidedSerialContext = 8,
  kGuidedTimeContext = 16,
  kGuidedDirectionContext = 18,
  kGuidedPositionContext = 22,
  kGuidedLengthContext = 24,  // the mantissa byte uses 25
};
// SetTrajectory, WriteState and ReadState share these counts; a different one in any of them would
// make the local rounding differ from what receivers decode.
constexpr int kLengthBits = 8;
constexpr int kDirectionBits = 8;
constexpr int kGenericShip = 1;
// Compared with whole milliseconds: a difference of 0 leaves the missile unarmed, 1 arms it.
constexpr float kArmDelayMs = 0.3f;

int32_t NowMs() { return g_object_engine ? g_object_engine->m_TimeMs : 0; }
float StepSeconds() { return g_object_engine ? g_object_engine->m_StepSeconds : 0.0f; }

// The third row of the matrix is the object's own +Z axis in world space.
Float3 Nose(Object& object) {
  const Matrix3& m = object.GetRotationMatrix();
  return {m.m[2][0], m.m[2][1], m.m[2][2]};
}

// A decimal text parameter as the C library converts it in the "C" locale;
// fallback without it.
float TextValue(const ParameterMap& params, const char* key, float fallback) {
  const char* text = params.GetString(key, nullptr);
  return text ? static_cast<float>(plat::CAtoF(text)) : fallback;
}

}  // namespace

UberMissile::UberMissile(const ParameterMap& params) : StdWeapon(params) {
  ReadMissileParameters(params);
  sync = 0;
}

// Target, launcher and exhaust stay null in the copy, so no reference or owned object is shared;
// SetTrajectory makes the copy's own exhaust.
UberMissile::UberMissile(const UberMissile& prototype)
    : StdWeapon(prototype),
      m_closestDist2(prototype.m_closestDist2),
      m_proximity2(prototype.m_proximity2),
      m_lockoutDist2(prototype.m_lockoutDist2),
      m_friendlyOwner(prototype.m_friendlyOwner),
      m_thrustOffset(prototype.m_thrustOffset),
      m_turnRate(prototype.m_turnRate),
      m_launchWeight(prototype.m_launchWeight),
      m_fovCos(prototype.m_fovCos),
      m_exhaustName(prototype.m_exhaustName) {}

UberMissile::~UberMissile() {
  SetTarget(nullptr);
  ClearLauncher();
  DestroyExhaust();
}

Object* UberMissile::Clone() { return new UberMissile(*this); }

void UberMissile::ReadMissileParameters(const ParameterMap& params) {
  maxSpeed = params.GetFloat("MaxSpeed", 50.0f);
  maxSpeedSquared = maxSpeed * maxSpeed;
  speedLimited = 0;
  const float range = TextValue(params, "proximity", -1.0f);
  // A proximity of 20 gives 400. The −1 turns the fuse off, because OnProximity rejects every
  // squared distance above it.
  m_proximity2 = range > 0 ? range * range : -1.0f;
  // Starting at the full range lets the first ship strictly inside it become the target.
  m_closestDist2 = m_proximity2;
  if (range > 0) {
    radius = range;
    radiusSquared = range * range;
    proximity = 1;
  }
  const float lockout = params.GetFloat("LockoutDistance", 0.0f);
  m_lockoutDist2 = lockout * lockout;
  m_thrustOffset = params.GetFloat("ThrustOffset", 1.0f);
  // The default gives 2.5 × 0.3 = 0.75, the same as the member's initial value.
  m_turnRate = params.GetFloat("SpinConst", 2.5f) * 0.3f;
  const char* fov = params.GetString("RadarFOV", nullptr);
  // The angle is in radians and measured from the nose, so it is half the width of the cone.
  // Without it the cosine of −1 shuts out no direction.
  m_fovCos = fov ? std::cos(static_cast<float>(plat::CAtoF(fov))) : -1.0f;
  m_exhaustName = params.GetString("Exhaust", "Exhaust");
}

void UberMissile::LoadParameters(const ParameterMap& params) {
  StdWeapon::LoadParameters(params);
  ReadMissileParameters(params);
}

void UberMissile::SetTarget(Object* target) {
  // Without this return, setting the same target again could release its last reference before
  // AddRef.
  if (target == m_target) return;
  if (m_target) m_target->Release();
  m_target = target;
  if (m_target) m_target->AddRef();
}

void UberMissile::ClearLauncher() {
  if (m_launcher) m_launcher->Release();
  m_launcher = nullptr;
}

void UberMissile::DestroyExhaust() {
  if (!m_exhaust) return;
  // The mesh must let go of its child before the delete, or it would keep a dangling pointer. An
  // exhaust that was never attached has another parent value and skips this.
  if (mesh && m_exhaust->m_parent == mesh) mesh->RemoveChild(m_exhaust);
  delete m_exhaust;
  m_exhaust = nullptr;
}

void UberMissile::SetTrajectory(const _object* record) {
  StdWeapon::SetTrajectory(record);
  Float3 sent;
  // The velocity is rounded through the stream's own quantizer, so the local copy starts with the
  // value receivers will decode.
  QuantizeVector(velocity.x, velocity.y, velocity.z, sent.x, sent.y, sent.z, kLengthBits, kDirectionBits);
  velocity = sent;
  const Float3 nose = Nose(*this);
  Float3 sentNose;
  QuantizeUnitVector(nose.x, nose.y, nose.z, sentNose.x, sentNose.y, sentNose.z, kDirectionBits);
  // Rebuilt from the nose alone, so any roll in the record is lost; the stream carries none
  // either.
  orientation = FacingAlong(sentNose);
  rotationValid = 0;
  m_launchVelocity = sent;
  m_armStamp = NowMs();
  // Made once and only prepared here; AddedToWorld attaches it to the mesh.
  if (m_exhaustName && !m_exhaust) {
    if (!mesh) mesh = new GKMeshObject;
    m_exhaust = new FXEvent(m_exhaustName, 1.0f, 0.0f);
    m_exhaust->m_pos = Float3{0, 0, m_thrustOffset};
    // A half turn about an axis across the nose, so the exhaust faces backward.
    m_exhaust->m_orient = Quat{0, 1, 0, 0};
  }
}

void UberMissile::AddedToWorld() {
  if (m_exhaust && mesh && !m_exhaust->m_parent) {
    // Dark until UpdateGuidance arms the missile and raises the intensity to 1.
    m_exhaust->SetIntensity(0.0f);
    mesh->AddChild(m_exhaust);
  }
  m_resendTime = 0;
  StdObject::AddedToWorld();
}

void UberMissile::RemovedFromWorld() {
  // A missile outside the world keeps no target alive. The exhaust is detached but not deleted, so
  // AddedToWorld can attach it again.
  SetTarget(nullptr);
  if (m_exhaust && mesh && m_exhaust->m_parent == mesh) mesh->RemoveChild(m_exhaust);
  StdObject::RemovedFromWorld();
}

void UberMissile::Steer() {
  if (!m_armed) return;
  const Float3 forward = Nose(*this);
  const Float3 rel = m_target ? m_target->position - position : Float3{};
  // A target off at infinity gives no direction: the missile flies on as it
  // would without one, rather than turn by a NaN and freeze.
  const bool placed = std::isfinite(rel.x) && std::isfinite(rel.y) && std::isfinite(rel.z);
  if (!m_target || !m_locked || !placed) {
    // Without a usable target the launch velocity counts in full, unlike the fading share used in
    // guided flight.
    velocity = m_launchVelocity + forward * maxSpeed;
    angularVelocity = {};
    return;
  }
  const float distance2 = LengthSquared(rel);
  // Closer than 0.001 units the direction is not reliable, so the spin of the last step is kept.
  if (distance2 > 1e-6f) {
    Float3 aim = rel * (1.0f / std::sqrt(distance2));
    const float c = Dot(forward, aim);
    // c is the cosine of the angle between nose and target. At 1 the target is dead ahead, and
    // below m_fovCos it is out of view: with a limit of 0.5, a target 70 degrees off (0.342) is
    // not followed. Both cases stop the turn.
    if (c >= 1.0f || c < m_fovCos) {
      angularVelocity = {};
    } else {
      // Leading is tried only for a target in the front half; a negative answer keeps the direct
      // aim.
      if (c > 0 && maxSpeed > 0) {
        Float3 lead = aim;
        if (SolveIntercept(rel, m_target->velocity, maxSpeed, 0.0f, lead) >= 0) aim = lead;
      }
      // The product's length is the sine of the angle, so an aim 30 degrees off gives 0.5 × 3 =
      // 1.5, which is then cut to the turn rate, 0.75 by default.
      Float3 raw = Cross(aim, forward) * 3.0f;
      const float length2 = LengthSquared(raw);
      if (length2 == 0) {
        // Aim and nose lie on one line and give no turning axis, so a fixed turn about X brings a
        // missile that faces away round.
        raw = {m_turnRate, 0, 0};
      } else if (length2 > m_turnRate * m_turnRate) {
        raw = raw * (m_turnRate / std::sqrt(length2));
      }
      // Smooths the spin: from rest toward 0.75 it reaches 0.225 after one step and 0.3825 after
      // two.
      angularVelocity = angularVelocity * 0.7f + raw * 0.3f;
    }
  }
  velocity = m_launchVelocity * m_launchWeight + forward * maxSpeed;
}

void UberMissile::UpdateGuidance() {
  // A received stamp may lie anywhere: the difference wraps as engine time does.
  const int32_t sinceStamp = static_cast<int32_t>(static_cast<uint32_t>(NowMs()) - static_cast<uint32_t>(m_armStamp));
  if (!m_armed && static_cast<float>(sinceStamp) >= kArmDelayMs) {
    m_armed = true;
    if (m_exhaust) m_exhaust->SetIntensity(1.0f);
  }
  if (exploded) return;
  if (m_target && !m_target->IsValid()) {
    SetTarget(nullptr);
    // The search opens to the full fuse range again, so another ship can become the target.
    m_closestDist2 = m_proximity2;
    Steer();
    return;
  }
  // Falls by 1 per second, so one second of guidance fades the launch velocity out of the
  // steering.
  m_launchWeight = std::fmax(0.0f, m_launchWeight - StepSeconds());
  Steer();
}

void UberMissile::Simulate() {
  UpdateGuidance();
  StdWeapon::Simulate();
  if (m_target && m_locked) {
    m_resendTime += StepSeconds();
    if (m_resendTime > kGuidedResendSeconds) {
      if (valid && g_object_engine) g_object_engine->QueueUpdate(this);
      // Subtracting instead of clearing carries the rest over: 4.02 seconds leave 0.02 for the
      // next interval.
      m_resendTime -= kGuidedResendSeconds;
    }
  }
}

void UberMissile::Predict() {
  UpdateGuidance();
  StdObject::Predict();
  // The call above goes past StdWeapon, so the time-out is counted down here.
  m_timeOut -= StepSeconds();
}

void UberMissile::DetonateWith(const Object* other) {
  velocity = other ? other->velocity : Float3{};
  angularVelocity = {};
  Explode(0);
}

// Each smaller distance picks the target and lowers the bound; the first one that is not smaller
// means the target is moving away. Squared distances of 300, 120 and 150 from one ship detonate on
// the third, while another ship at 150 is ignored.
void UberMissile::OnProximity(Object* other, float distanceSquared) {
  if (!other || other->genericType != kGenericShip) return;
  // 0 means that no friendly owner is set, so it must not match a ship.
  if (m_friendlyOwner != 0 && other->Owner() == m_friendlyOwner) return;
  if (other->Owner() == Owner()) return;
  if (m_proximity2 < distanceSquared) return;
  if (distanceSquared < m_closestDist2) {
    m_closestDist2 = distanceSquared;
    SetTarget(other);
    return;
  }
  if (other != m_target) return;
  // Past its closest approach: the fuse, unless still near the launcher.
  if (m_launcher && m_lockoutDist2 > LengthSquared(position - m_launcher->position)) return;
  // Other copies follow the approach but do not set off the explosion here.
  if (IsLocalObject(*this)) DetonateWith(other);
}

void UberMissile::OnCollision(Object* other, const Float3* impact, const Float3* second, const Float3* normal,
                              const Float3* point) {
  if (other && other->category == kCategoryShip) {
    // Without a friendly owner the missile's own owner is spared instead; such a ship gets no
    // collision handling at all.
    const int32_t friendly = m_friendlyOwner != 0 ? m_friendlyOwner : Owner();
    if (other->Owner() == friendly) return;
  }
  StdWeapon::OnCollision(other, impact, second, normal, point);
  if (IsLocalObject(*this)) {
    // Null data releases the target and leaves the lock flag and arming stamp alone.
    Do(kGuidedSetTarget, nullptr);
    DetonateWith(other);
  }
}

// Sending also changes this copy: it takes over the rounded velocity and nose, stops its spin and
// arms anew, as ReadState does on the other side. Sender and receivers then go on from the same
// state.
void UberMissile::WriteState(EncodeBuffer* buffer) {
  if (!buffer) return;
  const int32_t now = NowMs();
  FieldWriter out(*buffer);
  out.Int(static_cast<uint32_t>(now), kGuidedTimeContext);
  out.Float(position.x, kGuidedPositionContext);
  out.Float(position.y, kGuidedPositionContext);
  out.Float(position.z, kGuidedPositionContext);
  Float3 sent;
  out.Vector(velocity.x, velocity.y, velocity.z, kGuidedLengthContext, kGuidedDirectionContext, kLengthBits,
                    kDirectionBits, &sent.x, &sent.y, &sent.z);
  velocity = sent;
  const Float3 nose = Nose(*this);
  Float3 sentNose;
  out.UnitVector(nose.x, nose.y, nose.z, kGuidedDirectionContext, kDirectionBits, &sentNose.x, &sentNose.y,
                        &sentNose.z);
  orientation = FacingAlong(sentNose);
  rotationValid = 0;
  angularVelocity = {};
  m_armed = false;
  m_armStamp = now;
  // A key of two zeros stands for no target.
  out.Short(m_target ? m_target->Owner() : 0u, kGuidedOwnerContext);
  out.Short(m_target ? m_target->Serial() : 0u, kGuidedSerialContext);
  out.Short(static_cast<uint32_t>(m_friendlyOwner) & 0xFFFF, kGuidedOwnerContext);
}

void UberMissile::ReadState(EncodeBuffer* buffer) {
  if (!buffer) return;
  FieldReader in(*buffer);
  _object_position record = ReadFlightRecord(in, {kGuidedTimeContext, kGuidedPositionContext, kGuidedLengthContext,
                                                  kGuidedDirectionContext, kLengthBits, kDirectionBits});
  Float3 nose{0, 0, 1};
  if (!in.UnitVector(nose.x, nose.y, nose.z, kGuidedDirectionContext, kDirectionBits)) nose = {0, 0, 1};
  record.orientation = FacingAlong(nose);
  record.angularVelocity = {};
  // A weight still at exactly 1 means the launch share has not begun to fade, so the received
  // velocity is taken as the launch velocity. Later records carry steered velocities, which must
  // not replace it.
  if (m_launchWeight == 1.0f) m_launchVelocity = record.velocity;
  m_armStamp = record.time;
  m_armed = false;

  const int32_t now = NowMs();
  // Unsigned subtraction survives the wrap: a stamp of 0xFFFFFFF0 and a clock of 0x10 give 32 ms.
  const int32_t ageMs = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(record.time));
  const float seconds = static_cast<float>(ageMs) / 1000.0f;
  // Carries the position forward to now: 100 units per second and an age of 50 ms add 5 units.
  record.position = record.position + record.velocity * seconds;
  // One NaN or infinite coordinate rejects the whole position and keeps the current one.
  if (!std::isfinite(record.position.x) || !std::isfinite(record.position.y) || !std::isfinite(record.position.z)) {
    record.position = position;
  }
  position = record.position;
  velocity = record.velocity;
  orientation = record.orientation;
  angularVelocity = record.angularVelocity;
  time = record.time;
  rotationValid = 0;
  inertiaValid = 0;

  uint16_t owner = 0;
  uint16_t serial = 0;
  in.Short(owner, kGuidedOwnerContext);
  in.Short(serial, kGuidedSerialContext);
  // Steering is local and resent, so a key that differs in either half
  // names a new target; keeping the old one on a half match would lose a
  // retarget to another object of the same owner.
  const bool differs =
      m_target ? (m_target->Owner() != owner || m_target->Serial() != serial) : (owner != 0 && serial != 0);
  if (differs) {
    // The old target goes even when the new key finds no object here; the missile then flies on
    // unguided.
    SetTarget(nullptr);
    Object* found = (owner != 0 && serial != 0 && g_object_engine)
                        ? g_object_engine->GetObjectByID(MakeObjectKey(owner, serial))
                        : nullptr;
    if (found && found != this) {
      SetTarget(found);
      m_locked = true;
    }
  }
  uint16_t friendly = 0;
  if (in.Short(friendly, kGuidedOwnerContext)) m_friendlyOwner = friendly;
}

bool UberMissile::Do(int command, void* data) {
  switch (command) {
    // data is the target itself here, while kMissileSetLauncher takes a pointer to the launcher
    // pointer.
    case kGuidedSetTarget: {
      Object* target = static_cast<Object*>(data);
      SetTarget(target);
      if (target) {
        m_locked = true;
        m_armStamp = NowMs();
      }
      return true;
    }
    case kGuidedGetTarget:
      // No reference is added for the caller.
      if (data) *static_cast<Object**>(data) = m_target;
      return true;
    case kMissileSetLauncher: {
      Object* launcher = data ? *static_cast<Object**>(data) : nullptr;
      ClearLauncher();
      m_friendlyOwner = 0;
      if (launcher) {
        launcher->AddRef();
        m_launcher = launcher;
        int32_t answer = 0;
        // A launcher that does not answer, or answers 0, makes its own owner the friendly one.
        if (!launcher->Do(kLauncherGetFriendlyOwner, &answer) || answer == 0) answer = launcher->Owner();
        m_friendlyOwner = answer;
      }
      return true;
    }
    case kMissileGetFriendlyOwner:
      if (data) *static_cast<int32_t*>(data) = m_friendlyOwner;
      return true;
    default:
      return StdWeapon::Do(command, data);
  }
}
