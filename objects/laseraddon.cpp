/*
 * Fires shot objects from a mount, with refire delay, ammunition, charging and aim. On a plain
 * laser Fire shoots at once; on a charged one it only notes the trigger, item and ship, and the
 * next Update gathers charge. Update clears the trigger flag again, so holding the trigger means
 * calling Fire before each Update, and an Update without it counts as the release. Both ways end
 * in Shoot, which takes the payment, picks the class, aims and spawns the shot.
 */
#include "objects/laseraddon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "client/base/sessioncvars.h"
#include "gk/gamelog.h"
#include "objectengine/objectdef.h"
#include "objectengine/objectmanager.h"
#include "objects/addonshared.h"
#include "objects/beamer.h"
#include "objects/object.h"
#include "objects/stdship.h"
#include "objects/stdweapon.h"
#include "platform/crt.h"
#include "wgafnet/msgbuf.h"

namespace {

constexpr int kShipGetFriendlyOwner = 47;
constexpr int kShipGetAimLimit = 115;
constexpr int kShotSetLauncher = 26;
constexpr int kShotGetTimeOut = 73;

// The name is looked up when the parameters are read, so the shot class has to be defined by then;
// otherwise kUnknownClass is stored and Shoot reports it.
int32_t ClassIdOf(const std::string& name) {
  if (name.empty() || !g_object_manager) return kUnknownClass;
  const ObjectDef* definition = g_object_manager->FindDefByName(name.c_str());
  return definition ? static_cast<int32_t>(definition->classId) : kUnknownClass;
}

float Length(const Float3& v) { return std::sqrt(LengthSquared(v)); }

}  // namespace

LaserAddOn::LaserAddOn(const AddOnDefIdentity& definition, const ParameterMap& params) : AddOn(definition, params) {
  ReadParameters(params);
}

// The trigger flags and the held item are left out, so a clone starts with its trigger released.
LaserAddOn::LaserAddOn(const LaserAddOn& other)
    : AddOn(other),
      m_energyUsage(other.m_energyUsage),
      m_alternate(other.m_alternate),
      m_delay(other.m_delay),
      m_refireTime(other.m_refireTime),
      m_inaccuracy(other.m_inaccuracy),
      m_shotClass(other.m_shotClass),
      m_velocity(other.m_velocity),
      m_autoAimThreshhold(other.m_autoAimThreshhold),
      m_ammo(other.m_ammo),
      m_maxAmmo(other.m_maxAmmo),
      m_shotClasses(other.m_shotClasses),
      m_powerLevels(other.m_powerLevels),
      m_charge(other.m_charge),
      m_chargeRate(other.m_chargeRate),
      m_fireOnEmpty(other.m_fireOnEmpty),
      m_charged(other.m_charged),
      m_heldShip(other.m_heldShip) {}

AddOn* LaserAddOn::Clone() { return new LaserAddOn(*this); }

void LaserAddOn::LoadParameters(const ParameterMap& params) {
  AddOn::LoadParameters(params);
  ReadParameters(params);
}

// Runs from the constructor and again on each reload, where it drops the ammunition and charge
// gathered so far. A laser with MaxAmmo of 1 or more cannot fire until SetValue gives it
// ammunition.
void LaserAddOn::ReadParameters(const ParameterMap& params) {
  m_refireTime = 0;
  m_ammo = 0;
  m_charge = 0;
  m_charged = m_held = m_charging = m_firedEmpty = 0;
  m_energyUsage = params.GetFloat("EnergyUsage", 0.0f);
  m_alternate = params.GetInt("Alternate", 0);
  m_delay = params.GetFloat("Delay", 0.15f);
  m_inaccuracy = params.GetFloat("Inaccuracy", 0.0f);
  m_velocity = params.GetFloat("Velocity", 150.0f);
  m_autoAimThreshhold = params.GetFloat("AutoAimThreshhold", 0.995f);
  m_maxAmmo = params.GetInt("MaxAmmo", -1);
  // Unlike the values above, these two keep their present value when the key is missing.
  if (params.GetString("ChargeRate", nullptr)) m_chargeRate = params.GetFloat("ChargeRate", m_chargeRate);
  if (params.GetString("FireOnEmpty", nullptr)) m_fireOnEmpty = params.GetInt("FireOnEmpty", m_fireOnEmpty);
  ReadShotClasses(params);
  // The base class holds its own copies of both values, the second under the same name, so they
  // have to be set together here and in SetValue.
  AddOn::m_shotSpeed = m_velocity;
  AddOn::m_autoAimThreshhold = m_autoAimThreshhold;
}

