#pragma once
// The object that sounds: a one-shot sound when it enters the world (only
// when its state is fresh), a looping sound that follows it while it is in
// the world, a one-shot sound when it leaves, and a sound where it collides,
// at most one every half second. The sounds are positioned scene sounds made
// from names in the sound table.
//
// The names are the object's own copies of its class's "SoundBegin",
// "SoundEnd", "SoundLoop" and "SoundCollision" (empty when not given); a
// class reload reads them again.
#include <cstdint>
#include <string>

#include "objects/oeobject.h"

class GK3DSoundObject;

class StdSndObject : public OEObject {
 public:
  explicit StdSndObject(const ParameterMap& params);
  // Stops, unregisters and drops a loop sound that still runs.
  ~StdSndObject() override;

  Object* Clone() override;
  void AddedToWorld() override;
  void RemovedFromWorld() override;
  void Simulate() override;
  void Predict() override;
  void OnCollision(Object* other, const Float3* impact, const Float3* second, const Float3* normal,
                   const Float3* point) override;
  // Reads the names again and restarts the loop sound from the new name.
  void LoadParameters(const ParameterMap& params) override;

  // Seconds until the next collision sound may play (0 when it may now).
  float CollisionCooldown() const;

  GK3DSoundObject* loopSound = nullptr;  // one reference held
  std::string soundBegin;
  std::string soundEnd;
  std::string soundLoop;
  std::string soundCollision;
  // Engine time (ms) before which no collision sound plays. A time rather
  // than a countdown kept by the steps: an object at rest is not stepped,
  // and would otherwise never sound on a collision again.
  int32_t collisionQuietUntil = 0;
  uint8_t collisionSounded = 0;

 protected:
  // Enters the copy in the live-object registry.
  StdSndObject(const StdSndObject& prototype);

  // The loop sound follows the object's state at the start of the step.
  void SyncSound();

 private:
  void ReadSoundNames(const ParameterMap& params);
  // A new sound at the position, posted; the caller keeps the creator's reference.
  GK3DSoundObject* StartSound(const std::string& name, const Float3& at, const Quat& orientation, bool withMotion);
  void StopLoopSound();
  void StartLoopSound();
};

// Seconds between two collision sounds of one object.
constexpr float kCollisionSoundInterval = 0.5f;
// An object whose state is this old (ms) when it enters the world makes no
// begin sound.
constexpr int32_t kFreshStateMs = 400;

// The engine's time (ms); 0 while there is no engine.
int32_t EngineNowMs();
// Whether the object's owner is this client's.
bool IsLocalObject(const Object& object);
