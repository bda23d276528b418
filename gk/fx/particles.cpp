#include "gk/fx/particles.h"

#include <algorithm>

#include "gk/supervisor/primshapes.h"

namespace {

struct ParticlePrimitives {
  GKPrimitive* spheres[kParticleDetailLevels] = {};
  GKPrimitive* cylinders[kParticleDetailLevels] = {};
  GKPrimitive* tapers[kParticleDetailLevels] = {};
  // The (far, near) radii each tube was last scaled to.
  float taperRadii[kParticleDetailLevels][2] = {};
  GKPrimitive* quad = nullptr;
};

// The module's one set; null outside start-up and shutdown.
ParticlePrimitives* s_primitives = nullptr;

int Level(int level) { return std::clamp(level, 0, kParticleDetailLevels - 1); }

void Free(GKPrimitive*& primitive) {
  if (!primitive) return;
  primitive->FreeData();
  delete primitive;
  primitive = nullptr;
}

}  // namespace

void InitParticlePrimitives() {
  if (s_primitives) return;
  s_primitives = new ParticlePrimitives;
  // Latitude bands x longitude segments of the unit spheres.
  static constexpr int kSphere[kParticleDetailLevels][2] = {{14, 18}, {10, 14}, {8, 10}, {6, 8}};
  static constexpr int kTaperSegments[kParticleDetailLevels] = {24, 18, 12, 8};
  static constexpr int kCylinderSegments[kParticleDetailLevels] = {32, 24, 16, 10};
  for (int level = 0; level < kParticleDetailLevels; ++level) {
    s_primitives->spheres[level] = new GKPrimitive;
    MakeSpherePrimitive(1, kSphere[level][0], kSphere[level][1], 0, 1, s_primitives->spheres[level]);
    s_primitives->tapers[level] = new GKPrimitive;
    MakeRingPrimitive(1, 1, 1, kTaperSegments[level], s_primitives->tapers[level]);
    s_primitives->taperRadii[level][0] = s_primitives->taperRadii[level][1] = 1;
    s_primitives->cylinders[level] = new GKPrimitive;
    MakeCylinderPrimitive(1, 1, kCylinderSegments[level], s_primitives->cylinders[level]);
  }
  s_primitives->quad = new GKPrimitive;
  MakeQuadPrimitive(1, 1, s_primitives->quad);
}

void FreeParticlePrimitives() {
  if (!s_primitives) return;
  for (int level = 0; level < kParticleDetailLevels; ++level) {
    Free(s_primitives->spheres[level]);
    Free(s_primitives->tapers[level]);
    Free(s_primitives->cylinders[level]);
  }
  Free(s_primitives->quad);
  delete s_primitives;
  s_primitives = nullptr;
}

GKPrimitive* ParticleSphere(int level) { return s_primitives ? s_primitives->spheres[Level(level)] : nullptr; }
GKPrimitive* ParticleCylinder(int level) { return s_primitives ? s_primitives->cylinders[Level(level)] : nullptr; }
GKPrimitive* ParticleTaper(int level) { return s_primitives ? s_primitives->tapers[Level(level)] : nullptr; }
GKPrimitive* ParticleQuad() { return s_primitives ? s_primitives->quad : nullptr; }

void RescaleParticleTaper(int level, float radius, float secondRadius) {
  if (!s_primitives) return;
  level = Level(level);
  GKPrimitive* tube = s_primitives->tapers[level];
  float* remembered = s_primitives->taperRadii[level];
  // Never 0 (nor NaN): the ratio to the remembered radius has to work next
  // time too.
  if (!(radius >= 0.01f)) radius = 0.01f;
  if (!(secondRadius >= 0.01f)) secondRadius = 0.01f;
  const float far = radius / remembered[0], near = secondRadius / remembered[1];
  // The vertices alternate: far ring, near ring.
  for (int32_t v = 0; v < tube->count; ++v) {
    const float f = (v % 2 == 0) ? far : near;
    tube->positions[3 * v] *= f;
    tube->positions[3 * v + 1] *= f;
  }
  remembered[0] = radius;
  remembered[1] = secondRadius;
}
