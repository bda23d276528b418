#pragma once
// Guided missiles: weapons that fly at a fixed speed along their nose, turn
// the nose toward a locked target inside their field of view, lead a moving
// target, and go off at their closest approach or on contact. Every client
// steers its own copy alike, so the state that keeps the copies in step
// carries only the motion, the nose and the target's key; it is resent
// every few seconds while locked.
#include <cstdint>

#include "objects/stdweapon.h"

class FXEvent;

class UberMissile : public StdWeapon {
 public:
  explicit UberMissile(const ParameterMap& params);
  // Releases target and launcher and deletes the exhaust.
  ~UberMissile() override;

  void SetTrajectory(const _object* record) override;
  Object* Clone() override;
  void AddedToWorld() override;
  void RemovedFromWorld() override;
  void Simulate() override;
  void Predict() override;
  void WriteState(EncodeBuffer* buffer) override;
  void ReadState(EncodeBuffer* buffer) override;
  void OnProximity(Object* other, float distanceSquared) override;
  void OnCollision(Object* other, const Float3* impact, const Float3* second, const Float3* normal,
                   const Float3* point) override;
  bool Do(int command, void* data) override;
  void LoadParameters(const ParameterMap& params) override;

  // Turns the nose toward the target and sets the flight velocity.
  void Steer();

  float m_resendTime = 0;
  float m_closestDist2 = -1;
  float m_proximity2 = -1;
  float m_lockoutDist2 = 0;
  int32_t m_armStamp = 0;
  bool m_armed = false;
  bool m_locked = false;
  Object* m_target = nullptr;    // referenced
  Object* m_launcher = nullptr;  // referenced
  int32_t m_friendlyOwner = 0;   // 16-bit owner id
  float m_thrustOffset = 1;
  float m_turnRate = 0.75f;
  Float3 m_launchVelocity;
  float m_launchWeight = 1.0f;
  float m_fovCos = -1;
  const char* m_exhaustName = "Exhaust";  // into the class's parameter table
  FXEvent* m_exhaust = nullptr;           // owned; a child of the mesh object while in the world

 protected:
  UberMissile(const UberMissile& prototype);

 private:
  void ReadMissileParameters(const ParameterMap& params);
  void UpdateGuidance();
  void SetTarget(Object* target);
  void ClearLauncher();
  void DestroyExhaust();
  // Detonation where the missile is, moving with other.
  void DetonateWith(const Object* other);
};

enum UberMissileCommand : int {
  kGuidedSetTarget = 23,
  kGuidedGetTarget = 25,
};

// The seconds between two state sends of a locked local missile.
constexpr float kGuidedResendSeconds = 4.0f;
