#pragma once
// Engine exhaust as a trail of textured points: spawned at a rate behind the
// moving emitter, spread evenly along the path it travelled in the frame,
// each drifting, growing or shrinking and fading over its life. The whole
// trail is one primitive and one draw.
#include <cstdint>

#include "gk/fx/geffect.h"
#include "include/gkprimitive.h"

// Flags of an exhaust, each set by the key of the same name in the
// emitter's definition.
enum ExhaustFlags : int32_t {
  kExhaustAdditive = 1,  // "MAT_ADDITIVE"
  kExhaustAlpha = 2,     // "MAT_ALPHA"
  kTrailGrow = 4,
  kTrailShrink = 8,
  kTrailFadeOut = 16,
  kTrailFadeIn = 32,
  kTrailGrowFast = 64,
  kTrailGrowSlow = 128,
  kExhaustPremultiplied = 256,  // "MAT_PREMUL"
};

class ExhaustObj : public GEffect {
 public:
  ExhaustObj(float startDelay, float lifespan, float numPerSec, float deviation, float sizeFactor,
             const float rgba[4], int32_t flags, const char* texture, float exhaustSpeed, bool degradationOverride,
             float scale);
  ExhaustObj(const ExhaustObj&) = delete;
  ExhaustObj& operator=(const ExhaustObj&) = delete;
  ~ExhaustObj() override;

  // Ages the particles, then spawns those due since the last frame.
  void Update(float dt) override;
  // The trail in one draw; measures the camera distance for the next
  // emission.
  void Render(GKGL* gl, int pass) override;

  int32_t Count() const { return m_count; }
  int32_t MaxEntries() const { return m_maxEntries; }

  float* m_positions = nullptr;   // 3 per entry
  float* m_velocities = nullptr;  // 3 per entry
  float* m_colours = nullptr;     // RGBA per entry
  float* m_life = nullptr;        // seconds left
  float* m_sizes = nullptr;
  int32_t m_count = 0;
  GKPrimitive m_prim;
  SuperMaterial* m_material;  // owned
  const char* m_textureName;  // not owned
  float m_lifespan, m_deviation, m_sizeFactor, m_startDelay, m_numPerSec;
  int32_t m_exhaustFlags;
  float m_alpha;
  float m_exhaustSpeed;
  float m_accumulator = 0;
  int32_t m_maxEntries;
  Float3 m_lastPosition;
  Float3 m_lastVelocity;
  bool m_lastSet = false;
  float m_k;  // ln(0.1) / (0.3 Lifespan): growth to 90 % by 0.3 Lifespan
  float m_cameraDistance = 0;
  bool m_degradationOverride;

 private:
  void Age(float dt);
  void Emit(float dt);
  // Moves the last entry into slot i.
  void TakeLast(int32_t i);
};
