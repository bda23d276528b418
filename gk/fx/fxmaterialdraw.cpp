// What an effect material does per frame and per draw: colour and frame by
// age, the named values of what is drawn, and the state of each pass.
#include <cmath>
#include <cstring>

#include "gk/colorconv.h"
#include "gk/fx/fxmaterial.h"
#include "gk/fx/fxshared.h"
#include "gk/gkenvelope.h"
#include "gk/gkvector.h"
#include "gk/scene/gkmeshobject.h"
#include "include/gkeffect.h"
#include "include/gkgl.h"
#include "include/supermaterial.h"

namespace {

// GKGL option 4: the driver runs shader programs.
constexpr int32_t kOptionShaders = 4;
constexpr int32_t kTextureMatrixStack = 0;
constexpr int32_t kModelMatrixStack = -1;
constexpr float kFullTurn = 6.2831855f;
// The two bits ParsePass sets for "UseTFACTOR" true and -1. They must stay equal to the flag
// values in fxmaterial.cpp.
constexpr uint32_t kTextureFactorFlags = 0x200 | 0x1000;

// ReadPrograms stores a pair without asking for its driver effect, so the drawing code has to test
// for it.
bool HasDriverEffect(const GKEffect* program) { return program && program->m_driverEffect; }

}  // namespace

uint32_t FXMaterial::InstanceLimit(int32_t kind) const {
  const int32_t limit = kind == kFXPassGlow ? m_glowInstanceLimit : m_instanceLimit;
  // Values below 1 are raised before the cast, as -1 would otherwise turn into 4294967295
  // instances.
  return limit < 1 ? 1u : static_cast<uint32_t>(limit);
}

void FXMaterial::SetAge(float age) {
  if (!m_passes.empty()) {
    for (const std::unique_ptr<FXMaterial>& pass : m_passes) pass->SetAge(age);
    return;
  }
  // Many objects drawn at one age with one material cost one evaluation.
  if (age == m_age) return;
  float colour[4];
  // Without a render material the colour goes to a local, and the call still records the age.
  EvalEnvelope(m_material ? m_material->diffuse : colour, age);
  if (!m_frames.empty() && m_material) {
    // With 10 frames per second and an age of 0.75 this gives 7; with four frames the remainder
    // below picks frame 3. The remainder is taken in floating point, so a huge age is brought into
    // range before the cast.
    const double frame = std::trunc(static_cast<double>(age * m_frameRate));
    // Ages before the start (and ages that are no number) show the first frame.
    size_t index = 0;
    if (frame >= 0 && std::isfinite(frame))
      index = static_cast<size_t>(std::fmod(frame, static_cast<double>(m_frames.size())));
    ShowFrame(m_frames[index]);
  }
}

void FXMaterial::EvalEnvelope(float out[4], float age) {
  float colour[4];
  // Tested first, so an end time of 0 gives m_final from age 0 on. An age that is not a number
  // fails this test and gets the initial colour.
  if (age >= m_finalTime) {
    Copy4(colour, m_final);
  } else if (age <= 0 || std::isnan(age)) {
    Copy4(colour, m_initial);
  } else if (age == m_peakTime) {
    Copy4(colour, m_peak);
  } else {
    const float* from = m_peak;
    const float* to = m_final;
    float e = 0.0f;
    if (age < m_peakTime) {
      from = m_initial;
      to = m_peak;
      e = m_peakTime != 0.0f ? age / m_peakTime : 1.0f;
    } else {
      // The age is past the peak and before the end here, so the divisor is above 0. With the peak
      // at 0.5 and the end at 1, age 0.75 gives 0.5; fade type 1 turns that into 0.25 and type 2
      // into about 0.71.
      e = (age - m_peakTime) / (m_finalTime - m_peakTime);
    }
    switch (FadeType()) {
      case 1:
        e *= e;
        break;
      case 2:
        e = std::sqrt(e);
        break;
      default:
        break;
    }
    for (int c = 0; c < 4; ++c) colour[c] = from[c] + e * (to[c] - from[c]);
  }
  if (m_envelope) {
    // The envelope is this material's own: it is evaluated whenever the
    // material is (its recorded time starts at 0 before any evaluation).
    m_envelope->Evaluate(age);
    if (const float* channels = m_envelope->Current()) {
      const int count = m_envelope->Channels();
      // Channel 0 is alpha and channels 1 to 3 are red, green and blue. An envelope with one
      // channel changes alpha only and keeps the colour found above.
      if (count > 0) colour[3] = channels[0];
      for (int c = 1; c <= 3 && c < count; ++c) colour[c - 1] = channels[c];
    }
  }
  // Blending is done on the values as the definition gives them and converted last, so m_initial,
  // m_peak and m_final must not be converted beforehand.
  CopyColorToLinear(colour, out);
  m_age = age;
}

