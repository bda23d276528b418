/*
 * Runs emitters that keep one long-lived effect object at a moving effect's place. Each
 * constructor reads its definition into members; SetScale builds the object from them and hands it
 * to Adopt, which deletes the one before. Update then copies position and orientation to the
 * object, posts it when needed and ends with Follow, where the flare plays its envelope. SetScale
 * has to come first: mode, intensity and velocity reach the object only once it exists.
 */
#include "gk/fx/fxcontinuousemitters.h"

#include <cstdlib>

#include "gk/fx/exhaustobj.h"
#include "gk/fx/exhausttexline.h"
#include "gk/fx/flareobj.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/fxsettings.h"
#include "gk/fx/fxvalues.h"
#include "gk/gkenvelope.h"
#include "gk/vfs.h"
#include "include/supermaterial.h"

namespace {

// Up to three numbers; a key that is present starts from black, so the
// numbers it lacks are 0.
void ReadColour3(const FXDefinition& definition, const char* key, float out[3]) {
  const char* value = definition.Get(key);
  if (!value) return;
  out[0] = out[1] = out[2] = 0;
  FXReadFloats(value, out, 3);
}

// The trail's flag keys: each sets its bit when present, whatever its value.
struct TrailFlagKey {
  const char* key;
  int32_t bit;
};
constexpr TrailFlagKey kTrailFlagKeys[] = {
    {"MAT_ADDITIVE", kExhaustAdditive}, {"MAT_ALPHA", kExhaustAlpha},       {"TRAIL_GROW", kTrailGrow},
    {"TRAIL_SHRINK", kTrailShrink},     {"TRAIL_FADEOUT", kTrailFadeOut},   {"TRAIL_FADEIN", kTrailFadeIn},
    {"TRAIL_GROWFAST", kTrailGrowFast}, {"TRAIL_GROWSLOW", kTrailGrowSlow}, {"MAT_PREMUL", kExhaustPremultiplied},
};

}  // namespace

// ---- The shared part.

FXContinuousEmitter::FXContinuousEmitter(const FXDefinition& definition)
    : FXEmitter(definition), m_renderList(FXIntOr(definition, "RenderList", 0)) {
  if (const char* texture = definition.Get("Texture")) m_texture = texture;
}

// The object and the posted flag are not copied and start as null and false. Each emitter deletes
// its own object, so a shared pointer would be deleted twice.
FXContinuousEmitter::FXContinuousEmitter(const FXContinuousEmitter& other)
    : FXEmitter(other), m_texture(other.m_texture), m_renderList(other.m_renderList) {}

FXContinuousEmitter::~FXContinuousEmitter() { Adopt(nullptr); }

void FXContinuousEmitter::Adopt(GEffect* object) {
  // The object leaves its list before it is deleted, so the list is not left with a dangling
  // pointer. Unpost must get the number used for Post, so m_renderList must not change while
  // m_posted is true.
  if (m_object) {
    if (m_posted) m_object->Unpost(m_renderList);
    delete m_object;
  }
  m_posted = false;
  m_object = object;
}

void FXContinuousEmitter::SetMode(int mode) {
  m_mode = mode;
  if (m_object) m_object->m_mode = mode;
}

void FXContinuousEmitter::SetIntensity(float intensity) {
  m_intensity = intensity;
  if (m_object) m_object->SetIntensity(intensity);
}

void FXContinuousEmitter::SetVelocity(const Float3& velocity) {
  if (m_object) m_object->m_ownerVelocity = velocity;
}

int FXContinuousEmitter::Update(float dt) {
  if (!m_object) return 1;
  // At quality 0 the object leaves its list once and Update returns before Follow, so a flare's
  // envelope stands still until the quality rises again.
  if (EffectsQuality() == 0) {
    if (m_posted) {
      m_object->Unpost(m_renderList);
      m_posted = false;
    }
    return 1;
  }
  // Placed before Post, so a new object is already at the emitter's position when it joins the
  // list.
  m_object->m_pos = m_position;
  m_object->m_orient = m_orientation;
  if (!m_posted) {
    m_object->Post(m_renderList);
    m_posted = true;
  }
  Follow(dt);
  return 1;
}

// ---- Flares.

FXContinuousFlareEmitter::FXContinuousFlareEmitter(const FXDefinition& definition)
    : FXContinuousEmitter(definition),
      m_size(FXFloatOr(definition, "Size", 9.0f)),
      m_flickerRate(FXFloatOr(definition, "FlickerRate", 0)),
      m_additive(FXIntOr(definition, "IsAdditive", 1) != 0),
      m_cameraOffset(FXFloatOr(definition, "CameraOffset", 0)),
      m_rampTime(FXFloatOr(definition, "Ramptime", 0.5f)),
      m_glow(FXFloatOr(definition, "Glow", 1.0f)),
      m_noGlowPass(FXIntOr(definition, "NoGlowPass", 0)) {
  ReadColour3(definition, "RGB", m_rgba);
  m_rgba[3] = FXFloatOr(definition, "Alpha", 1.0f);
  // The number is compared, so "1" and "1.0" both mean directional.
  m_angle = FXFloatOr(definition, "Directional", 0);
  // 1 selects the fixed angle of 1.57, any other number is the angle itself, and SpotlightAngle
  // overrides both: Directional 1 with SpotlightAngle 0.5 ends as 0.5.
  if (m_angle == 1.0f) m_angle = FlareObj::kDirectionalAngle;
  if (const char* spot = definition.Get("SpotlightAngle")) m_angle = FXReadFloat(spot);
  // LightScale wins over Lightsource when both are present. With neither the scale is 1, so a
  // flare makes a light unless the data sets 0 or less.
  m_lightScale = FXFloatOr(definition, "Lightsource", 1.0f);
  if (const char* scale = definition.Get("LightScale")) m_lightScale = FXReadFloat(scale);
  float light[3] = {1, 1, 1};
  ReadColour3(definition, "LightColor", light);
  m_lightColour = {light[0], light[1], light[2]};
  if (const char* path = definition.Get("AlphaEnvelope")) {
    // A file that cannot be opened leaves the envelope without keys.
    if (GKEnvelope::Create(m_envelope)) {
      if (VfsFile* file = VfsOpen(path, "rb", nullptr)) {
        m_envelope->Read(file);
        VfsClose(file);
      }
    }
  }
}

