/*
 * Keeps sprite particles in parallel arrays, with positions, colours and sizes directly in the
 * primitive that is drawn and the motion state in m_pinfo. AddParticle and Update both end in
 * RefreshParticle, which derives colour, size and light from age, so Render only submits the
 * arrays. Slot i must mean the same particle in every array, including the lights, so growth and
 * removal handle them together.
 */
#include "gk/fx/fxspriteparticles.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "gk/fx/fxdefinition.h"
#include "gk/fx/fxmaterial.h"
#include "gk/fx/fxsettings.h"
#include "gk/fx/fxshared.h"
#include "gk/fx/fxvalues.h"
#include "gk/gkenvelope.h"
#include "gk/scene/gklight.h"
#include "include/gkgl.h"

namespace {

constexpr int32_t kSpriteGrowthStep = 1024;

}  // namespace

FXSpriteParticles::FXSpriteParticles(const FXDefinition& definition) : FXParticleGroup(definition) {
  m_size.Read(definition);
  m_envelope = ReadEnvelope(definition);
  // The curve values become the envelope's maximum, which sizes the lights in AddParticle; SizeAt
  // reads the envelope itself.
  if (m_envelope) m_size.initial = m_size.peak = m_size.final = m_envelope->GetMaxValue(0);
  if (const char* value = definition.Get("FinalTime"))
    m_size.finalTime = FXReadFloat(value);
  else if (m_envelope)
    m_size.finalTime = m_envelope->Key(m_envelope->KeyCount() - 1).time;
  else
    m_size.finalTime = m_size.peakTime + 1;
  m_velocityDamper = FXReadFloat(definition.Get("VelocityDamper"));
  // Chosen so that exp(m_decay * t) falls to a tenth after 30% of the lifetime: a FinalTime of 2
  // gives about -3.84, and exp(-3.84 * 0.6) is 0.1. FinalTime must be settled before this.
  m_decay = std::log(0.1f) / (0.3f * m_size.finalTime);
  m_prim.type = kPrimSprites;
  m_prim.spriteSize = m_size.initial;
}

FXSpriteParticles::~FXSpriteParticles() {
  if (m_lights) {
    for (int32_t i = 0; i < m_capacity; ++i) delete m_lights[i];
    std::free(m_lights);
  }
  std::free(m_pinfo);
  m_prim.FreeData();
  delete m_envelope;
}

// The old m_capacity marks where new lights begin, so it is updated last. The arrays may move,
// which makes earlier pointers into them invalid.
void FXSpriteParticles::Grow() {
  const int32_t capacity = FXGrownCapacity(m_capacity, kSpriteGrowthStep);
  FXGrowArray(m_prim.positions, capacity * 3, "m_prim.data.texturedpoint.position", __LINE__);
  FXGrowArray(m_prim.sizes, capacity, "m_prim.data.texturedpoint.size", __LINE__);
  FXGrowArray(m_prim.colours, capacity * 4, "m_prim.data.texturedpoint.color", __LINE__);
  FXGrowArray(m_pinfo, capacity, "m_pinfo", __LINE__);
  if (HasLights()) {
    FXGrowArray(m_lights, capacity, "m_lights", __LINE__);
    for (int32_t i = m_capacity; i < capacity; ++i) m_lights[i] = new GKLight(1);
  }
  m_capacity = capacity;
}

void FXSpriteParticles::AddParticle(const Float3* position, const Float3* velocity,
                                    const Float3* inheritedVelocity, float scale, float age) {
  // Past the cap the particle is dropped.
  if (m_count >= kFXMaxParticlesPerGroup) return;
  const int32_t i = m_count++;
  // Has to happen before any pointer into the arrays is taken below.
  if (m_count >= m_capacity && m_capacity < kFXMaxParticlesPerGroup) Grow();
  m_prim.count = m_count;
  float* p = m_prim.positions + 3 * i;
  p[0] = position->x;
  p[1] = position->y;
  p[2] = position->z;
  m_prim.sizes[i] = 1;
  MaterialColour(m_prim.colours + 4 * i, age);
  if (HasLights()) {
    GKLight* light = m_lights[i];
    light->SetRadius(std::max({m_size.initial, m_size.peak, m_size.final}) * scale * m_lightScale * 6);
    light->Post(kSceneList);
  }
  SpriteParticleInfo& info = m_pinfo[i];
  info.age = age;
  info.velocity = *velocity + *inheritedVelocity;
  // A lifetime of no length damps nothing: the particle goes at once.
  const float damper = m_size.finalTime > 0 ? m_velocityDamper / m_size.finalTime : 0.0f;
  info.damping = damper * *inheritedVelocity;
  info.scale = scale * m_scale;
  // Comes last because it reads the position, age and scale just stored. It replaces the
  // provisional size and colour, and its stamp keeps an Update at the same game time from ageing
  // the particle.
  RefreshParticle(i, Now());
}

