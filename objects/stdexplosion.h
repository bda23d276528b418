#pragma once
// An explosion object: shows its effect and plays its sound where it is
// placed, pushes and damages what lies within its area exactly once, and
// leaves the world when it is done. It never collides; it only receives
// proximity calls for the objects within its area radius.
#include <cstdint>

#include "gk/gkvector.h"
#include "objects/oeobject.h"
#include "objects/shiptypes.h"

class FXEvent;

class StdExplosion : public OEObject {
 public:
  explicit StdExplosion(const ParameterMap& params);
  ~StdExplosion() override;

  Object* Clone() override;
  void AddedToWorld() override;
  void RemovedFromWorld() override;
  void Simulate() override;
  void Predict() override;
  void OnProximity(Object* other, float distanceSquared) override;
  bool Do(int command, void* data) override;
  void LoadParameters(const ParameterMap& params) override;

  // The damage this explosion does to target, as command 9 answers it.
  void FillDamage(Object* target, DamageRecord& record);

  float m_areaRadius = 1;
  float m_areaRadius2 = 1;
  float m_damage = 0;
  float m_batteryDrain = 0;
  int32_t m_damageType = 1;
  float m_selfDamage = 0;
  float m_force = 0;
  int32_t m_areaCountdown = 2;
  int32_t m_ownerCharId = 0;
  uint16_t m_mineSerial = 0;
  const char* m_visualName = nullptr;  // into the class's parameter table
  FXEvent* m_visual = nullptr;         // owned
  const char* m_soundName = nullptr;

 protected:
  StdExplosion(const StdExplosion& prototype);

 private:
  void ReadParameters(const ParameterMap& params);
  // The countdown and the effect's pose, one step.
  void Step();
  bool EffectFinished() const;
  DamageRecord AreaRecord(int32_t kind);
  void Push(Object* other, const Float3& point, float falloff);
  void SendHitReport(Object* other);
};

enum StdExplosionCommand : int {
  kExplosionStop = 1,
  kExplosionDamage = 9,
  kExplosionForgetVisual = 81,
  kExplosionSetOwnerChar = 107,
  kExplosionGetOwnerChar = 108,
  kExplosionSetMineSerial = 113,
  kExplosionGetMineSerial = 114,
};

// The game event a local weapon or explosion sends when it strikes an
// object of another client, and where it goes.
constexpr uint32_t kHitReportEventType = 23;
constexpr uint32_t kHitReportDestination = 0x80000000;
// Sends that event, with the time of the strike, the key of the object
// struck and the striker's serial, from the striker's owner; nothing
// without an event client.
void SendHitReportEvent(uint32_t time, const Object& struck, uint16_t strikerSerial, uint16_t strikerOwner);
