#pragma once
// The laser: a gun that spawns a shot object from its mount each time it
// fires, with a refire delay, optional ammunition, auto-aim with target
// lead, random inaccuracy and alternating mounts. A charged laser gathers
// energy while its trigger is held and on release fires the shot class of
// the charge reached.
#include <cstdint>
#include <vector>

#include "objects/addon.h"

class LaserAddOn : public AddOn {
 public:
  LaserAddOn(const AddOnDefIdentity& definition, const ParameterMap& params);

  AddOn* Clone() override;
  void LoadParameters(const ParameterMap& params) override;
  void Fire(int trigger, InventoryItemHandle item, Object* ship) override;
  void Update(float seconds) override;
  float GetValue(int code) override;
  void SetValue(int code, void* data) override;

  // One shot from the mount, when the laser is ready and can pay for it.
  void Shoot(InventoryItemHandle item, Object* ship);

  float m_energyUsage = 0;
  int32_t m_alternate = 0;
  float m_delay = 0.15f;
  float m_refireTime = 0;
  float m_inaccuracy = 0;
  int32_t m_shotClass = 0xFFFF;
  float m_velocity = 150;
  float m_autoAimThreshhold = 0.995f;
  int32_t m_ammo = 0;
  int32_t m_maxAmmo = -1;
  std::vector<int32_t> m_shotClasses;
  std::vector<int32_t> m_powerLevels;
  float m_charge = 0;
  float m_chargeRate = 80;
  int32_t m_fireOnEmpty = 0;
  uint8_t m_charged = 0;
  uint8_t m_held = 0;
  uint8_t m_charging = 0;
  uint8_t m_firedEmpty = 0;
  InventoryItemHandle m_heldItem;
  Object* m_heldShip = nullptr;  // not counted

 protected:
  LaserAddOn(const LaserAddOn& other);

 private:
  void ReadParameters(const ParameterMap& params);
  void ReadShotClasses(const ParameterMap& params);
  // The class a charged shot takes, or nothing (-1) when no charge is held.
  int32_t ChargedClass(Object* ship);
  // The ship's forward axis, turned onto its target when auto-aim takes it.
  Float3 AimFrom(Object* ship, const Float3& muzzle, Float3 direction);

  bool m_loggedShortList = false;
};
