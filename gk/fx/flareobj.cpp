/*
 * Runs a glowing sprite and, when the light scale is above 0, a light that follows it. Update
 * ramps the brightness in m_colour[3] and the size toward their targets and passes both on to the
 * light; then the mode, throttle and flicker set the brightness target for the next frame. Render
 * decides whether the flare shows and hands the sprite to the supervisor's AllFlares. Post and
 * Unpost take the light along with the flare.
 */
#include "gk/fx/flareobj.h"

#include <cmath>
#include <cstring>
#include <string>

#include "gk/fx/fxemitter.h"
#include "gk/fx/fxsettings.h"
#include "gk/gkmatrix.h"
#include "gk/scene/gklight.h"
#include "gk/supervisor/meshpartdraw.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "include/supermaterial.h"

namespace {

constexpr int32_t kFlareTextureFlags = static_cast<int32_t>(0xe0000101u);
constexpr uint32_t kAdditiveFlags = 7;
constexpr uint32_t kBlendedFlags = 37;
// A spot light never shows less than this share of its brightness.
constexpr float kSpotFloor = 0.37f;

// Moves value toward target by step and stops there; a step that is not a
// finite non-negative number (a ramp time of 0) jumps at once.
float Approach(float value, float target, float step) {
  // From 0.2 toward 1 with step 0.5 this gives 0.7, then 1. The target itself is returned at the
  // end, which Update's equality test relies on; a NaN value also ends there.
  const float gap = target - value;
  if (!(step >= 0) || !(step < std::fabs(gap))) return target;
  return gap > 0 ? value + step : value - step;
}

}  // namespace

FlareObj::FlareObj(const char* texture, float size, float flickerPeriod, const float rgba[4], float spotAngle,
                   float cameraOffset, float rampTime, float glow, float scale, bool additive, int32_t glowPassSelector,
                   float lightScale, const Float3* lightColour)
    : GEffect(scale),
      m_colour{rgba[0], rgba[1], rgba[2], rgba[3]},
      m_lightColour{lightColour ? lightColour->x : 1.0f, lightColour ? lightColour->y : 1.0f,
                    lightColour ? lightColour->z : 1.0f},
      m_baseAlpha(rgba[3]),
      m_targetAlpha(rgba[3]),
      m_size(size),
      m_rampRate(1.0f / rampTime),
      m_flickerPeriod(flickerPeriod),
      m_cameraOffset(cameraOffset),
      m_glow(glow),
      m_currentSize(size * scale),
      m_lightScale(lightScale),
      m_spotAngle(spotAngle),
      m_glowPassSelector(glowPassSelector) {
  const char* name = texture ? texture : "";
  // Such a flare is not drawn, but its light still works.
  m_transparent = std::strstr(name, "transparent.png") != nullptr;
  if (g_supervisor) {
    // The suffix keeps the additive and the blended use of one texture in separate materials;
    // flares alike in both share one.
    const std::string materialName = name + std::to_string(additive ? 1 : 0);
    m_material = g_supervisor->GetMaterial(materialName.c_str());
    m_ownsMaterial = true;
    for (int c = 0; c < 4; ++c) m_material->diffuse[c] = m_colour[c];
    m_material->flags = additive ? kAdditiveFlags : kBlendedFlags;
    SuperTexture* previous = m_material->textures[kTextureBase];
    // Fetched before the old one is released, so that the same texture is not let go in between.
    m_material->textures[kTextureBase] = g_supervisor->GetTexture(name, kFlareTextureFlags);
    if (previous) g_supervisor->ReleaseTexture(previous);
  }
  if (m_lightScale > 0) {
    if (m_spotAngle != 0) {
      m_light = new GKLight(2);
      m_light->m_coneangle = m_spotAngle;
      const bool open = m_spotAngle > 0;
      const float c = std::cos(m_spotAngle);
      m_light->m_spot[0] = open ? 1.0f / std::sin(m_spotAngle) : 0.0f;
      m_light->m_spot[1] = open ? c * c : 1.0f;
    } else {
      m_light = new GKLight(1);
    }
    m_light->SetRadius(LightRange());
  }
}

FlareObj::FlareObj(const FlareObj& other)
    : GEffect(other),
      m_material(other.m_material),
      m_colour{other.m_colour[0], other.m_colour[1], other.m_colour[2], other.m_colour[3]},
      m_lightColour{other.m_lightColour[0], other.m_lightColour[1], other.m_lightColour[2]},
      m_baseAlpha(other.m_baseAlpha),
      m_targetAlpha(other.m_targetAlpha),
      m_size(other.m_size),
      m_rampRate(other.m_rampRate),
      m_flickerPeriod(other.m_flickerPeriod),
      m_cameraOffset(other.m_cameraOffset),
      m_glow(other.m_glow),
      m_currentSize(other.m_currentSize),
      m_lightScale(other.m_lightScale),
      m_spotAngle(other.m_spotAngle),
      m_glowPassSelector(other.m_glowPassSelector),
      m_transparent(other.m_transparent) {
  // The copy holds a reference of its own on the shared material: the
  // original may go first.
  if (m_material && m_material->name) {
    ++m_material->references;
    m_ownsMaterial = true;
  }
  if (other.m_light) {
    m_light = static_cast<GKLight*>(other.m_light->Clone());
    if (m_light) m_light->SetRadius(LightRange());
  }
}

FlareObj::~FlareObj() {
  delete m_light;
  if (m_ownsMaterial && m_material && g_supervisor) g_supervisor->ReleaseMaterial(m_material);
}

