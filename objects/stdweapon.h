#pragma once
// The base of the weapon objects that equipment launches or places:
// missiles, torpedoes, guided missiles, mines and beams. A weapon carries a
// lifetime and its damage; a local weapon damages the local objects it hits
// and reports its hits on other clients' objects to the server. After its
// first collision it collides no more and its mesh is hidden.
#include <cstdint>

#include "gk/gkvector.h"
#include "objects/stdobject.h"

class FieldReader;

class StdWeapon : public StdObject {
 public:
  explicit StdWeapon(const ParameterMap& params);

  Object* Clone() override;
  void Simulate() override;
  void Predict() override;
  void OnCollision(Object* other, const Float3* impact, const Float3* second, const Float3* normal,
                   const Float3* point) override;
  bool Do(int command, void* data) override;
  void LoadParameters(const ParameterMap& params) override;

  // The damage handed to target: its components' magnitudes sum to the
  // weapon's points, on the sides of the target that face the weapon's
  // flight.
  Float3 DamageVector(Object* target);
  // −1 for a repairing weapon, else 1.
  int32_t DamageKind() const { return m_damage < 0 ? -1 : 1; }

  float m_timeOut = 0.2f;
  float m_deathTimeOut = 0.2f;
  int32_t m_damageType = 2;
  float m_damage = 100;
  float m_batteryDrain = 0;

 protected:
  StdWeapon(const StdWeapon& prototype);
  void ReadWeaponParameters(const ParameterMap& params);
  // The hit report on an object of another client.
  void SendHitReport(Object* other);

  // Where a flying weapon's state starts: the send time, the position and
  // the quantised velocity, read in the contexts given; a velocity whose
  // length is past the float range reads as zero.
  struct FlightContexts {
    int time;
    int position;
    int length;
    int direction;
    int lengthBits;
    int directionBits;
  };
  static _object_position ReadFlightRecord(FieldReader& in, const FlightContexts& contexts);
};

// The collision categories the weapon classes test.
enum ObjectCategory : int32_t {
  kCategoryShip = 1,
  kCategoryMissile = 2,
  kCategoryGuidedMissile = 3,
  kCategoryMine = 4,
  kCategoryWeaponMine = 5,
  kCategoryBeam = 7,
  kCategoryTorpedo = 8,
  kCategoryExplosion = 9,
};

enum StdWeaponCommand : int {
  kWeaponDamage = 9,
  kWeaponApplyDamage = 10,
  kWeaponGetTimeOut = 73,
  kWeaponSetTimeOut = 74,
};