void FXMaterial::ApplyParameters(GKMeshObject* source, int32_t programSet, GKGL* gl) {
  if (!source) return;
  const int set = programSet == 1 ? 1 : 0;
  for (const FXParameterBinding& binding : m_bindings[set]) {
    if (binding.name.empty()) continue;
    // A name the source does not have leaves the value as it was.
    if (const float* value = source->FindParameter(binding.name.c_str()))
      SetParameter(binding.id, binding.effect, binding.handle, value, gl);
  }
  for (const FXProgramConstant& constant : m_constants[set])
    SetParameter(constant.id, constant.effect, constant.handle, constant.value, gl);
  // With techniques the keys were read by the passes, so the bindings and constants are stored
  // there.
  for (const std::unique_ptr<FXMaterial>& pass : m_passes) pass->ApplyParameters(source, programSet, gl);
}

void FXMaterial::SetParameter(uint32_t id, GKGLEffect* effect, const GKGLEffectHandle& handle, const float value[4],
                              GKGL* gl) {
  if (!m_material || !value) return;
  // A start colour set once the age is past the end is what shows now.
  const bool ended = m_age >= m_finalTime;
  // Only the scroll bit is cleared for a zero vector. kFXTransform stays set, so EndPass still
  // resets the texture matrix if BeginPass touched it.
  auto scrollRule = [this] {
    if (m_scroll[0] * m_scroll[0] + m_scroll[1] * m_scroll[1] + m_scroll[2] * m_scroll[2] > 0)
      m_transformFlags |= kFXTransform | kFXTransformScroll;
    else
      m_transformFlags &= ~kFXTransformScroll;
  };
  auto scaleRule = [this] {
    if (m_scale[0] * m_scale[0] + m_scale[1] * m_scale[1] + m_scale[2] * m_scale[2] > 0)
      m_transformFlags |= kFXTransform | kFXTransformScale;
    else
      m_transformFlags &= ~kFXTransformScale;
  };
  switch (id) {
    case kFXParamRGBInitial:
      // Alpha is copied along with the colour. With an end time of 1 and an age of 2 the value
      // goes to m_final. Colours set here reach the diffuse colour at the next evaluation, while
      // the factor and illumination below change the render material at once.
      Copy4(ended ? m_final : m_initial, value);
      break;
    case kFXParamRGBPeak:
      Copy4(m_peak, value);
      break;
    case kFXParamRGBFinal:
      Copy4(m_final, value);
      break;
    case kFXParamFactor:
      Copy4(m_material->extra, value);
      break;
    case kFXParamIllum:
      m_material->selfIllumination = value[0];
      break;
    case kFXParamScroll:
      std::memcpy(m_scroll, value, sizeof m_scroll);
      scrollRule();
      break;
    case kFXParamRotate:
      m_rotate = value[0];
      if (m_rotate != 0)
        m_transformFlags |= kFXTransform | kFXTransformRotate;
      else
        m_transformFlags &= ~kFXTransformRotate;
      break;
    case kFXParamScale:
      std::memcpy(m_scale, value, sizeof m_scale);
      scaleRule();
      break;
    case kFXParamAlphaInitial:
      (ended ? m_final : m_initial)[3] = value[0];
      break;
    case kFXParamAlphaPeak:
      m_peak[3] = value[0];
      break;
    case kFXParamAlphaFinal:
      m_final[3] = value[0];
      break;
    case kFXParamScrollX:
    case kFXParamScrollY:
    case kFXParamScrollZ:
      // Relies on the x, y and z ids being consecutive: 13 minus 12 gives index 1, the y
      // component.
      m_scroll[id - kFXParamScrollX] = value[0];
      scrollRule();
      break;
    case kFXParamScaleX:
    case kFXParamScaleY:
    case kFXParamScaleZ:
      m_scale[id - kFXParamScaleX] = value[0];
      scaleRule();
      break;
    case kFXParamPixelConstant:
    case kFXParamVertexConstant:
      if (effect && effect->IsValidHandle(&handle, gl)) effect->SetFloat4(&handle, value, gl, 0);
      break;
    default:
      break;
  }
}

