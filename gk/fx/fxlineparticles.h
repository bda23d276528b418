#pragma once
// Textured-line particles: each particle is a camera-facing streak from the
// point where it was born to where it is now, drawn one after the other
// through one shared two-point line.
#include <cstdint>

#include "gk/fx/fxparticlegroup.h"
#include "gk/gkvector.h"

class GKTexturedLine;

struct LineParticleInfo {
  Float3 start;  // where it was born; stays
  Float3 end;    // where it is now
  Float3 velocity;
  Float3 damping;
  float age = 0;
  float scale = 1;
  int32_t stamp = 0;
};

class FXTextureLineParticles : public FXParticleGroup {
 public:
  explicit FXTextureLineParticles(const FXDefinition& definition);
  ~FXTextureLineParticles() override;

  // Makes the shared line with the render material of the group's material.
  void Prepare() override;
  void Update(float dt) override;
  void Render(GKGL* gl, int pass) override;
  void AddParticle(const Float3* position, const Float3* velocity, const Float3* inheritedVelocity, float scale,
                   float age) override;
  void ClearParticles() override;

  // The strip's half-width at an age for a particle of that scale.
  float SizeAt(float age, float scale);

  GKTexturedLine* m_line = nullptr;  // owned
  LineParticleInfo* m_pinfo = nullptr;
  GKEnvelope* m_envelope = nullptr;  // owned
  FXSizeCurve m_size;
  float m_velocityDamper = 0;
};
