/*
 * Launches missile objects one at a time, in pairs or in bursts. A press reaches Shoot through
 * Fire, and while a burst runs Update calls Shoot again with the ship and item held from the
 * press. Shoot decides whether a launch is due, pays the energy and picks the sides; Launch builds
 * the object, restarts both timers and takes one missile off the count when it succeeds.
 * m_refireTime spaces the presses, while m_burstTime and m_burstLeft space and count the rest of a
 * burst.
 */
#include "objects/missileaddon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gk/gamelog.h"
#include "gk/gkgeometry.h"
#include "gk/random.h"
#include "objectengine/objectdef.h"
#include "objectengine/objectmanager.h"
#include "objects/addonshared.h"
#include "objects/object.h"
#include "objects/stdship.h"
#include "platform/cnumbers.h"
#include "platform/crt.h"
#include "wgafnet/msgbuf.h"

namespace {

constexpr int kMissileSetTarget = 23;
constexpr int kMissileSetLauncher = 26;
constexpr float kQuarterTurn = 1.5707964f;

// A present flag key: whether its text is exactly "true".
void ReadTrueFlag(const ParameterMap& params, const char* key, uint8_t& flag) {
  // Without the key the flag keeps its value, also when parameters are loaded again.
  if (const char* text = params.GetString(key, nullptr)) flag = std::strcmp(text, "true") == 0;
}
// A present flag key whose text "false" clears it.
void ReadFalseFlag(const ParameterMap& params, const char* key, uint8_t& flag) {
  // Any other text, "true" included, leaves the flag as it was, so loading new parameters can't
  // set a cleared flag again.
  if (const char* text = params.GetString(key, nullptr); text && std::strcmp(text, "false") == 0) flag = 0;
}

}  // namespace

MissileAddOn::MissileAddOn(const AddOnDefIdentity& definition, const ParameterMap& params) : AddOn(definition, params) {
  m_shotSpeed = 50;
  ReadParameters(params);
}

// The burst count, the held ship and the held item are left out, so a copy made in the middle of a
// burst has none running. The missiles and the refire time do carry over. A new field has to be
// added to this list by hand.
MissileAddOn::MissileAddOn(const MissileAddOn& other)
    : AddOn(other),
      m_energyUsage(other.m_energyUsage),
      m_delay(other.m_delay),
      m_refireTime(other.m_refireTime),
      m_burstNumber(other.m_burstNumber),
      m_burstDelay(other.m_burstDelay),
      m_fireDelay(other.m_fireDelay),
      m_delayVariance(other.m_delayVariance),
      m_launchMagnitude(other.m_launchMagnitude),
      m_launchSpread(other.m_launchSpread),
      m_launchAngle(other.m_launchAngle),
      m_burstTime(other.m_burstTime),
      m_burstOffset(other.m_burstOffset),
      m_ammo(other.m_ammo),
      m_maxMissiles(other.m_maxMissiles),
      m_shotClass(other.m_shotClass),
      m_dualFire(other.m_dualFire),
      m_simultaneousDualFire(other.m_simultaneousDualFire),
      m_side(other.m_side),
      m_homing(other.m_homing),
      m_randomizeDelay(other.m_randomizeDelay),
      m_randomizeInitialDelay(other.m_randomizeInitialDelay) {}

AddOn* MissileAddOn::Clone() { return new MissileAddOn(*this); }

void MissileAddOn::LoadParameters(const ParameterMap& params) {
  AddOn::LoadParameters(params);
  ReadParameters(params);
}

