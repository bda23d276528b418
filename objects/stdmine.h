#pragma once
// Proximity mines: weapons dropped with some velocity that slow to a stop,
// arm after a set-up time, watch the ships that come within their range and
// go off at the closest approach of a qualifying ship or on contact. A mine
// placed by a character carries its character id and hands it to its
// explosion when it leaves the world.
#include <cstdint>

#include "objects/stdweapon.h"

class FieldReader;

class StdMine : public StdWeapon {
 public:
  explicit StdMine(const ParameterMap& params);
  // Releases what it still watches.
  ~StdMine() override;

  void SetTrajectory(const _object* record) override;
  Object* Clone() override;
  void RemovedFromWorld() override;
  void Simulate() override;
  void Predict() override;
  void WriteState(EncodeBuffer* buffer) override;
  void ReadState(EncodeBuffer* buffer) override;
  void OnProximity(Object* other, float distanceSquared) override;
  void OnCollision(Object* other, const Float3* impact, const Float3* second, const Float3* normal,
                   const Float3* point) override;
  bool AcceptCollision(Object* other) override;
  bool Do(int command, void* data) override;
  void LoadParameters(const ParameterMap& params) override;

  // ---- slots after Explode ----
  // The nearest qualifying object changed (null: none is left).
  virtual void OnNearestChanged(Object* nearest, float distanceSquared);
  // Goes off: the explosion carries the character id.
  virtual void Detonate();

  // Whether other is a ship this mine goes off for.
  bool Qualifies(Object* other);

  Object* m_nearest = nullptr;  // referenced
  float m_nearestDist2 = 0;
  Object* m_previousNearest = nullptr;  // referenced
  float m_previousDist2 = 0;
  float m_proximity2 = 0;
  Float3 m_launchVelocity;
  float m_stopTime = 0;
  float m_timeToStop = 1;
  float m_setupTime = 1;
  int32_t m_owner_charid = 0;
  int32_t m_groupId = 0;
  uint16_t m_ignoredOwner = 0;
  uint16_t m_explosionSerial = 0;
  int32_t m_quietFlag = 0;

 protected:
  StdMine(const StdMine& prototype);
  void ReleaseNearest();
  // Explodes with the character id and keeps the explosion's serial. The
  // hand-over to the explosion waits for the serial when the explosion
  // takes the mine out of the world at once.
  void ExplodeAsMine();
  // The proximity range and the radius from it, with the radius rule's
  // factor and minimum.
  void ReadMineParameters(const ParameterMap& params, float factor, float minimum);
  // The character id read at the end of a state, when there is one.
  void ReadCharacterId(FieldReader& in);

 private:
  // Passes the character id and the mine's serial to the explosion the mine
  // made, then forgets the id.
  void HandOverToExplosion();

  bool m_exploding = false;
};

enum StdMineCommand : int {
  kMineSetCharId = 107,
  kMineGetCharId = 108,
  kMineSetGroupId = 109,
  kMineGetGroupId = 110,
  kMineSetIgnoredOwner = 111,
  kMineGetIgnoredOwner = 112,
  kMineGetQuietFlag = 119,
  kMineSetQuietFlag = 120,
};
