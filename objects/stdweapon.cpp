/*
 * Runs a weapon from launch to hit: its countdown, its damage and the handling of what it strikes.
 * The owner's client counts the lifetime down in the simulated step and removes the weapon when it
 * lapses. On a collision the same client either hands a damage record to a local object or, for
 * some categories, reports the hit on someone else's. The sign of the damage value separates harm
 * from repair, while the amounts are computed from its magnitude.
 */
#include "objects/stdweapon.h"

#include <cmath>

#include "client/base/eventbaseclient.h"
#include "client/base/sessioncvars.h"
#include "gk/scene/gkmeshobject.h"
#include "objects/clientqueryhooks.h"
#include "objects/shiptypes.h"
#include "objects/stdexplosion.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/fieldcoder.h"
#include "wgafnet/msgbuf.h"

namespace {

// A weapon hit before it expires is let go at its next step.
constexpr float kExpireSoon = 0.001f;

}  // namespace

StdWeapon::StdWeapon(const ParameterMap& params) : StdObject(params) { ReadWeaponParameters(params); }

StdWeapon::StdWeapon(const StdWeapon& prototype)
    : StdObject(prototype),
      m_timeOut(prototype.m_timeOut),
      m_deathTimeOut(prototype.m_deathTimeOut),
      m_damageType(prototype.m_damageType),
      m_damage(prototype.m_damage),
      m_batteryDrain(prototype.m_batteryDrain) {}

Object* StdWeapon::Clone() { return new StdWeapon(*this); }

void StdWeapon::ReadWeaponParameters(const ParameterMap& params) {
  // m_timeOut is both the class's lifetime and the running countdown, so a reload on a flying
  // weapon starts its remaining time afresh.
  m_timeOut = params.GetFloat("TimeOut", 0.2f);
  m_deathTimeOut = params.GetFloat("DeathTimeOut", 0.2f);
  m_damage = params.GetFloat("Damage", 100.0f);
  m_batteryDrain = params.GetFloat("BatteryDrain", 0.0f);
  m_damageType = params.GetInt("DamageType", 2);
}

void StdWeapon::LoadParameters(const ParameterMap& params) {
  StdObject::LoadParameters(params);
  ReadWeaponParameters(params);
}

Float3 StdWeapon::DamageVector(Object* target) {
  // A repairing weapon splits its points the same way; the record's kind
  // says they repair.
  const float points = std::fabs(m_damage);
  const Matrix3& own = GetRotationMatrix();
  const Float3 forward{own.m[2][0], own.m[2][1], own.m[2][2]};
  const Matrix3& m = target->GetRotationMatrix();
  float c[3];
  for (int i = 0; i < 3; ++i) {
    // d is how far the weapon's forward direction runs along the target's local axis i. The sign
    // is then turned round, since a weapon moving towards the positive end of an axis meets the
    // negative side first.
    const float d = m.m[i][0] * forward.x + m.m[i][1] * forward.y + m.m[i][2] * forward.z;
    c[i] = std::sqrt(d * d * points);
    if (d > 0) c[i] = -c[i];
  }
  const float total = std::fabs(c[0]) + std::fabs(c[1]) + std::fabs(c[2]);
  // What the three projections leave over goes to the third component, in the direction it already
  // has. For 100 points and a weapon flying along the target's third axis, c[2] is first -10 and
  // total is 10, so the missing 90 make it -100.
  if (total != points) c[2] += c[2] < 0 ? -(points - total) : points - total;
  return {c[0], c[1], c[2]};
}

void StdWeapon::Simulate() {
  StdObject::Simulate();
  // A countdown already at zero or below is not touched, so a class with TimeOut 0 does not expire
  // here. Other clients' weapons are not removed by this step either.
  if (m_timeOut > 0 && IsLocalObject(*this)) {
    m_timeOut -= EngineStepSeconds();
    if (m_timeOut <= 0 && valid) RemoveFromWorld();
  }
}

