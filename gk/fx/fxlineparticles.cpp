/*
 * Simulates streak particles in one packed array and draws them through a single line object.
 * AddParticle appends, Update ages, moves and removes, and Render rewrites the shared line for
 * each particle. Prepare has to run before Render can draw anything.
 */
#include "gk/fx/fxlineparticles.h"

#include <cmath>

#include "gk/fx/fxmaterial.h"
#include "gk/fx/fxsettings.h"
#include "gk/fx/fxsolidparticles.h"
#include "gk/fx/gktexturedline.h"
#include "gk/gkenvelope.h"

namespace {

constexpr int32_t kLineGrowthStep = 256;

}  // namespace

FXTextureLineParticles::FXTextureLineParticles(const FXDefinition& definition) : FXParticleGroup(definition) {
  FXReadShapeKeys(definition, m_size, m_envelope, m_velocityDamper);
}

FXTextureLineParticles::~FXTextureLineParticles() {
  delete m_line;
  // Released with free, so the array's memory must come from the malloc family, not from new.
  std::free(m_pinfo);
  delete m_envelope;
}

void FXTextureLineParticles::Prepare() {
  const Float3 origin{};
  delete m_line;
  // The points and width are placeholders; Render sets them before each draw.
  m_line = new GKTexturedLine(m_material ? m_material->GetSuperMaterial() : nullptr, &origin, &origin, 1.0f);
}

void FXTextureLineParticles::AddParticle(const Float3* position, const Float3* velocity,
                                         const Float3* inheritedVelocity, float scale, float age) {
  if (m_count >= kFXMaxParticlesPerGroup) return;
  const int32_t i = m_count++;
  // The count is already raised, so growth happens before slot i is written, even from capacity 0.
  if (m_count >= m_capacity && m_capacity < kFXMaxParticlesPerGroup) {
    const int32_t capacity = FXGrownCapacity(m_capacity, kLineGrowthStep);
    FXGrowArray(m_pinfo, capacity, "m_pinfo", __LINE__);
    m_capacity = capacity;
  }
  LineParticleInfo& info = m_pinfo[i];
  info = LineParticleInfo{};
  info.age = age;
  info.velocity = *velocity + *inheritedVelocity;
  info.damping = FXDamping(m_velocityDamper, m_size.finalTime, *velocity);
  info.start = info.end = *position;
  info.scale = scale * m_scale;
  // Stamping with the current time makes an Update in the same tick skip the newborn.
  info.stamp = Now();
}

void FXTextureLineParticles::ClearParticles() { m_count = 0; }

void FXTextureLineParticles::Update(float dt) {
  const int32_t now = Now();
  int32_t i = 0;
  while (i < m_count) {
    LineParticleInfo& info = m_pinfo[i];
    if (info.stamp == now) {
      ++i;
      continue;
    }
    info.age += dt;
    if (info.age >= m_size.finalTime) {
      --m_count;
      // The last particle fills the gap and i stays, so the moved one is handled next. With 3
      // particles and index 0 expired, index 2 moves to 0. Order is not kept.
      if (i != m_count) m_pinfo[i] = m_pinfo[m_count];
      continue;
    }
    info.stamp = now;
    // Only the head moves: the tail stays where the particle was born.
    info.end = info.end + dt * info.velocity;
    // Damping applies after the move: velocity 10, damping 2 and dt 0.5 move the head by 5 and
    // leave velocity 9.
    info.velocity = info.velocity - dt * info.damping;
    ++i;
  }
}

// An envelope takes precedence over the size curve, though the lifetime still comes from
// m_size.finalTime. A NaN becomes width 0.
float FXTextureLineParticles::SizeAt(float age, float scale) {
  const float size = m_envelope ? FXEnvelopeChannel(m_envelope, age, 0) * scale : m_size.Size(age, scale);
  return std::isnan(size) ? 0.0f : size;
}

void FXTextureLineParticles::Render(GKGL* gl, int pass) {
  if (!m_line || m_count == 0 || pass == 0 || EffectsQuality() == 0) return;
  for (int32_t i = 0; i < m_count; ++i) {
    const LineParticleInfo& info = m_pinfo[i];
    m_line->m_points[0] = info.start;
    m_line->m_points[1] = info.end;
    m_line->m_halfWidth = SizeAt(info.age, info.scale);
    // The material is shared, so its age must be set before each particle's draw.
    if (m_material) m_material->SetAge(info.age * m_ageScale);
    m_line->Render(gl, pass);
  }
}