void MissileAddOn::ReadParameters(const ParameterMap& params) {
  m_energyUsage = params.GetFloat("EnergyUsage", 0.0f);
  m_delay = params.GetFloat("Delay", 1.5f);
  m_burstNumber = params.GetInt("BurstNumber", 0);
  m_burstDelay = params.GetFloat("BurstDelay", 0.1f);
  m_fireDelay = params.GetFloat("FireDelay", 0.0f);
  m_delayVariance = params.GetFloat("DelayVariance", 0.1f);
  m_launchMagnitude = params.GetFloat("RandomLaunchMagnitude", 0.0f);
  // The sine of a quarter turn less the angle is the cosine of the angle: 0 gives 1 and 0.5 gives
  // about 0.878. Launch passes it, together with 1, as the bounds of the zone it draws from.
  m_launchSpread = std::sin(kQuarterTurn - params.GetFloat("RandomLaunchSpread", 0.0f));
  m_launchAngle = std::sin(kQuarterTurn - params.GetFloat("RandomLaunchAngle", 0.0f));
  // Zeroed first, so a load without the key doesn't keep the old offset. Reading ends at the first
  // part that holds no number: if that is the third, x and y are kept and z stays 0.
  m_burstOffset = {};
  if (const char* text = params.GetString("BurstOffset", nullptr)) {
    float* parts[3] = {&m_burstOffset.x, &m_burstOffset.y, &m_burstOffset.z};
    const char* at = text;
    for (float* part : parts) {
      char* end = nullptr;
      const double value = plat::CStrToD(at, &end);
      if (end == at) break;
      *part = static_cast<float>(value);
      at = end;
    }
  }
  m_maxMissiles = params.GetInt("MaxMissiles", 5);
  const char* type = params.GetString("ObjectType", "PointyMissile");
  const ObjectDef* definition = g_object_manager ? g_object_manager->FindDefByName(type) : nullptr;
  m_shotClass = definition ? static_cast<int32_t>(definition->classId) : kUnknownClass;
  ReadTrueFlag(params, "DualFire", m_dualFire);
  ReadTrueFlag(params, "RandomizeDelay", m_randomizeDelay);
  ReadTrueFlag(params, "RandomizeInitialDelay", m_randomizeInitialDelay);
  ReadFalseFlag(params, "Homing", m_homing);
  ReadFalseFlag(params, "SimultaneousDualFire", m_simultaneousDualFire);
  m_burstTime = m_burstDelay;
  // The delay is at least as long as the whole burst: 20 missiles at 0.1 seconds raise a delay of
  // 1.5 to 2.
  if (m_burstNumber >= 1) m_delay = std::max(m_delay, static_cast<float>(m_burstNumber) * m_burstDelay);
}

float MissileAddOn::Randomize(float x) const {
  float r = RandomGaussian() * m_delayVariance;
  // A draw beyond half of x is dropped, not cut to the limit, so a positive x gives a result
  // between x / 2 and 3x / 2. With x and the variance both 0.1, a draw of 0.3 gives 0.13, and a
  // draw of 1.2 gives 0.1 again. An x of 0 stays 0.
  if (r < -x / 2 || r > x / 2) r = 0;
  return x + r;
}

void MissileAddOn::Fire(int trigger, InventoryItemHandle item, Object* ship) {
  if (trigger == 0) Shoot(item, ship);
}

void MissileAddOn::Update(float seconds) {
  m_refireTime = std::max(m_refireTime - seconds, 0.0f);
  // Single shots need nothing more here; they are launched by presses alone.
  if (m_burstNumber < 1 || m_burstLeft < 1) return;
  if (m_heldShip && m_heldShip->IsValid()) {
    m_burstTime -= seconds;
    if (m_burstTime <= 0) Shoot(m_heldItem, m_heldShip);
  } else {
    m_burstLeft = 0;
  }
}

void MissileAddOn::EndBurst() {
  if (!m_heldShip) return;
  m_heldShip = nullptr;
  m_heldItem = InventoryItemHandle();
}

void MissileAddOn::Shoot(InventoryItemHandle item, Object* ship) {
  // Only an idle launcher whose refire time has run out starts a burst, so a press during a burst
  // neither refills it nor changes the held ship.
  if (m_burstNumber > 0 && m_burstLeft == 0 && m_refireTime <= 0) {
    m_heldShip = ship;
    m_heldItem = item;
    m_burstLeft = m_burstNumber;
    m_burstTime = m_randomizeInitialDelay ? Randomize(m_fireDelay) : m_fireDelay;
    m_side = 0;
  }
  if (m_ammo < 1) {
    if (m_refireTime <= 0) {
      ShowLocalMessage(kOutOfMissilesMessage);
      // Restarting the refire time limits the message to one per delay while the trigger is held.
      m_refireTime = m_delay;
    }
    m_burstLeft = 0;
    EndBurst();
    return;
  }
  // A missile of a running burst goes by the burst time and doesn't wait for the refire time,
  // which each launch sets back to the full delay.
  if (!((m_burstLeft > 0 && m_burstTime <= 0) || m_refireTime <= 0)) return;
  if (!DrainEnergy(m_energyUsage, item, ship)) {
    ReportNoEnergy(m_shotClass, m_itemId, m_energyUsage);
    m_refireTime = m_delay;
    m_burstLeft = 0;
    EndBurst();
    return;
  }
  // One energy payment covers the whole shot, also when two missiles leave together.
  const int32_t before = m_ammo;
  if (m_dualFire) {
    if (m_simultaneousDualFire) {
      // The mirrored mount fires first and m_side stays 0. When the two fire in turn, m_side flips
      // on each shot instead.
      Launch(ship, !m_side);
    } else {
      m_side = !m_side;
    }
  }
  // The launch above may have used the last missile; a pair with one missile left fires from one
  // side only.
  if (m_ammo != 0) Launch(ship, m_side);
  SyncItemAmmo(item, m_itemId);
  // Launch lowers the count only on success, so a failed launch reports nothing and a full pair
  // reports 2.
  if (m_ammo != before) SendAmmoUsed(m_itemId, before - m_ammo);
  // The burst counts down only after a shot from side 0. When the sides take turns, a burst starts
  // with side 1 and each count covers two shots, so a BurstNumber of 3 launches six missiles. The
  // shot that takes the count from 1 to 0 ends the burst.
  if (m_side == 0) {
    const int32_t left = m_burstLeft--;
    if (left != 1) return;
  } else {
    return;
  }
  EndBurst();
}

