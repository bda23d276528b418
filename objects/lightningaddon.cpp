/*
 * Drives a beam that stays on for as long as it is fired. Each Zap pays for its step first, then
 * asks the ship for its target and damages, repairs or scans, or casts a ray ahead when there is
 * no target. m_active tells the first step of a run from the later ones, so the event, the bolt
 * and the scan each start at most once per run. Stop undoes all three, and the destructor relies
 * on that before it frees the bolt.
 */
#include "objects/lightningaddon.h"

#include <cmath>

#include "gk/fx/gklightningline.h"
#include "objects/addonshared.h"
#include "objects/beammaterial.h"
#include "objects/object.h"
#include "objects/raycastnearest.h"
#include "objects/shiptypes.h"
#include "objects/stdship.h"
#include "wgafnet/fieldcoder.h"
#include "wgafnet/msgbuf.h"

namespace {

enum BeamEventContext : int {
  kTimeContext = 16,
  kItemContext = 0,
  kOwnerContext = 7,
  kSerialContext = 8,
};

constexpr int kSceneList = 0;
constexpr uint32_t kBoltMaterialFlags = 3;
constexpr int kBoltSegments = 10;
constexpr float kBoltHalfWidth = 0.1f;
constexpr float kBoltAmplitude = 5.0f;
constexpr float kRayRadius = 0.01f;

}  // namespace

// An off event ends after the bit, so a reader has to look at the bit before it expects an owner
// and a serial. An on event without a hit carries 0 for both.
void SendBeamEvent(int32_t itemId, bool on, const Object* hit) {
  EventBuf event;
  BeginAddOnEvent(event, kBeamEventCode);
  {
    FieldWriter out(event);
    out.Int(static_cast<uint32_t>(g_object_engine ? g_object_engine->m_TimeMs : 0), kTimeContext);
    out.Int(static_cast<uint32_t>(itemId), kItemContext);
    out.Bit(on);
    if (on) {
      out.Short(hit ? hit->Owner() : 0, kOwnerContext);
      out.Short(hit ? hit->Serial() : 0, kSerialContext);
    }
  }
  SendAddOnEvent(event);
}

LightningAddOn::LightningAddOn(const AddOnDefIdentity& definition, const ParameterMap& params)
    : AddOn(definition, params) {
  ReadParameters(params);
}

// The bolt is built here and nowhere else. An add-on made from its definition holds just the
// texture name, and a later LoadParameters changes the name without touching an existing bolt.
// m_active and m_attached keep their defaults, so a copy of a firing add-on starts idle and shares
// no reference.
LightningAddOn::LightningAddOn(const LightningAddOn& other)
    : AddOn(other),
      m_energyUsage(other.m_energyUsage),
      m_damageType(other.m_damageType),
      m_batteryDrain(other.m_batteryDrain),
      m_damage(other.m_damage),
      m_range(other.m_range),
      m_texture(other.m_texture) {
  if (!m_texture) return;
  m_boltMaterial = NewBeamMaterial(m_texture->c_str(), kBoltMaterialFlags);
  const Float3 origin;
  m_bolt = new GKLightningLine(m_boltMaterial, &origin, &origin, kBoltSegments, kBoltHalfWidth, kBoltAmplitude);
  m_bolt->SetEndpoints(&m_mountPosition, &m_mountPosition);
}

LightningAddOn::~LightningAddOn() {
  // Has to come first, because it takes the bolt off the scene list before the bolt is deleted.
  // The material goes last, since the bolt was built with it.
  Stop();
  if (m_attached) {
    m_attached->Release();
    m_attached = nullptr;
  }
  delete m_bolt;
  m_bolt = nullptr;
  ReleaseBeamMaterial(m_boltMaterial);
}

AddOn* LightningAddOn::Clone() { return new LightningAddOn(*this); }

void LightningAddOn::LoadParameters(const ParameterMap& params) {
  AddOn::LoadParameters(params);
  ReadParameters(params);
}

void LightningAddOn::ReadParameters(const ParameterMap& params) {
  m_energyUsage = params.GetFloat("EnergyUsage", 0.0f);
  m_damageType = params.GetInt("DamageType", 2);
  m_batteryDrain = params.GetFloat("BatteryDrain", 0.0f);
  m_damage = params.GetFloat("Damage", 0.0f);
  m_range = params.GetFloat("Range", 0.0f);
  const char* texture = params.GetString("LightningTexture", nullptr);
  m_texture = texture ? std::optional<std::string>(texture) : std::nullopt;
}

void LightningAddOn::Fire(int trigger, InventoryItemHandle item, Object* ship) {
  if (trigger == 0) {
    Zap(item, ship);
  } else if (trigger == 1) {
    Stop();
  }
}

