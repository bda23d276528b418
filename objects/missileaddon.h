#pragma once
// The missile launcher: launches missile objects from its mount, one per
// press and refire delay or in bursts with their own spacing, optionally
// from two mirrored mounts and homing on the ship's target, with random
// launch directions and pushes. It counts its missiles and reports each
// launch to the server.
#include <cstdint>

#include "objects/addon.h"

class MissileAddOn : public AddOn {
 public:
  MissileAddOn(const AddOnDefIdentity& definition, const ParameterMap& params);

  AddOn* Clone() override;
  void LoadParameters(const ParameterMap& params) override;
  void Fire(int trigger, InventoryItemHandle item, Object* ship) override;
  void Update(float seconds) override;
  float GetValue(int code) override;
  void SetValue(int code, void* data) override;

  void Shoot(InventoryItemHandle item, Object* ship);
  // x moved by a bounded gaussian draw of the delay variance.
  float Randomize(float x) const;

  float m_energyUsage = 0;
  float m_delay = 1.5f;
  float m_refireTime = 0;
  int32_t m_burstNumber = 0;
  float m_burstDelay = 0.1f;
  float m_fireDelay = 0;
  float m_delayVariance = 0.1f;
  float m_launchMagnitude = 0;
  float m_launchSpread = 1;
  float m_launchAngle = 1;
  int32_t m_burstLeft = 0;
  float m_burstTime = 0;
  Float3 m_burstOffset;
  int32_t m_ammo = 0;
  int32_t m_maxMissiles = 5;
  int32_t m_shotClass = 0xFFFF;
  InventoryItemHandle m_heldItem;
  Object* m_heldShip = nullptr;  // not counted
  uint8_t m_dualFire = 0;
  uint8_t m_simultaneousDualFire = 1;
  uint8_t m_side = 0;
  uint8_t m_homing = 1;
  uint8_t m_randomizeDelay = 0;
  uint8_t m_randomizeInitialDelay = 0;

 protected:
  MissileAddOn(const MissileAddOn& other);

 private:
  void ReadParameters(const ParameterMap& params);
  void Launch(Object* ship, int side);
  void EndBurst();
};