void StdWeapon::Predict() {
  StdObject::Predict();
  // Prediction counts down for every owner but removes nothing, so the value can fall below zero.
  m_timeOut -= EngineStepSeconds();
}

void StdWeapon::SendHitReport(Object* other) {
  SendHitReportEvent(static_cast<uint32_t>(time), *other, Serial(), Owner());
}

void StdWeapon::OnCollision(Object* other, const Float3* impact, const Float3* second, const Float3* normal,
                            const Float3* point) {
  if (other && IsLocalObject(*this)) {
    if (!IsLocalObject(*other)) {
      if (category == kCategoryMissile || category == kCategoryBeam || category == kCategoryTorpedo) {
        const bool target = other->category == kCategoryShip || other->category == kCategoryMine ||
                            other->category == kCategoryWeaponMine;
        // Without an event client no report can go out. The teammate query is reached only when
        // the weapon does harm and friendly fire is off, so a repairing weapon reports hits on
        // teammates as well.
        if (target && TheEventClient &&
            (m_damage < 0 || g_cvars.sFriendlyFire || !ClientQueries().isTeammate(other->Owner(), Owner()))) {
          SendHitReport(other);
        } else {
          // The value must stay above zero, because Simulate ignores a countdown that has already
          // run out.
          m_timeOut = kExpireSoon;
        }
      }
    } else if (other->category == kCategoryShip || other->genericType == 2 || other->genericType == 4) {
      DamageRecord record;
      record.source = this;
      const Float3 amount = DamageVector(other);
      record.amount[0] = amount.x;
      record.amount[1] = amount.y;
      record.amount[2] = amount.z;
      record.kind = DamageKind();
      record.batteryDrain = m_batteryDrain;
      record.damageType = m_damageType;
      other->Do(kWeaponApplyDamage, &record);
    }
  }
  // Done for every collision, whoever owns the two objects and even when other is null. The call
  // below goes straight to StdSndObject, past any collision handling in StdObject.
  shapeKind = 0;
  if (mesh) mesh->m_visible = 0;
  StdSndObject::OnCollision(other, impact, second, normal, point);
}

bool StdWeapon::Do(int command, void* data) {
  switch (command) {
    case kWeaponDamage: {
      auto* record = static_cast<DamageRecord*>(data);
      if (!record || !record->source) return false;
      // Here source names the object the damage is worked out for, and the record is filled but
      // not applied; in OnCollision source is the weapon itself.
      const Float3 amount = DamageVector(record->source);
      record->amount[0] = amount.x;
      record->amount[1] = amount.y;
      record->amount[2] = amount.z;
      record->kind = DamageKind();
      record->batteryDrain = m_batteryDrain;
      record->damageType = m_damageType;
      return true;
    }
    case kWeaponGetTimeOut:
      if (data) *static_cast<float*>(data) = m_timeOut;
      return true;
    case kWeaponSetTimeOut:
      if (data) m_timeOut = *static_cast<float*>(data);
      return true;
    default:
      return StdObject::Do(command, data);
  }
}

_object_position StdWeapon::ReadFlightRecord(FieldReader& in, const FlightContexts& contexts) {
  _object_position record;
  uint32_t time = 0;
  // The fields are read in stream order, so moving one read would shift the meaning of all that
  // follow.
  in.Int(time, contexts.time);
  record.time = static_cast<int32_t>(time);
  record.position.x = in.Float(contexts.position);
  record.position.y = in.Float(contexts.position);
  record.position.z = in.Float(contexts.position);
  in.Vector(record.velocity.x, record.velocity.y, record.velocity.z, contexts.length, contexts.direction,
            contexts.lengthBits, contexts.directionBits);
  // One component that is not finite clears the whole velocity; time and position are kept as
  // read.
  if (!std::isfinite(record.velocity.x) || !std::isfinite(record.velocity.y) || !std::isfinite(record.velocity.z)) {
    record.velocity = {};
  }
  return record;
}