void LaserAddOn::ReadShotClasses(const ParameterMap& params) {
  m_shotClasses.clear();
  m_powerLevels.clear();
  m_loggedShortList = false;
  const char* objectType = params.GetString("ObjectType", nullptr);
  const std::string types = objectType ? objectType : "StdLaser";
  // A blank in ObjectType makes it a list, matched by position with PowerLevels. Each blank
  // separates, so a doubled or trailing one adds an entry of kUnknownClass and shifts the classes
  // after it.
  if (types.find(' ') != std::string::npos) {
    size_t start = 0;
    for (;;) {
      const size_t blank = types.find(' ', start);
      m_shotClasses.push_back(ClassIdOf(types.substr(start, blank - start)));
      if (blank == std::string::npos) break;
      start = blank + 1;
    }
    m_charged = 1;
  } else {
    m_shotClass = ClassIdOf(types);
  }
  if (const char* levels = params.GetString("PowerLevels", nullptr)) {
    const char* at = levels;
    for (;;) {
      while (*at == ' ') ++at;
      if (!*at) break;
      char* end = nullptr;
      const long level = std::strtol(at, &end, 10);
      // Text that is no number ends the list and keeps what came before: "10 20 x 30" gives 10 and
      // 20.
      if (end == at) break;
      m_powerLevels.push_back(static_cast<int32_t>(std::clamp<long>(level, INT32_MIN, INT32_MAX)));
      at = end;
    }
  } else {
    m_charged = 0;
  }
  // A charged laser needs both lists; one class with levels is a plain gun.
  if (m_shotClasses.empty() || m_powerLevels.empty()) m_charged = 0;

  // The shot's life is asked of the first class's prototype and stands for the whole list; it
  // stays 0 when the prototype does not answer.
  const int32_t firstClass = m_shotClasses.empty() ? m_shotClass : m_shotClasses.front();
  m_shotLife = 0;
  if (g_object_manager && firstClass != kUnknownClass) {
    if (ObjectDef* definition = g_object_manager->FindDef(static_cast<uint32_t>(firstClass))) {
      float life = 0;
      if (Object* prototype = definition->GetPrototype(); prototype && prototype->Do(kShotGetTimeOut, &life)) {
        m_shotLife = life;
      }
    }
  }
}

void LaserAddOn::Fire(int trigger, InventoryItemHandle item, Object* ship) {
  if (trigger != 0) return;
  if (!m_charged) {
    Shoot(item, ship);
    return;
  }
  m_heldItem = item;
  m_heldShip = ship;
  m_held = 1;
}

void LaserAddOn::Update(float seconds) {
  m_refireTime = std::max(m_refireTime - seconds, 0.0f);
  if (m_refireTime > 0 || !m_charged) return;
  if (m_held) {
    // After a shot forced by lack of energy the trigger has to be released for one Update, which
    // clears m_firedEmpty below, before charging starts again.
    if (m_firedEmpty) {
      m_held = 0;
      return;
    }
    m_charging = 1;
    // The last level is the ceiling, so the levels have to ascend. With levels 10 20 30 and the
    // default rate of 80, updates of 0.125 s add 10 each: the third reaches 30, and from then on
    // holding costs no more energy.
    if (!m_powerLevels.empty() && m_charge < static_cast<float>(m_powerLevels.back())) {
      const float amount = seconds * m_chargeRate;
      if (DrainEnergy(amount, m_heldItem, m_heldShip)) {
        m_charge += amount;
        m_held = 0;
        return;
      }
      // Reached when the energy is refused. Without FireOnEmpty the charge is simply kept until
      // the release.
      if (m_fireOnEmpty) {
        Shoot(m_heldItem, m_heldShip);
        m_charging = 0;
        m_firedEmpty = 1;
      }
    }
    m_held = 0;
    return;
  }
  // The trigger was let go after charging: this is the release that fires.
  if (m_charging) {
    Shoot(m_heldItem, m_heldShip);
    m_charging = 0;
  } else {
    m_firedEmpty = 0;
  }
  m_held = 0;
}

