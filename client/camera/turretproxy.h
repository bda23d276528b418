#pragma once
// The turret proxy: the player mans a turret of another ship and fires its
// weapon add-on from a substitute object that each shot places at the mount
// point, pointed along the view and moving with the ship. One turret at a
// time; game thread only.
#include <cstdint>
#include <vector>

#include "objects/object.h"

class AddOn;

class TurretProxyObject : public Object {
 public:
  TurretProxyObject();
  TurretProxyObject(const TurretProxyObject&) = delete;

  // The proxy is never written, read, near or hit.
  void WriteState(EncodeBuffer* buffer) override;
  void ReadState(EncodeBuffer* buffer) override;
  void OnProximity(Object* other, float distanceSquared) override;
  void OnCollision(Object* other, const Float3* impact, const Float3* second, const Float3* normal,
                   const Float3* point) override;
  // 18 yes; 23 and 25 set and get the target (64 bits); 47 the turret
  // ship's owner; 115 the aim cone's cosine.
  bool Do(int command, void* data) override;

  uint64_t m_target = 0;
  uint32_t m_shipOwner = 0;
};

// Turret indices from this on are refused.
inline constexpr int32_t kMaxTurretIndex = 1024;

// The proxy while one exists (the HUD reads it); null otherwise.
extern TurretProxyObject* g_turret_proxy;

// Mans turret index (-1 counts as 0) of ship with an add-on cloned from the
// item type's; value >= 0 becomes the add-on's charge. Refused (logged,
// nothing changes) for an index below -1 or from kMaxTurretIndex on, and
// for a type without a prototype or add-on.
void EnterTurret(uint32_t typeId, Object* ship, int32_t index, int32_t value);
// The add-on goes, its cooldown kept for the turret index; the proxy goes.
void LeaveTurret();
// One step of the manned turret: aim, cool down and fire on "+Shoot2".
void TurretFireStep();
// Whether a turret is manned.
bool TurretManned();
// The manned turret's add-on, or null.
AddOn* TurretAddOn();
// The manned turret's index, 0 while none is manned.
int32_t TurretIndex();
// Until when (engine seconds) each turret index may not fire.
const std::vector<double>& TurretCooldowns();
// The object engine's clock in seconds, 0 without an engine.
double EngineTimeSeconds();
// Leaves the turret and forgets the cooldowns (a new run).
void ResetTurret();
