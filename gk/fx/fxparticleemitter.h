#pragma once
// The two emitters that spawn particles into groups. The particle emitter
// throws them into a cone or sphere of directions around its local z axis
// and spreads the particles of a frame along its path through the last
// three frames; the planar emitter spawns them on a disc and launches them
// along its local z axis.
#include <cstdint>
#include <vector>

#include "gk/fx/fxemitter.h"

class FXDefinition;
class FXParticleGroup;

// The values both kinds read and the emission state they share.
class FXSpawningEmitter : public FXEmitter {
 public:
  FXSpawningEmitter& operator=(const FXSpawningEmitter&) = delete;

  std::vector<FXParticleGroup*> m_groups;  // prototypes, the factory's
  float m_scaleFactor = 1;                 // "Scale"
  float m_pps = 1;
  float m_ppsMax = 1;
  float m_duration = 0;  // 0 one burst, -1 forever
  float m_delay = 0;
  float m_minSpeed = 0;
  float m_maxSpeed = 0;
  float m_ageRate = 0;  // starting age gained per second of emitter life
  float m_minOffset = 0;
  float m_maxOffset = 0;
  // Set by SetScale.
  float m_scaledMinSpeed = 0;
  float m_scaledMaxSpeed = 0;
  float m_scaledMinOffset = 0;
  float m_scaledMaxOffset = 0;

  FXEmissionSchedule m_schedule;
  float m_ageOffset = 0;

 protected:
  explicit FXSpawningEmitter(const FXDefinition& definition);
  // The definition values; a fresh run-time state.
  FXSpawningEmitter(const FXSpawningEmitter& other);
  // The effective scale and the speeds and offsets scaled by it.
  void ScaleValues(float scale);
  // Whether any of its groups still takes particles in this frame: when
  // none does, the particles due cost neither random draws nor a spawn.
  bool Feeding() const;
  // At most this many particles are due in the frame.
  int32_t DueLimit() const { return Feeding() ? kFXMaxParticlesPerUpdate : 0; }
  // Hands one particle to every group that still takes one, in list order.
  void Spawn(const Float3& position, const Float3& velocity, const Float3& inherited, float age) const;
};

class FXParticleEmitter : public FXSpawningEmitter {
 public:
  explicit FXParticleEmitter(const FXDefinition& definition);

  void SetScale(float scale) override { ScaleValues(scale); }
  FXEmitter* Clone() override { return new FXParticleEmitter(*this); }
  int Update(float dt) override;

  float m_cosMinAngle = 1;  // of "MinAngle"
  float m_cosMaxAngle = -1;
  bool m_degradationOverride = false;
  float m_deviation = 0;
  float m_converge = 0;

  // The two previous positions and parent velocities, newest first; the
  // history state is 0 until the first emitting update, then 2.
  Float3 m_previousPosition[2];
  Float3 m_previousVelocity[2];
  int32_t m_history = 0;

 private:
  FXParticleEmitter(const FXParticleEmitter& other);
};

class FXPlanarEmitter : public FXSpawningEmitter {
 public:
  explicit FXPlanarEmitter(const FXDefinition& definition);

  void SetScale(float scale) override;
  FXEmitter* Clone() override { return new FXPlanarEmitter(*this); }
  int Update(float dt) override;

  float m_minRadius = 0;
  float m_maxRadius = 0;
  float m_scaledMinRadius = 0;
  float m_scaledMaxRadius = 0;

 private:
  FXPlanarEmitter(const FXPlanarEmitter& other) = default;
};