void MissileAddOn::Launch(Object* ship, int side) {
  if (!g_object_engine || !ship) return;
  ObjectKey key = 0;
  g_object_engine->AllocateId(key, ship->Owner());
  if (m_shotClass == kUnknownClass) {
    LogMessage(g_game_log, kWrongMissileMessage, static_cast<uint32_t>(m_shotClass));
    m_refireTime = 1;
    return;
  }
  const Matrix3& m = ship->GetRotationMatrix();
  _object record;
  if (m_launchAngle != 0) {
    Float3 v;
    RandomPointOnSphereZone(v, 1.0f, m_launchAngle, 1.0f);
    QuatFromTo(record.orientation, Float3{0, 0, 1}, ToWorld(m, v));
  } else {
    record.orientation = ship->orientation;
  }
  Float3 offset = m_mountPosition;
  // The factor grows by one with each count of the burst: with BurstNumber 3, m_burstLeft goes 3,
  // 2, 1 and the factor 1, 2, 3. The mirroring below comes after this, so it turns the burst
  // offset over as well.
  if (m_burstNumber >= 1) offset = offset + m_burstOffset * static_cast<float>(m_burstNumber - m_burstLeft + 1);
  if (side == 1) offset.x = -offset.x;
  record.position = ship->position + ToWorld(m, offset);
  record.velocity = ship->velocity;
  if (m_launchMagnitude != 0) {
    // A draw of 16383 with a magnitude of 10 gives a push of about 5.
    const float magnitude = static_cast<float>(plat::CrtRand()) / 32767.0f * m_launchMagnitude;
    Float3 push{0, 0, magnitude};
    if (m_launchSpread != 0) RandomPointOnSphereZone(push, magnitude, m_launchSpread, 1.0f);
    record.velocity = record.velocity + ToWorld(m, push);
  }
  record.time = 0;
  record.id = key;
  record.classId = static_cast<uint32_t>(m_shotClass);
  Object* missile = g_object_manager ? g_object_manager->CreateObject(&record) : nullptr;
  if (!missile) {
    LogPrintfLevel(g_game_log, 1, "Error! unable to instantiate missile type %u. %s(%d)\n",
                   static_cast<uint32_t>(m_shotClass), "addon", 1762);
  }
  // Both timers restart even when no object was made, so a failing launch is tried again after the
  // usual wait and not on the next step. The missile count is left alone in that case.
  m_refireTime = m_delay;
  m_burstTime = m_randomizeDelay ? Randomize(m_burstDelay) : m_burstDelay;
  if (!missile) return;
  if (m_homing) {
    Object* target = nullptr;
    if (ship->Do(kShipGetTarget, &target) && target && target->IsValid()) missile->Do(kMissileSetTarget, target);
  }
  // The launcher goes in as an array holding the ship pointer, unlike the target above, which is
  // passed directly.
  Object* launcher[1] = {ship};
  missile->Do(kMissileSetLauncher, launcher);
  // The target and the launcher are set before this, so the missile has both when it enters the
  // world.
  missile->AddToWorld(true);
  missile->Release();
  --m_ammo;
}

float MissileAddOn::GetValue(int code) {
  float value = 0;
  GetStoreValue(code, {m_ammo, m_maxMissiles, m_delay, m_refireTime}, &value);
  return value;
}

void MissileAddOn::SetValue(int code, void* data) {
  // A reset is the one code that reads no data.
  if (!data && code != ADDON_RESET) return;
  switch (code) {
    case ADDON_AMMO:
      // The maximum is raised to 0 first, as clamp must not get an upper bound below the lower
      // one.
      m_ammo = std::clamp(*static_cast<int32_t*>(data), 0, std::max(m_maxMissiles, 0));
      break;
    case ADDON_ADD_AMMO:
      m_ammo = std::clamp(m_ammo + *static_cast<int32_t*>(data), 0, std::max(m_maxMissiles, 0));
      break;
    case ADDON_RESET:
      m_refireTime = 0;
      m_burstLeft = 0;
      m_burstTime = m_randomizeInitialDelay ? Randomize(m_fireDelay) : m_fireDelay;
      m_side = 0;
      break;
    case ADDON_REFIRE_TIME:
      m_refireTime = *static_cast<float*>(data);
      break;
    default:
      break;
  }
}