bool FXMaterial::BeginPass(GKGL* gl, int32_t index, int32_t kind, int32_t parametersOnly) {
  // Stored before any check because EndPass finds the begun material through it. After the final
  // call, which answers false, the index is out of range and CurrentPassMaterial stops at this
  // material.
  m_currentPass = index;
  if (!gl) return false;
  if (!m_passes.empty()) {
    if (index < 0 || index >= PassCount()) return false;
    FXMaterial* pass = m_passes[static_cast<size_t>(index)].get();
    // A pass that tints by the texture factor takes this material's.
    if (pass->m_material && m_material && (pass->m_material->flags & kTextureFactorFlags))
      Copy4(pass->m_material->extra, m_material->extra);
    // A pass is a material without passes of its own, so it begins at index 0. Its answer is not
    // used: a pass that sets nothing up still counts, and the caller's loop goes on to the next.
    pass->BeginPass(gl, 0, kind, parametersOnly);
    return true;
  }
  SuperMaterial* material = m_material;
  if (index != 0 || !material) return false;

  if (m_transformFlags & kFXTransform) {
    gl->SelectMatrixStack(kTextureMatrixStack);
    if (m_transformFlags & kFXTransformScroll) {
      // Only the fraction matters for a repeating texture: age 3.5 at speed 0.5 gives 1.75 and so
      // an offset of 0.75. This keeps the offset small however old the object gets.
      const Float3 offset{std::fmod(m_age * m_scroll[0], 1.0f), std::fmod(m_age * m_scroll[1], 1.0f),
                          std::fmod(m_age * m_scroll[2], 1.0f)};
      gl->Translate(&offset);
    }
    if (m_transformFlags & kFXTransformRotate) {
      const Float3 axis{0, 0, 1};
      gl->Rotate(std::fmod(m_rotate * m_age, kFullTurn), &axis);
    }
    if (m_transformFlags & kFXTransformScale) {
      // Unlike scroll and rotation, the scale is not multiplied by the age.
      const Float3 scale{m_scale[0], m_scale[1], m_scale[2]};
      gl->Scale(&scale);
    }
  }

  // The glow pass draws with the ".0lights" programs; pass kind 3 with none.
  GKEffect* pair = nullptr;
  GKEffect* pixel = nullptr;
  GKEffect* vertex = nullptr;
  if (kind != kFXPassNoPrograms && gl->GetOption(kOptionShaders) != 0) {
    const bool glow = kind == kFXPassGlow;
    // The normal pair decides the route even for the glow pass. If it is usable but the glow pair
    // is not, the separate variants are not tried and the fixed path draws.
    if (HasDriverEffect(material->pairProgram)) {
      GKEffect* chosen = glow ? m_altPair : material->pairProgram;
      pair = HasDriverEffect(chosen) ? chosen : nullptr;
    } else {
      GKEffect* p = glow ? m_altPixel : material->fragmentProgram;
      GKEffect* v = glow ? m_altVertex : material->vertexProgram;
      pixel = HasDriverEffect(p) ? p : nullptr;
      vertex = HasDriverEffect(v) ? v : nullptr;
    }
  }

  if (kind == kFXPassGlow && m_glow < 1) {
    // Saved for EndPass, because the render material may be shared. A glow of 0.25 turns a diffuse
    // channel of 0.8 into 0.2 and leaves alpha alone; the illumination is replaced, not scaled.
    m_savedIllumination = material->selfIllumination;
    Copy4(m_savedColour, material->diffuse);
    material->selfIllumination = m_glow;
    for (int c = 0; c < 3; ++c) material->diffuse[c] *= m_glow;
  }

  const bool full = parametersOnly == 0;
  const int32_t flags = static_cast<int32_t>(material->flags);
  if (pair) {
    pair->BindParameters(gl, material, parametersOnly);
    if (full) {
      gl->SetBlendFlags(flags);
      gl->BindExtraEffect(pair->m_driverEffect);
      gl->SetMaterial(nullptr);
    }
    return true;
  }
  // Takes off a pair bound by an earlier draw. From here the pixel and vertex sides are chosen
  // separately, so a program on one side can meet the fixed path on the other.
  if (full) gl->BindExtraEffect(nullptr);
  if (pixel) {
    pixel->BindParameters(gl, material, parametersOnly);
    if (full) {
      gl->BindPixelEffect(pixel->m_driverEffect);
      gl->SetBlendFlags(flags);
      gl->SetMaterial(nullptr);
    }
  } else if (full) {
    // The fixed path draws with the render material itself.
    gl->BindPixelEffect(nullptr);
    material->LoadTextures();
    gl->SetMaterial(material);
  }
  if (vertex) {
    vertex->BindParameters(gl, material, parametersOnly);
    if (full) gl->BindVertexEffect(vertex->m_driverEffect);
  } else if (full) {
    gl->BindVertexEffect(nullptr);
  }
  return true;
}

// Follows the index each level stored in BeginPass and ends at the first material for which that
// index names no pass.
FXMaterial* FXMaterial::CurrentPassMaterial() {
  FXMaterial* material = this;
  while (FXMaterial* pass = material->Pass(material->m_currentPass)) material = pass;
  return material;
}

// The kind must be the one given to BeginPass, or the dimmed glow colours are not put back, or
// stale saved ones are.
void FXMaterial::EndPass(GKGL* gl, int32_t kind) {
  FXMaterial* begun = CurrentPassMaterial();
  if (gl && (begun->m_transformFlags & kFXTransform)) {
    gl->SelectMatrixStack(kTextureMatrixStack);
    // Loads the identity instead of undoing each step, then selects the model stack again, since
    // BeginPass leaves the texture stack selected.
    gl->LoadIdentity();
    gl->SelectMatrixStack(kModelMatrixStack);
  }
  SuperMaterial* material = begun->m_material;
  if (kind == kFXPassGlow && begun->m_glow < 1 && material) {
    material->selfIllumination = begun->m_savedIllumination;
    Copy4(material->diffuse, begun->m_savedColour);
  }
}