void LightningAddOn::Update(float /*seconds*/) {
  if (!m_attached || m_attached->valid) return;
  Object* gone = m_attached;
  // Cleared before the call, so code that comes back here through the object finds nothing
  // attached.
  m_attached = nullptr;
  gone->Do(kShipStopScan, nullptr);
  gone->Release();
}

void LightningAddOn::ShowBolt() {
  // A post of -1 is taken as being on no list, which keeps a bolt from being posted twice.
  if (m_bolt && m_bolt->m_post == -1) m_bolt->Post(kSceneList);
}

void LightningAddOn::Zap(InventoryItemHandle item, Object* ship) {
  // A scanner already running costs nothing more.
  if (m_active && m_damage == 0) return;
  // A beam with damage pays by time: an EnergyUsage of 10 and a step of 0.05 seconds cost 0.5. A
  // scanner pays the whole amount, once.
  const float cost = m_damage != 0 ? m_energyUsage * EngineStepSeconds() : m_energyUsage;
  if (!DrainEnergy(cost, item, ship)) {
    Stop();
    return;
  }
  Object* target = nullptr;
  if (ship && (!ship->Do(kShipGetTarget, &target))) target = nullptr;

  if (!target) {
    // Without a target nothing is damaged. The ray is cast on the first step only, as m_active
    // then sends later steps straight to the return, and the bolt shows only if the ray met
    // something.
    if (m_itemId == 0) {
      Stop();
    } else if (!m_active) {
      m_active = 1;
      if (RayHit(ship, nullptr)) ShowBolt();
      if (m_damage == 0) Attach(ship);
    }
    return;
  }

  const bool wasOn = m_active != 0;
  if (target->valid) {
    if (m_bolt) m_bolt->SetEndpoints(&ship->position, &target->position);
    if (m_damage != 0) {
      Float3 dir = target->position - ship->position;
      // Two objects in one place have no direction between them: nothing
      // to split the damage along.
      if (LengthSquared(dir) > 0) NormalizeVector3(dir);
      // The direction has length 1, so its squares add up to 1 and the three amounts add up to the
      // damage of the step. An offset of (3, 0, 4) becomes (0.6, 0, 0.8) and splits 10 into 3.6, 0
      // and 6.4. Negative damage gives negative amounts, marked as repair.
      const float step = m_damage * EngineStepSeconds();
      DamageRecord record;
      record.source = ship;
      record.amount[0] = dir.x * dir.x * step;
      record.amount[1] = dir.y * dir.y * step;
      record.amount[2] = dir.z * dir.z * step;
      record.kind = m_damage < 0 ? kRepairKind : kDamageKind;
      record.batteryDrain = m_batteryDrain;
      record.damageType = m_damageType;
      target->Do(kShipApplyDamage, &record);
    }
    if (!wasOn && m_itemId != 0) {
      // The scan runs on the firing ship, not on the target.
      if (m_damage == 0) Attach(ship);
      RayHit(ship, target);
    }
  }
  if (!wasOn) ShowBolt();
  m_active = 1;
}

Object* LightningAddOn::RayHit(Object* ship, Object* target) {
  Object* hit = nullptr;
  if (!target) {
    if (ship) {
      const Matrix3& m = ship->GetRotationMatrix();
      const Float3 forward{m.m[2][0], m.m[2][1], m.m[2][2]};
      // m_range bounds just this search; a target passed in is taken at whatever distance it is.
      hit = RayCastNearestObject(ship, ship->position, ship->position + forward * m_range, kRayRadius, nullptr);
    }
  } else if (target != ship) {
    hit = target;
  }
  if (hit) SendBeamEvent(m_itemId, true, hit);
  return hit;
}

void LightningAddOn::Attach(Object* object) {
  if (!object) return;
  // Taken before the old reference is released, so that attaching the same object again can't drop
  // its last reference.
  object->AddRef();
  if (m_attached) m_attached->Release();
  m_attached = object;
  object->Do(kShipStartScan, &m_mountPosition);
}

void LightningAddOn::Stop() {
  if (!m_active) return;
  // Cleared before the calls below, so a Stop that comes back through them returns at once.
  m_active = 0;
  if (m_itemId != 0) SendBeamEvent(m_itemId, false, nullptr);
  if (m_bolt && m_bolt->m_post == kSceneList) m_bolt->Unpost(kSceneList);
  if (Object* attached = m_attached) {
    m_attached = nullptr;
    attached->Do(kShipStopScan, nullptr);
    attached->Release();
  }
}

float LightningAddOn::GetValue(int code) {
  switch (code) {
    case ADDON_AMMO:
      return -1;
    case ADDON_GRID_POWER:
      return static_cast<float>(m_gridPower);
    case ADDON_GRID_USAGE:
      return static_cast<float>(m_gridUsage);
    default:
      return 0;
  }
}

void LightningAddOn::SetValue(int code, void* /*data*/) {
  if (code == ADDON_RESET) Stop();
}
