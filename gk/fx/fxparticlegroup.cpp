/*
 * Holds what the kinds of particle group share: the size curve, the common keys, the limit on new
 * particles and the material's colour. IsOpen only asks, while Offer counts; both compare the
 * clock with the time of the last offer, so the allowance starts afresh when the clock changes.
 * Both also rely on m_count, which the derived groups keep. A missing material or clock is
 * allowed: the colour is then white and the time 0.
 */
#include "gk/fx/fxparticlegroup.h"

#include <cmath>
#include <cstring>

#include "gk/fx/fxdefinition.h"
#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/fxmaterial.h"
#include "gk/fx/fxvalues.h"
#include "gk/gameclock.h"
#include "gk/gkassert.h"
#include "gk/gkenvelope.h"
#include "gk/gkmalloc.h"
#include "gk/vfs.h"

namespace {

float Shaped(float t, int32_t scaleType) {
  if (scaleType == 1) return t * t;
  if (scaleType == 2) return std::sqrt(t);
  return t;
}

}  // namespace

float FXSizeCurve::Size(float age, float scale, bool sprite, float k) const {
  if (age < peakTime) {
    // With type 1, initial 1, peak 3 and peakTime 2, age 1 gives t 0.25 and a size of 1.5 before
    // scaling.
    const float t = Shaped(peakTime != 0 ? age / peakTime : 1.0f, scaleType);
    return ((1 - t) * initial + t * peak) * scale;
  }
  float t;
  if (sprite && scaleType >= 3 && scaleType <= 5) {
    const float factor = scaleType == 3 ? 1.0f : scaleType == 4 ? 2.0f : 0.2f;
    // For a negative k, t climbs towards 1 and the size settles at final: type 3 with k -1 has t
    // about 0.63 at age 1. Type 4 runs at twice that rate, type 5 at a fifth.
    t = 1 - std::exp(factor * k * age);
  } else {
    // A span of no length is over at once.
    const float span = finalTime - peakTime;
    t = Shaped(span != 0 ? (age - peakTime) / span : 1.0f, scaleType);
  }
  const float size = ((1 - t) * peak + t * final) * scale;
  // The negated test also turns NaN into 0, which size <= 0 would let through.
  if (sprite && !(size > 0)) return 0;
  return size;
}

void FXSizeCurve::Read(const FXDefinition& definition) {
  const char* value = definition.Get("SizeInitial");
  // Each size falls back to the one before it, so SizeInitial 2 alone keeps the size at 2 for
  // life.
  initial = value ? FXReadFloat(value) : 1.0f;
  value = definition.Get("SizePeak");
  peak = value ? FXReadFloat(value) : initial;
  value = definition.Get("SizeFinal");
  final = value ? FXReadFloat(value) : peak;
  peakTime = FXReadFloat(definition.Get("PeakTime"));
  value = definition.Get("ScaleType");
  scaleType = value ? FXReadInt(value) : 2;
}

FXParticleGroup::FXParticleGroup(const FXDefinition& definition) {
  if (const char* name = definition.Get("Material")) {
    // A material that names no definition leaves the group without one: it
    // still ages and lights, and draws nothing.
    const FXDefinition* material = g_fxinfo ? g_fxinfo->FindDefinition(name) : nullptr;
    if (material && g_fxfactory) m_material = g_fxfactory->GetMaterial(material);
    if (m_material) {
      const char* texture = material->Get("Texture");
      m_transparent = texture && std::strstr(texture, "transparent.png");
    }
    const float ageScale = FXReadFloat(definition.Get("MatAgeScale"));
    // MatAgeScale 4 makes this 0.25, so a particle aged 4 shows the material at age 1. A value of
    // 0 or less keeps the default of 1.
    if (ageScale > 0) m_ageScale = 1 / ageScale;
  }
  if (const char* value = definition.Get("Scale")) m_scale = FXReadFloat(value);
  if (const char* value = definition.Get("LightColor")) {
    m_lightColor[0] = m_lightColor[1] = m_lightColor[2] = 0;
    ParseFloatList(m_lightColor, 3, value);
  }
  if (const char* value = definition.Get("LightScale")) m_lightScale = FXReadFloat(value);
}

int32_t FXParticleGroup::Now() { return g_game_clock ? g_game_clock->time : 0; }

bool FXParticleGroup::IsOpen() const {
  if (m_count >= kFXMaxParticlesPerGroup) return false;
  return m_offerStamp != Now() || m_offers < kFXMaxParticlesPerGroup;
}

bool FXParticleGroup::Offer() {
  const int32_t now = Now();
  if (m_offerStamp != now) {
    m_offerStamp = now;
    m_offers = 0;
  }
  if (m_count >= kFXMaxParticlesPerGroup || m_offers >= kFXMaxParticlesPerGroup) return false;
  ++m_offers;
  return true;
}

void FXParticleGroup::MaterialColour(float out[4], float age) const {
  if (m_material) {
    m_material->EvalEnvelope(out, age * m_ageScale);
  } else {
    for (int c = 0; c < 4; ++c) out[c] = 1;
  }
  for (int c = 0; c < 4; ++c)
    if (std::isnan(out[c])) out[c] = 0;
}

GKEnvelope* FXParticleGroup::ReadEnvelope(const FXDefinition& definition) {
  const char* path = definition.Get("Envelope");
  if (!path) return nullptr;
  VfsFile* file = VfsOpen(path, "rb", nullptr);
  if (!file) return nullptr;
  auto* envelope = new GKEnvelope(0, 0, 1);
  envelope->Read(file);
  VfsClose(file);
  // An envelope without keys becomes null, so callers have a single case for having none.
  if (envelope->KeyCount() == 0) {
    delete envelope;
    return nullptr;
  }
  return envelope;
}

// A failed realloc leaves the old block alone and FXGrowArray assigns only on success, so the
// array still holds its elements when this throws.
void FXArrayGrowthFailed(const char* name, unsigned line) {
  GKAssertReport("fxpgroups", line, name);
  throw kFatalOutOfMemory;
}