// m_age is left out, so a copy starts its envelope at 0 whatever delay or age the source had.
FXContinuousFlareEmitter::FXContinuousFlareEmitter(const FXContinuousFlareEmitter& other)
    : FXContinuousEmitter(other),
      m_size(other.m_size),
      m_flickerRate(other.m_flickerRate),
      m_rgba{other.m_rgba[0], other.m_rgba[1], other.m_rgba[2], other.m_rgba[3]},
      m_additive(other.m_additive),
      m_envelope(other.m_envelope),
      m_angle(other.m_angle),
      m_lightScale(other.m_lightScale),
      m_lightColour(other.m_lightColour),
      m_cameraOffset(other.m_cameraOffset),
      m_rampTime(other.m_rampTime),
      m_glow(other.m_glow),
      m_noGlowPass(other.m_noGlowPass) {
  // The copied pointer needs a reference of its own, because each destructor releases one.
  if (m_envelope) m_envelope->AddRef();
}

FXContinuousFlareEmitter::~FXContinuousFlareEmitter() {
  if (m_envelope) GKEnvelope::Release(m_envelope);
}

FlareObj* FXContinuousFlareEmitter::Flare() const { return static_cast<FlareObj*>(m_object); }

void FXContinuousFlareEmitter::SetScale(float scale) {
  m_scale = scale;
  Adopt(new FlareObj(Texture(), m_size, m_flickerRate, m_rgba, m_angle, m_cameraOffset, m_rampTime, m_glow, scale,
                     m_additive, m_noGlowPass, m_lightScale, &m_lightColour));
}

void FXContinuousFlareEmitter::Follow(float dt) {
  if (m_envelope) {
    FlareObj* flare = Flare();
    // Read before the age advances: after SetDelay(2) and steps of 0.5 the envelope is evaluated
    // at -2, -1.5, -1 and -0.5, and the fifth call reaches 0.
    const float alpha = m_envelope->Evaluate(m_age);
    flare->m_baseAlpha = flare->m_colour[3] = alpha;
    const float* row = m_envelope->Current();
    // The colour comes from entries 1 to 3 of the row, so it takes at least four channels; an
    // envelope with fewer drives only the brightness.
    if (m_envelope->Channels() > 3 && row) {
      for (int c = 0; c < 3; ++c) {
        flare->m_colour[c] = row[1 + c];
        if (flare->m_material) flare->m_material->diffuse[c] = row[1 + c];
      }
    }
  }
  m_age += dt;
}

// ---- Exhaust point trails.

FXContinuousTrailEmitter::FXContinuousTrailEmitter(const FXDefinition& definition)
    : FXContinuousEmitter(definition),
      m_startDelay(FXFloatOr(definition, "StartDelay", 0)),
      m_lifespan(FXFloatOr(definition, "Lifespan", 0.3f)),
      m_numPerSec(FXFloatOr(definition, "NumPerSec", 150.0f)),
      m_deviation(FXFloatOr(definition, "Deviation", 2.0f)),
      m_sizeFactor(FXFloatOr(definition, "SizeFactor", 1.2f)),
      m_exhaustSpeed(FXFloatOr(definition, "ExhaustSpeed", 50.0f)) {
  if (const char* rgb = definition.Get("RGB")) {
    Float4 colour{1, 1, 1, 1};
    ParseVec4(colour, rgb);
    m_rgba[0] = colour.x, m_rgba[1] = colour.y, m_rgba[2] = colour.z;
  }
  // The fourth component parsed from RGB is dropped; the alpha comes from this key alone.
  m_rgba[3] = FXFloatOr(definition, "Alpha", 1.0f);
  const char* degradation = definition.Get("DegradationOverride");
  // Any text of at least one character turns this on, even 0, while the flag keys below need only
  // be present.
  m_degradationOverride = degradation && *degradation;
  for (const TrailFlagKey& flag : kTrailFlagKeys)
    if (definition.Has(flag.key)) m_flags |= flag.bit;
}

void FXContinuousTrailEmitter::SetScale(float scale) {
  m_scale = scale;
  Adopt(new ExhaustObj(m_startDelay, m_lifespan, m_numPerSec, m_deviation, m_sizeFactor, m_rgba, m_flags, Texture(),
                       m_exhaustSpeed, m_degradationOverride, scale));
}

// ---- Exhaust strips.

FXContinuousTexLineEmitter::FXContinuousTexLineEmitter(const FXDefinition& definition)
    : FXContinuousEmitter(definition),
      m_length(FXFloatOr(definition, "Length", 1.0f)),
      m_width(FXFloatOr(definition, "Width", 0.5f)) {
  ReadColour3(definition, "RGB", m_rgba);
  m_rgba[3] = FXFloatOr(definition, "Alpha", 1.0f);
}

void FXContinuousTexLineEmitter::SetScale(float scale) {
  m_scale = scale;
  // The new strip is built before Adopt deletes the one it replaces, so for a moment both exist.
  Adopt(new ExhaustTexLine(Texture(), m_length, m_width, m_rgba, scale));
}
