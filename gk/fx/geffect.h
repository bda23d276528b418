#pragma once
// The common base of the effect objects that follow an emitter (exhaust
// trails, exhaust lines, flares): the owning emitter copies its position and
// orientation into the object every frame and forwards its mode, intensity
// and velocity.
#include <cstdint>

#include "gk/gkvector.h"
#include "gk/scene/gk3dobject.h"

struct SuperMaterial;

class GEffect : public GK3DObject {
 public:
  // Visible, identity orientation, bounding radius 0.
  explicit GEffect(float scale) : m_effectScale(scale) {}

  // Effect objects are not cloned: a copy of the emitter builds its own.
  GKObject* Clone() override { return nullptr; }

  // Values below 0 become 0.
  void SetIntensity(float intensity) { m_intensity = intensity > 0 ? intensity : 0.0f; }

  Float3 m_ownerVelocity;  // the owning emitter's velocity
  int32_t m_mode = 1;      // 0 stops emission; -1 also hides the object
  float m_intensity = 1;   // the throttle of an engine
  float m_effectScale;     // the emitter's scale at creation
};

// A new unnamed material of the effect's own: one colour, the flags, and the
// named texture in slot 0. Released with ReleaseEffectMaterial.
SuperMaterial* MakeEffectMaterial(const float rgba[4], uint32_t flags, const char* texture);
void ReleaseEffectMaterial(SuperMaterial* material);
