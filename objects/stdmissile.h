#pragma once
// Unguided missiles and torpedoes: weapons that fly straight at their
// launch velocity with an effect trailing them, pass through the ships of
// their launcher's side, and spawn an explosion at their first hit. Their
// network state is the position and a quantised velocity; the orientation
// always follows the velocity.
#include <cstdint>

#include "objects/stdweapon.h"

class FXEvent;

class StdMissile : public StdWeapon {
 public:
  explicit StdMissile(const ParameterMap& params);
  // Takes the effect off the mesh object and deletes it.
  ~StdMissile() override;

  void SetTrajectory(const _object* record) override;
  Object* Clone() override;
  void WriteState(EncodeBuffer* buffer) override;
  void ReadState(EncodeBuffer* buffer) override;
  void OnCollision(Object* other, const Float3* impact, const Float3* second, const Float3* normal,
                   const Float3* point) override;
  bool AcceptCollision(Object* other) override;
  bool Do(int command, void* data) override;
  void LoadParameters(const ParameterMap& params) override;

  int32_t m_friendlyOwner = 0;  // 16-bit owner id; 0: the missile's own owner
  bool m_networkExplosion = false;
  const char* m_effectName = nullptr;  // into the class's parameter table
  FXEvent* m_effect = nullptr;         // owned; a child of the mesh object while it exists

 protected:
  StdMissile(const StdMissile& prototype);

 private:
  void ReadMissileParameters(const ParameterMap& params);
  // The effect, pointing backwards from the missile's centre, as a child of
  // its mesh object (an empty one made when the missile has none).
  void CreateEffect();
  void DestroyEffect();
  // An explosion of the missile's class made here, facing along facing.
  void ExplodeHere(const Float3& at, const Float3& facing);
};

enum StdMissileCommand : int {
  kMissileSetLauncher = 26,
  kMissileGetFriendlyOwner = 27,
  kLauncherGetFriendlyOwner = 47,
};

// Orientation that turns +z onto the direction of v (identity for a zero v).
Quat FacingAlong(const Float3& v);
