#pragma once
// Sprite particles: camera-facing textured points whose size follows the
// size curve (or an envelope) and whose colour the material's envelope
// gives over age, all drawn as one primitive per material pass; optionally
// each particle carries a dynamic point light of its own colour.
#include <cstdint>

#include "gk/fx/fxparticlegroup.h"
#include "gk/gkvector.h"
#include "include/gkprimitive.h"

class GKLight;

struct SpriteParticleInfo {
  Float3 velocity;
  Float3 damping;  // velocity lost per second
  float age = 0;
  float scale = 1;
  int32_t stamp = 0;  // game time (ms) of the last refresh
};

class FXSpriteParticles : public FXParticleGroup {
 public:
  explicit FXSpriteParticles(const FXDefinition& definition);
  // Deletes every light, frees the arrays and the envelope.
  ~FXSpriteParticles() override;

  // Ages and moves the particles not yet brought up to this game time and
  // removes those past FinalTime.
  void Update(float dt) override;
  // One draw of all particles per material pass, in the translucent passes.
  void Render(GKGL* gl, int pass) override;
  void AddParticle(const Float3* position, const Float3* velocity, const Float3* inheritedVelocity, float scale,
                   float age) override;
  void ClearParticles() override;

  // Colour, size and light of particle i from its age; stamped now.
  void RefreshParticle(int32_t i, int32_t now);
  // Moves the last particle into slot i.
  void RemoveParticle(int32_t i);
  // The size at an age for a particle of that scale.
  float SizeAt(float age, float scale);

  SpriteParticleInfo* m_pinfo = nullptr;
  GKEnvelope* m_envelope = nullptr;  // owned
  GKLight** m_lights = nullptr;      // one per capacity slot while LightScale > 0; owned
  // Positions, colours and sizes of the live particles, as drawn.
  GKPrimitive m_prim;
  FXSizeCurve m_size;
  float m_velocityDamper = 0;
  float m_decay = 0;  // of the exponential size shapes

 private:
  void Grow();
  bool HasLights() const { return m_lightScale > 0; }
};
