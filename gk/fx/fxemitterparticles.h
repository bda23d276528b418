#pragma once
// Emitter particles: each particle carries an emitter of its own, copied
// from a named emitter definition (or one picked at random from a list of
// them), which it moves along as it flies; what the emitters spawn is drawn
// by the groups they feed. A particle ends at FinalTime or as soon as its
// emitter has finished.
#include <cstdint>
#include <string>
#include <vector>

#include "gk/fx/fxemitter.h"
#include "gk/fx/fxparticlegroup.h"
#include "gk/gkvector.h"

struct EmitterParticleInfo {
  Float3 position;
  Float3 velocity;
  Float3 damping;
  float age = 0;
  float scale = 1;
  FXEmitter* emitter = nullptr;  // owned
  int32_t stamp = 0;
  size_t built = 0;  // what the emitter's build drew from the group's budget
};

class FXEmitterParticles : public FXParticleGroup {
 public:
  explicit FXEmitterParticles(const FXDefinition& definition);
  ~FXEmitterParticles() override;

  void Update(float dt) override;
  // Nothing: the groups the emitters feed draw what they spawn.
  void Render(GKGL* /*gl*/, int /*pass*/) override {}
  void AddParticle(const Float3* position, const Float3* velocity, const Float3* inheritedVelocity, float scale,
                   float age) override;
  void ClearParticles() override;

  // "EmitterName" when it names a definition; empty otherwise.
  std::string m_emitterName;
  // The first words of the rows of the list "EmitterName" names otherwise.
  std::vector<std::string> m_emitterList;
  // The name of the definition the last particle was made from.
  std::string m_current;
  EmitterParticleInfo* m_pinfo = nullptr;
  float m_velocityDamper = 0;
  float m_finalTime = 1;

 private:
  void RemoveParticle(int32_t i);
  // Set while a particle is being added: an emitter that feeds its own group
  // (directly or through others) adds nothing there instead of recursing.
  bool m_adding = false;
};
