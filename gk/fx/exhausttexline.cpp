/*
 * Lays a textured strip from the emitter along its local z axis; Update sets the two end points
 * and ramps the material's alpha, and Render draws the strip as it stands.
 */
#include "gk/fx/exhausttexline.h"

#include <algorithm>

#include "gk/fx/fxshared.h"
#include "gk/fx/gktexturedline.h"
#include "gk/gkmatrix.h"
#include "include/supermaterial.h"

namespace {

constexpr float kAlphaPerSecond = 2;

}  // namespace

ExhaustTexLine::ExhaustTexLine(const char* texture, float length, float width, const float rgba[4], float scale)
    : GEffect(scale),
      m_material(MakeEffectMaterial(rgba, kAdditiveMaterialFlags, texture)),
      m_length(length),
      m_alpha(rgba[3]) {
  // Both ends coincide until the first Update places them.
  const Float3 origin{};
  m_line = new GKTexturedLine(m_material, &origin, &origin, width * scale);
}

ExhaustTexLine::~ExhaustTexLine() {
  if (m_post != -1) Unpost(m_post);
  if (m_enableupdates) DisableUpdates();
  // The line uses the material, so it goes first.
  delete m_line;
  ReleaseEffectMaterial(m_material);
}

void ExhaustTexLine::Update(float dt) {
  Matrix3 m;
  QuatToMatrix3(m, m_orient);
  // With Length 8 and scale 1 this runs from 2 at no throttle to 8 at full; the scale acts only on
  // the throttled part.
  const float e = m_effectScale * m_intensity * m_length * 0.75f + m_length * 0.25f;
  m_line->m_points[0] = m_pos;
  m_line->m_points[1] = m_pos + e * Float3{m.m[2][0], m.m[2][1], m.m[2][2]};
  // Toward the throttle's alpha at a fixed rate, stopping there.
  float& alpha = m_material->diffuse[3];
  const float target = m_intensity * m_alpha;
  const float step = kAlphaPerSecond * dt;
  if (alpha < target)
    alpha = std::min(alpha + step, target);
  else if (alpha > target)
    alpha = std::max(alpha - step, target);
  else if (!(alpha == target))
    alpha = target;  // a NaN starts over at the target
}

void ExhaustTexLine::Render(GKGL* gl, int pass) {
  if (pass != 0 && m_mode > 0) m_line->Render(gl, pass);
}
