#pragma once
// Solid particles: each particle draws one of the shared shapes under its own
// transform: a sphere of a level of detail that falls with distance, the
// unit quad turned by the particle's orientation, or an open cylinder or
// tapered tube along the particle's local z axis, optionally lit by four
// lights of its own.
#include <cstdint>

#include "gk/fx/fxparticlegroup.h"
#include "gk/gkquat.h"
#include "gk/gkvector.h"

class GKLight;
struct GKPrimitive;

struct SolidParticleInfo {
  Float3 position;
  Float3 velocity;
  Quat orientation;
  Float3 damping;  // velocity lost per second
  Float3 spin;     // radians per second about the world axes
  float age = 0;
  float scale = 1;
  int32_t stamp = 0;  // game time (ms) of the last refresh
};

// The level of detail (0 finest to 3) of a shape of a size seen from a
// distance at an effects quality of 1 to 3; perQuality is 15 for spheres and
// 10 for cylinders. A size of 0 gives 3.
int ParticleDetailLevel(float distance, float detailFactor, float size, int quality, int perQuality);

// Reads the keys of the size curve the non-sprite kinds share ("SizeInitial",
// "SizePeak", "SizeFinal", "PeakTime", "ScaleType", "FinalTime"), the
// envelope and "VelocityDamper"; FinalTime defaults to the envelope's last
// key time, else PeakTime + 1.
void FXReadShapeKeys(const FXDefinition& definition, FXSizeCurve& size, GKEnvelope*& envelope, float& damper);
// Channel c of an envelope at an age; 0 for a channel it does not have.
float FXEnvelopeChannel(GKEnvelope* envelope, float age, int channel);
// What a particle of that own velocity loses per second: damper / FinalTime
// times it; nothing for a lifetime of no length.
Float3 FXDamping(float damper, float finalTime, const Float3& velocity);

class FXSphereParticles : public FXParticleGroup {
 public:
  explicit FXSphereParticles(const FXDefinition& definition);
  ~FXSphereParticles() override;

  void Update(float dt) override;
  void Render(GKGL* gl, int pass) override;
  void AddParticle(const Float3* position, const Float3* velocity, const Float3* inheritedVelocity, float scale,
                   float age) override;
  void ClearParticles() override;

  // The drawn size at an age for a particle of that scale (0 for NaN).
  float SizeAt(float age, float scale);
  // Moves the last particle into slot i.
  void RemoveParticle(int32_t i);

  SolidParticleInfo* m_pinfo = nullptr;
  GKEnvelope* m_envelope = nullptr;  // owned
  float m_detailFactor = 1;          // 1 / "Detail"
  FXSizeCurve m_size;
  float m_velocityDamper = 0;
  Float3 m_rotation;
  Float3 m_minSpin;
  Float3 m_maxSpin;

 protected:
  // Room for one more particle: its slot, or -1 past the cap.
  int32_t Reserve();
  virtual void Grow(int32_t capacity);
  // Fills slot i as a new particle.
  void Fill(int32_t i, const Float3& position, const Float3& velocity, const Float3& inherited, float scale,
            float age);
  // Draws prim under the current transform in every material pass.
  void DrawPasses(GKGL* gl, GKPrimitive* prim, float age, int32_t kind);
  bool CanDraw(int pass) const;
};

class FXPlaneParticles : public FXSphereParticles {
 public:
  using FXSphereParticles::FXSphereParticles;
  // The shared quad, turned by each particle's orientation.
  void Render(GKGL* gl, int pass) override;
};

class FXCylinderParticles : public FXSphereParticles {
 public:
  explicit FXCylinderParticles(const FXDefinition& definition);
  ~FXCylinderParticles() override;

  struct Shape {
    float length = 0;
    float radius = 0;  // at the far end (z = length)
    float second = 0;  // at the near end (z = 0)
  };
  // The unscaled shape at an age.
  Shape EvalShape(float age);

  void Update(float dt) override;
  void Render(GKGL* gl, int pass) override;
  void AddParticle(const Float3* position, const Float3* velocity, const Float3* inheritedVelocity, float scale,
                   float age) override;
  void ClearParticles() override;

  GKLight** m_lights = nullptr;  // four per capacity slot while LightScale > 0; owned
  FXSizeCurve m_length;
  FXSizeCurve m_radius2;
  bool m_tapered = false;

 protected:
  void Grow(int32_t capacity) override;

 private:
  bool HasLights() const { return m_lightScale > 0; }
};