// Uses up the charge on every path. Each level is the upper bound of its class: with levels 10 20
// 30 a charge of 15 takes the second class, and 35 takes the last. A result of -1 makes Shoot stop
// silently, while kUnknownClass is logged.
int32_t LaserAddOn::ChargedClass(Object* ship) {
  if (!ship || !ship->valid || m_charge == 0) {
    m_charge = 0;
    return -1;
  }
  size_t index = 0;
  if (!m_powerLevels.empty()) {
    index = m_powerLevels.size() - 1;
    for (size_t i = 0; i < m_powerLevels.size(); ++i) {
      if (static_cast<float>(m_powerLevels[i]) >= m_charge) {
        index = i;
        break;
      }
    }
  }
  m_charge = 0;
  if (m_shotClasses.empty()) return kUnknownClass;
  if (index >= m_shotClasses.size()) {
    // More levels than classes: the strongest class there is.
    if (!m_loggedShortList) {
      LogPrintf(g_game_log, "Laser %s: power level %zu has no shot class; the last class fires.\n", DefName(), index);
      m_loggedShortList = true;
    }
    index = m_shotClasses.size() - 1;
  }
  return m_shotClasses[index];
}

Float3 LaserAddOn::AimFrom(Object* ship, const Float3& muzzle, Float3 direction) {
  if (!g_cvars.autoaim || !ship) return direction;
  Object* target = nullptr;
  if (!ship->Do(kShipGetTarget, &target) || !target || !target->valid || target == ship) return direction;
  const Float3 d = target->position - muzzle;
  Float3 aim = d;
  // r is the target's drift per unit of distance the shot flies, so t0 to t2 are distances, each
  // refining the last. A target 300 ahead crossing at 30 against a shot speed of 150 gives r = 0.2
  // sideways; the distances run 300, 305.9, 306.2, and the aim point lies about 61 to the side.
  // The ship's velocity is subtracted because the shot inherits it. Without a positive speed there
  // is no lead and no division.
  if (m_velocity > 0) {
    const Float3 r = (target->velocity - ship->velocity) * (1.0f / m_velocity);
    const float t0 = Length(d);
    const float t1 = Length(d + r * t0);
    const float t2 = Length(d + r * t1);
    aim = d + r * t2;
  }
  if (LengthSquared(aim) <= 0) return direction;
  NormalizeVector3(aim);
  // Both vectors have unit length, so this compares cosines: 0.995 lets auto-aim turn the shot by
  // less than about 5.7 degrees.
  if (Dot(aim, direction) <= m_autoAimThreshhold) return direction;
  float limit = 0;
  if (ship->Do(kShipGetAimLimit, &limit)) {
    Matrix3 mount;
    QuatToMatrix3(mount, m_mountOrientation);
    const Float3 mountForward{mount.m[2][0], mount.m[2][1], mount.m[2][2]};
    if (Dot(aim, mountForward) <= limit) return direction;
  }
  return aim;
}