// Evaluates the envelope only when the age differs from the last one, so particles of equal age
// share a result. NaN can pass through here; RefreshParticle turns it into 0.
float FXSpriteParticles::SizeAt(float age, float scale) {
  if (!m_envelope) return m_size.Size(age, scale, true, m_decay);
  if (!m_envelope->Current() || m_envelope->LastTime() != age) m_envelope->Evaluate(age);
  const float* current = m_envelope->Current();
  return current ? current[0] * scale : 0.0f;
}

void FXSpriteParticles::RefreshParticle(int32_t i, int32_t now) {
  SpriteParticleInfo& info = m_pinfo[i];
  info.stamp = now;
  float* colour = m_prim.colours + 4 * i;
  MaterialColour(colour, info.age);
  float size = SizeAt(info.age, info.scale);
  if (std::isnan(size)) size = 0;
  m_prim.sizes[i] = size;
  if (!HasLights()) return;
  GKLight* light = m_lights[i];
  // Multiplying by alpha dims the light as the sprite fades: colour 0.8, light colour 0.5 and
  // alpha 0.5 give 0.2.
  for (int c = 0; c < 3; ++c) light->m_lightcolor[c] = colour[c] * m_lightColor[c] * colour[3];
  const float* p = m_prim.positions + 3 * i;
  light->m_pos = {p[0], p[1], p[2]};
  const float range = size * m_lightScale * 6;
  light->m_range = range;
  light->m_falloff[0] = 1;
  // A light of no range reaches nothing; its terms stay finite.
  light->m_falloff[1] = range > 0 ? 2 / range : 0.0f;
  light->m_falloff[2] = range > 0 ? 1 / (range * range) : 0.0f;
}

void FXSpriteParticles::RemoveParticle(int32_t i) {
  if (HasLights()) m_lights[i]->Unpost(kSceneList);
  --m_count;
  m_prim.count = m_count;
  // Swapped, not copied, so each light keeps exactly one slot. The unposted light lands just past
  // the live ones, ready for the next AddParticle; a copy would lose one light and leave another
  // to be deleted twice.
  if (HasLights()) std::swap(m_lights[i], m_lights[m_count]);
  if (i == m_count) return;
  std::copy_n(m_prim.positions + 3 * m_count, 3, m_prim.positions + 3 * i);
  std::copy_n(m_prim.colours + 4 * m_count, 4, m_prim.colours + 4 * i);
  m_prim.sizes[i] = m_prim.sizes[m_count];
  m_pinfo[i] = m_pinfo[m_count];
}

// Only unposts and resets the counts; arrays and lights are kept for later particles.
void FXSpriteParticles::ClearParticles() {
  if (HasLights())
    for (int32_t i = 0; i < m_count; ++i) m_lights[i]->Unpost(kSceneList);
  m_count = 0;
  m_prim.count = 0;
}

void FXSpriteParticles::Update(float dt) {
  const int32_t now = Now();
  int32_t i = 0;
  while (i < m_count) {
    SpriteParticleInfo& info = m_pinfo[i];
    if (info.stamp == now) {
      ++i;
      continue;
    }
    info.age += dt;
    if (info.age >= m_size.finalTime) {
      // Slot i now holds the former last particle: look at it again.
      RemoveParticle(i);
      continue;
    }
    float* p = m_prim.positions + 3 * i;
    p[0] += dt * info.velocity.x;
    p[1] += dt * info.velocity.y;
    p[2] += dt * info.velocity.z;
    info.velocity = info.velocity - dt * info.damping;
    // Follows the move because the light takes its position from the array.
    RefreshParticle(i, now);
    ++i;
  }
}

// A group marked m_transparent is not drawn here. Colours are stored per sprite, so one draw
// covers all ages.
void FXSpriteParticles::Render(GKGL* gl, int pass) {
  if (m_transparent || !m_material || m_count == 0 || pass == 0 || EffectsQuality() == 0) return;
  const int32_t kind = gl->GetOption(kOptionScenePass);
  m_prim.count = m_count;
  m_prim.material = m_material->GetSuperMaterial();
  for (int32_t n = 0; m_material->BeginPass(gl, n, kind, 0); ++n) {
    gl->DrawPrimitive(&m_prim, 1);
    m_material->EndPass(gl, kind);
  }
}