GKObject* FlareObj::Clone() { return new FlareObj(*this); }

float FlareObj::LightRange() const {
  // Size 2 and light scale 0.5 give 6; the range follows the ramped size.
  return m_spotAngle == kDirectionalAngle ? 10.0f : m_currentSize * 6.0f * m_lightScale;
}

float FlareObj::LightLevel() const {
  // A spot keeps this floor even when faded to 0 in mode 0; in mode -1 Update blacks the light out
  // instead.
  const float level = m_colour[3];
  return (level < kSpotFloor && m_spotAngle != 0) ? kSpotFloor : level;
}

void FlareObj::PlaceLight(const float rgb[3]) {
  const float l = LightLevel();
  for (int c = 0; c < 3; ++c) m_light->m_lightcolor[c] = l * rgb[c];
  if (m_parent) {
    GetWorldTransform(&m_light->m_pos, &m_light->m_orient);
  } else {
    m_light->m_pos = m_pos;
    m_light->m_orient = m_orient;
  }
  const float range = LightRange();
  m_light->m_range = range;
  // The coefficients of (1 + d / range)^2, which is 4 at d = range.
  m_light->m_falloff[0] = 1;
  m_light->m_falloff[1] = 2 / range;
  m_light->m_falloff[2] = 1 / (range * range);
}

void FlareObj::Update(float dt) {
  if (m_mode == -1) {
    if (m_light) m_light->m_lightcolor[0] = m_light->m_lightcolor[1] = m_light->m_lightcolor[2] = 0;
    return;
  }
  GK3DObject::Update(dt);
  m_colour[3] = Approach(m_colour[3], m_targetAlpha, dt * m_rampRate);
  // Size 4 at scale 1 runs from 2 at no throttle to 4 at full. The step would cover the full size
  // in one ramp time, so this half takes half of it.
  m_currentSize = Approach(m_currentSize, m_size * 0.5f * m_effectScale * (m_intensity + 1),
                           dt * m_rampRate * m_size * m_effectScale);
  if (m_light) {
    const float rgb[3] = {m_colour[0] * m_lightColour[0], m_colour[1] * m_lightColour[1],
                          m_colour[2] * m_lightColour[2]};
    PlaceLight(rgb);
  }
  // The size goes on following the throttle; only the brightness fades out.
  if (m_mode == 0) {
    m_targetAlpha = 0;
    return;
  }
  if (m_flickerPeriod == 0) {
    m_targetAlpha = m_baseAlpha * m_intensity;
    return;
  }
  // A flicker has to finish its ramp before another can start.
  if (m_colour[3] != m_targetAlpha) return;
  const double u = FXRandom();
  // With a period of 0.5 and dt 0.05, a draw below 0.1 starts one: the brightness jumps to a
  // random share and ramps back to the target. While flickering, a changed throttle reaches the
  // target only at such a moment.
  if (dt > u * m_flickerPeriod) {
    m_targetAlpha = m_baseAlpha * m_intensity;
    m_colour[3] = static_cast<float>(m_baseAlpha * FXRandom() * m_intensity);
  }
}

void FlareObj::Render(GKGL* gl, int pass) {
  if (m_transparent || pass == 0 || !m_visible || !gl || !g_supervisor || !m_material) return;
  const bool glowOn = g_fx_settings.rglow != 0;
  // Selector 1 is for glow switched off, 2 for glow switched on; other values draw in both cases.
  if ((m_glowPassSelector == 1 && glowOn) || (m_glowPassSelector == 2 && !glowOn)) return;
  // Also keeps a NaN brightness from being drawn.
  if (!(m_colour[3] > 0) || m_mode == -1) return;
  Float3 p = m_pos;
  Quat q = m_orient;
  if (m_parent) GetWorldTransform(&p, &q);
  if (GetCameraDistance(m_currentSize, p) == 0) return;
  float sprite[4] = {m_colour[0], m_colour[1], m_colour[2], m_colour[3]};
  if (gl->GetOption(kOptionPassKind) == kPassGlow && m_glow < 1) sprite[3] = m_glow;
  const Float3 camera = g_supervisor->m_camerapos;
  if (m_spotAngle != 0) {
    Float3 v = camera - p;
    NormalizeVector3(v);
    Matrix3 m;
    QuatToMatrix3(m, q);
    // Cosine between the flare's axis and the direction to the camera, times the brightness: 0.5
    // and 0.5 give 0.25 and so an alpha of 0.5. From behind nothing shows.
    const float r = (m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z) * m_colour[3];
    if (!(r > 0)) return;
    sprite[3] = std::sqrt(r);
  }
  if (!(sprite[3] > 0)) return;
  // Moved toward the camera only after the angle test, which needs the true position.
  if (m_cameraOffset != 0) {
    Float3 away = p - camera;
    NormalizeVector3(away);
    p = p - away * m_cameraOffset;
  }
  if (AllFlares* flares = g_supervisor->Flares()) flares->AddFlare(gl, m_material, p, m_currentSize, sprite, 0);
}

void FlareObj::Post(int list) {
  // The light is brought up to date before it is posted, so it does not depend on an Update having
  // run.
  if (m_light) {
    const float* rgb = m_material ? m_material->diffuse : m_colour;
    const float colour[3] = {rgb[0], rgb[1], rgb[2]};
    PlaceLight(colour);
    m_light->SetRadius(LightRange());
    m_light->Post(list);
  }
  GKObject::Post(list);
}

void FlareObj::Unpost(int list) {
  if (m_light) m_light->Unpost(list);
  GKObject::Unpost(list);
}