void LaserAddOn::Shoot(InventoryItemHandle item, Object* ship) {
  // Ammunition counts only when MaxAmmo is 1 or more; the default of -1 means no limit.
  if (m_refireTime > 0 || (m_maxAmmo >= 1 && m_ammo <= 0)) return;
  if (!DrainEnergy(m_energyUsage, item, ship)) {
    ReportNoEnergy(m_shotClass, m_itemId, m_energyUsage);
    return;
  }
  if (m_maxAmmo > 0) {
    --m_ammo;
    SyncItemAmmo(item, m_itemId);
    SendAmmoUsed(m_itemId, 1);
  }
  if (!g_object_engine) return;
  ObjectKey key = 0;
  g_object_engine->AllocateId(key, ship ? ship->Owner() : g_object_engine->m_LocalOwner);

  int32_t shotClass = m_shotClass;
  if (m_charged) {
    shotClass = ChargedClass(ship);
    if (shotClass < 0) return;
  }
  if (shotClass == kUnknownClass) {
    LogMessage(g_game_log, kWrongLaserMessage, static_cast<uint32_t>(m_shotClass));
    // The wait of one second keeps a held trigger from logging this message on each attempt.
    m_refireTime = 1;
    return;
  }

  // Without a ship the mount position is taken as a world position and the shot leaves along +z.
  Float3 muzzle = m_mountPosition;
  Float3 direction{0, 0, 1};
  Float3 shipVelocity;
  if (ship) {
    const Matrix3& m = ship->GetRotationMatrix();
    muzzle = ship->position + ToWorld(m, m_mountPosition);
    direction = {m.m[2][0], m.m[2][1], m.m[2][2]};
    shipVelocity = ship->velocity;
  }
  direction = AimFrom(ship, muzzle, direction);

  // Scatter comes after auto-aim, so aimed shots spread too. Each axis component runs from 1
  // (random 0) to -1 (random 32767), and the turn's strength is a random share of m_inaccuracy. A
  // zero axis cannot be normalized and leaves the direction as it is.
  if (m_inaccuracy != 0) {
    Float3 axis{1.0f - 2.0f * static_cast<float>(plat::CrtRand()) / 32767.0f,
                1.0f - 2.0f * static_cast<float>(plat::CrtRand()) / 32767.0f,
                1.0f - 2.0f * static_cast<float>(plat::CrtRand()) / 32767.0f};
    if (LengthSquared(axis) > 0) NormalizeVector3(axis);
    const Float3 spin = axis * (static_cast<float>(plat::CrtRand()) * (1.0f / 32767.0f) * m_inaccuracy);
    Quat q;
    QuatFromTo(q, Float3{0, 0, 1}, direction);
    q.IntegrateAngularVelocity(spin);
    Matrix3 turned;
    QuatToMatrix3(turned, q);
    direction = {turned.m[2][0], turned.m[2][1], turned.m[2][2]};
  }

  _object record;
  record.position = muzzle;
  QuatFromTo(record.orientation, Float3{0, 0, 1}, direction);
  record.velocity = direction * m_velocity + shipVelocity;
  record.time = 0;
  record.id = key;
  record.classId = shotClass;
  Object* shot = g_object_manager ? g_object_manager->CreateObject(&record) : nullptr;
  if (!shot) return;
  // A beam leaving from inside its ship's hull is not to be cut there.
  if (auto* beam = dynamic_cast<Beamer*>(shot)) beam->FiredFrom(ship);
  int32_t friendly = 0;
  if (ship && ship->Do(kShipGetFriendlyOwner, &friendly) && friendly != 0) {
    Object* launcher[1] = {ship};
    shot->Do(kShotSetLauncher, launcher);
  }
  shot->AddToWorld(true);
  // Gives up the reference held here, so the shot is not to be used after this.
  shot->Release();

  // The delay starts only once a shot was spawned; a failed creation above leaves the laser ready.
  m_refireTime = m_delay;
  // Flips the mount for the next shot: x goes 2, -2, 2.
  if (m_alternate) m_mountPosition.x = -m_mountPosition.x;
}

float LaserAddOn::GetValue(int code) {
  if (code == ADDON_AUTO_AIM) return m_autoAimThreshhold;
  if (code == ADDON_VELOCITY) return m_velocity;
  float value = 0;
  GetStoreValue(code, {m_ammo, m_maxAmmo, m_delay, m_refireTime}, &value);
  return value;
}

// The code decides what data points to: an int32 for the ammunition codes, a float for the others.
// Only ADDON_RESET works without data.
void LaserAddOn::SetValue(int code, void* data) {
  if (!data && code != ADDON_RESET) return;
  switch (code) {
    case ADDON_AMMO:
      m_ammo = std::min(*static_cast<int32_t*>(data), m_maxAmmo);
      break;
    case ADDON_ADD_AMMO:
      // Capped at the maximum: 8 plus 5 with MaxAmmo 10 gives 10.
      m_ammo = std::min(m_ammo + *static_cast<int32_t*>(data), m_maxAmmo);
      break;
    case ADDON_RESET:
      m_refireTime = 0;
      break;
    case ADDON_AUTO_AIM:
      m_autoAimThreshhold = *static_cast<float*>(data);
      AddOn::m_autoAimThreshhold = m_autoAimThreshhold;
      break;
    case ADDON_VELOCITY:
      m_velocity = *static_cast<float*>(data);
      m_shotSpeed = m_velocity;
      break;
    case ADDON_REFIRE_TIME:
      m_refireTime = *static_cast<float*>(data);
      break;
    default:
      break;
  }
}
