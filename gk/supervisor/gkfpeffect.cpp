/*
 * Feeds a compiled fragment program. After a compile, LookupParameters records which names the
 * program has in a bit mask, works out the instance limit and sizes the light arrays; the bind
 * path then consults that mask before each set. Per draw, BindParameters runs once for each
 * instance index: every index refreshes the per-instance arrays, while index 0 also sets textures,
 * shadow constants, lights and colours. Shadow settings, cascade data and gathered lights come
 * from globals and the supervisor, so those must be current before binding.
 */
#include "gk/supervisor/gkfpeffect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gk/gamelog.h"
#include "gk/gkmatrix.h"
#include "gk/gkvector.h"
#include "gk/scene/gklight.h"
#include "gk/startupglobals.h"
#include "gk/supervisor/effectmath.h"
#include "gk/supervisor/lookuptextures.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "include/modelist.h"
#include "include/supermaterial.h"

namespace {

using effectmath::InverseTranspose;
using effectmath::Rotate;
using effectmath::TransposedRotate;
using effectmath::ValidHandle;

// Driver option: only depth is drawn (the depth pre-pass).
constexpr int32_t kOptionDepthOnly = 8;
constexpr const char* kRandomTextureName = "images/ssao_random.png";
constexpr int32_t kRandomTextureFlags = 0x90;
// The stage of the first shadow map.
constexpr int32_t kShadowMapStage = 8;
// An array of lights larger than this is no program's: nothing is allocated.
constexpr int32_t kMaxLightElements = 4096;

// Indexed by Parameter, so the order must match the enum exactly. Entries holding %d are format
// strings and must go through the format helper in LookupParameters; the others are looked up as
// they stand, including those with a literal [32].
const char* const kFPParameterNames[GKFPEffect::kParameterCount] = {
    "BaseTexture",
    "EnvTexture",
    "Dot3Texture",
    "IllumTexture",
    "DetailNormalTexture",
    "DetailColorTexture",
    "GlossTexture",
    "DetailGlossTexture",
    "ShadowMap0",
    "ShadowMap1",
    "ShadowMap2",
    "ShadowMap3",
    "ShadowCascadeSliceDistances",
    "ShadowParams",
    "ShadowBias",
    "PoissonKernelSizes",
    "Normalizer",
    "SomeColor",
    "AmbientColor",
    "SpecularColor",
    "SpecularColorXLight0Color",
    "SpecularTexture1D",
    "SpecularTexture",
    "Light0Color",
    "Light0VecO",
    "Light0VecV",
    "Light1Color",
    "Light1VecO",
    "Light1VecV",
    "FogColor",
    "envtexsize",
    "EyePositionW",
    "ModelInverseTranspose_matrix",
    "ModelInverseTranspose_matrix_array[32]",
    "SomeColor_array[32]",
    "LightsPosition[%d]",
    "LightsDirection[%d]",
    "LightsColor[%d]",
    "LightsFalloffParams[%d]",
    "ShadowScale[%d]",
    "ShadowOffset[%d]",
    "randomTexture",
    "ssaoTexture",
    "SSAOParams",
    "InvScreenSize",
};

// The material textures in binding order with their slots.
struct MaterialStage {
  int parameter;
  int slot;
};
// The order decides the stage numbers, since a texture the program lacks takes no stage: a program
// with only BaseTexture and Dot3Texture gets them on stages 0 and 1.
constexpr MaterialStage kMaterialStages[] = {
    {GKFPEffect::kBaseTexture, kTextureBase},
    {GKFPEffect::kEnvTexture, kTextureEnvironment},
    {GKFPEffect::kDot3Texture, kTextureBump},
    {GKFPEffect::kIllumTexture, kTextureIllumination},
    {GKFPEffect::kDetailNormalTexture, kTextureDetailNormal},
    {GKFPEffect::kDetailColorTexture, kTextureDetailColour},
    {GKFPEffect::kGlossTexture, kTextureGloss},
    {GKFPEffect::kDetailGlossTexture, kTextureDetailGloss},
};

GKGLTexture* DriverTexture(SuperTexture* texture) { return texture ? texture->GetHandle() : nullptr; }

}  // namespace

GKEffect* CreateGenericFPEffect() { return new GKFPEffect; }

GKFPEffect::GKFPEffect() {
  m_references = 0;
  m_instanceLimit = 1;
}

GKFPEffect::~GKFPEffect() { ReleaseRandomTexture(); }

// Clearing the pointer makes a second call harmless, which happens when Release is followed by the
// destructor. It also lets a later lookup fetch the texture again.
void GKFPEffect::ReleaseRandomTexture() {
  if (m_randomTexture && g_supervisor) g_supervisor->ReleaseTexture(m_randomTexture);
  m_randomTexture = nullptr;
}

// Clears the slot first so that a failed lookup cannot leave an older handle behind. The bit is
// updated both ways because the array searches try several names on the same slot.
void GKFPEffect::Lookup(int parameter, const char* name) {
  GKGLEffectHandle& h = m_handles[parameter];
  h = GKGLEffectHandle{};
  m_driverEffect->GetParameterByName(name, &h);
  if (ValidHandle(h))
    m_mask |= uint64_t{1} << parameter;
  else
    m_mask &= ~(uint64_t{1} << parameter);
}

// The mask test comes first, so the driver is asked only about handles that a lookup found.
bool GKFPEffect::Settable(int parameter, GKGL* gl) const {
  return Has(parameter) && m_driverEffect->IsValidHandle(&m_handles[parameter], gl);
}

// The element count drops to 0 together with the arrays, which makes BindLightArrays return early
// until a lookup allocates them again.
void GKFPEffect::FreeLightArrays() {
  m_positions.reset();
  m_directions.reset();
  m_colours.reset();
  m_falloff.reset();
  m_lightElements = 0;
}

// Forgets the previous program's results before anything else, so that with no driver effect the
// mask is empty and the limit is 1. The instance limit must be settled before the light arrays are
// looked up, because their second size is a multiple of it.
void GKFPEffect::LookupParameters(GKGL* gl) {
  m_instanceLimit = 1;
  m_mask = 0;
  m_usesLightArrays = 0;
  for (GKGLEffectHandle& h : m_handles) h = GKGLEffectHandle{};
  if (!m_driverEffect) return;
  char name[96];
  auto format = [&](int parameter, int32_t n) {
    std::snprintf(name, sizeof name, kFPParameterNames[parameter], n);
    Lookup(parameter, name);
  };

  for (int p = kBaseTexture; p <= kEyePositionW; ++p) {
    // The 2-D ramp is looked up before the 1-D one.
    const int q = p == kSpecularTexture1D ? kSpecularTexture : p == kSpecularTexture ? kSpecularTexture1D : p;
    Lookup(q, kFPParameterNames[q]);
  }
  Lookup(kModelInverseTranspose, kFPParameterNames[kModelInverseTranspose]);

  // A program with the single-instance colour or matrix keeps the limit of 1. Otherwise the even
  // sizes from 2 to 40 are tried in turn, and the first one whose SomeColor_array name is found
  // becomes the limit: if that is 20, the nine smaller sizes fail first. The matrix array is
  // looked up with the same size but does not end the search.
  if (Has(kSomeColor) || Has(kModelInverseTranspose)) {
    Lookup(kModelInverseTransposeArray, kFPParameterNames[kModelInverseTransposeArray]);
    Lookup(kSomeColorArray, kFPParameterNames[kSomeColorArray]);
  } else {
    bool found = false;
    for (int32_t n = 2; n <= kMaxInstances && !found; n += 2) {
      std::snprintf(name, sizeof name, "ModelInverseTranspose_matrix_array[%d]", n);
      Lookup(kModelInverseTransposeArray, name);
      std::snprintf(name, sizeof name, "SomeColor_array[%d]", n);
      Lookup(kSomeColorArray, name);
      if (Has(kSomeColorArray)) {
        m_instanceLimit = n;
        found = true;
      }
    }
    if (!found) {
      ModeList* modes = gl ? gl->GetModeList() : nullptr;
      // With no colour array found, the limit depends on the mode description's first letter: 40
      // for V, else 20, also when there is no mode list.
      const bool v = modes && modes->description && modes->description[0] == 'V';
      m_instanceLimit = v ? 40 : 20;
    }
  }

  Lookup(kRandomTexture, kFPParameterNames[kRandomTexture]);
  // Fetched only for programs that sample it, and only when not already held, so that another
  // lookup does not take a second reference.
  if (Has(kRandomTexture) && !m_randomTexture && g_supervisor)
    m_randomTexture = g_supervisor->GetTexture(kRandomTextureName, kRandomTextureFlags);
  Lookup(kSsaoTexture, kFPParameterNames[kSsaoTexture]);
  Lookup(kSsaoParams, kFPParameterNames[kSsaoParams]);
  Lookup(kInvScreenSize, kFPParameterNames[kInvScreenSize]);

  FreeLightArrays();
  // The count comes from the driver: kept small enough that no product
  // below overflows.
  const int32_t lights = std::clamp<int32_t>(g_max_shader_lights, 0, kMaxLightElements);
  // The array size is part of the name, so all four names are built again for each count. The
  // direction array alone decides whether the size fits.
  auto lookupLights = [&](int32_t count) {
    for (int p = kLightsPosition; p <= kLightsFalloffParams; ++p) format(p, count);
    return Has(kLightsDirection);
  };
  int32_t elements = 0;
  // Two layouts are tried: one set of lights for the draw, or one set per instance. With 8 lights
  // and a limit of 20 the names carry 8 first, then 160. The first layout forces the limit back to
  // 1, as its lights cannot differ between instances of one batch.
  if (lights > 0 && lookupLights(lights)) {
    elements = lights;
    m_usesLightArrays = 1;
    m_instanceLimit = 1;
  } else if (lights > 0 && lookupLights(lights * m_instanceLimit)) {
    elements = lights * m_instanceLimit;
  }
  // Only the per-instance size can get here, as the light count itself is clamped: 300 lights with
  // a limit of 20 make 6000 elements. Clearing the four bits keeps BindParameters from entering
  // BindLightArrays.
  if (elements > kMaxLightElements) {
    LogPrintf(g_game_log, "A fragment program's light arrays of %d elements are too large: ignored.\n", elements);
    for (int p = kLightsPosition; p <= kLightsFalloffParams; ++p) m_mask &= ~(uint64_t{1} << p);
    m_usesLightArrays = 0;
    elements = 0;
  }
  if (elements > 0) {
    const size_t n = static_cast<size_t>(elements);
    // Directions and colours are required by BindLightArrays, so they are made whenever there are
    // elements. Positions and falloff exist only if the program reads them, and their null
    // pointers later serve as the test for that.
    m_directions = std::make_unique<LightElement[]>(n);
    m_colours = std::make_unique<LightElement[]>(n);
    if (Has(kLightsPosition)) m_positions = std::make_unique<LightElement[]>(n);
    if (Has(kLightsFalloffParams)) m_falloff = std::make_unique<LightElement[]>(n);
    m_lightElements = elements;
  }

  format(kShadowScale, kCascades);
  format(kShadowOffset, kCascades);
}

// Needs the driver effect still set to hand the handles back; without it they are merely blanked.
// The empty mask afterwards keeps later binds from setting anything until the next lookup.
void GKFPEffect::Release(GKGL* /*gl*/) {
  for (GKGLEffectHandle& h : m_handles) {
    if (m_driverEffect)
      m_driverEffect->Reserved11(&h);
    else
      h = GKGLEffectHandle{};
  }
  ReleaseRandomTexture();
  FreeLightArrays();
  m_mask = 0;
}

void GKFPEffect::BindParameters(GKGL* gl, SuperMaterial* material, int32_t index) {
  GKGLEffect* fx = m_driverEffect;
  // The depth pre-pass writes no colour inputs, so all the work is skipped there.
  if (!fx || !gl || gl->GetOption(kOptionDepthOnly) == 1) return;

  Matrix4 model;
  gl->GetModelMatrix(&model);
  const Matrix4 inverseTranspose = InverseTranspose(model);
  if (material && Settable(kSomeColorArray, gl)) fx->SetFloat4(&m_handles[kSomeColorArray], material->extra, gl, index);
  if (Settable(kModelInverseTransposeArray, gl))
    fx->SetMatrix(&m_handles[kModelInverseTransposeArray], &inverseTranspose, gl, index);
  if (Has(kLightsDirection)) BindLightArrays(gl, index);
  // Everything below is shared by the whole batch, so the first instance sets it once.
  // Per-instance values must stay above this return.
  if (index >= 1) return;

  BindTextures(gl, material);
  BindLights(gl, material);
  if (Settable(kModelInverseTranspose, gl)) fx->SetMatrix(&m_handles[kModelInverseTranspose], &inverseTranspose, gl, 0);
}

void GKFPEffect::BindLightArrays(GKGL* gl, int32_t index) {
  if (m_lightElements <= 0 || !m_directions || !m_colours) return;
  // The light limit is a global that may differ from its value at lookup time; the minimum keeps
  // the writes inside the allocated arrays.
  const int32_t count = std::min<int32_t>(g_max_shader_lights, m_lightElements);
  if (count <= 0) return;
  const size_t n = static_cast<size_t>(count);
  // Entries beyond the gathered lights must be black, and those of an earlier draw must not
  // linger. With a count of 8 and three lights, five zero elements follow, and all 128 bytes are
  // sent.
  std::memset(m_directions.get(), 0, n * sizeof(LightElement));
  std::memset(m_colours.get(), 0, n * sizeof(LightElement));
  if (m_positions) std::memset(m_positions.get(), 0, n * sizeof(LightElement));
  if (m_falloff) std::memset(m_falloff.get(), 0, n * sizeof(LightElement));

  const std::vector<GatheredLight>* gathered = g_supervisor ? g_supervisor->m_currentLights : nullptr;
  const size_t available = gathered ? std::min(gathered->size(), n) : 0;
  for (size_t i = 0; i < available; ++i) {
    const GKLight* light = (*gathered)[i].light;
    if (!light) continue;
    const int32_t type = light->m_lighttype;
    m_colours[i] = {{light->m_lightcolor[0], light->m_lightcolor[1], light->m_lightcolor[2], 1.0f}};
    // For type 0 the position is a direction towards the light, which the fourth component marks
    // with 0; its negation below is the way the light travels.
    if (m_positions) m_positions[i] = {{light->m_pos.x, light->m_pos.y, light->m_pos.z, type == 0 ? 0.0f : 1.0f}};
    if (type == 0) {
      m_directions[i] = {{-light->m_pos.x, -light->m_pos.y, -light->m_pos.z, 0.0f}};
    } else if (type == 2) {
      Matrix3 rotation;
      QuatToMatrix3(rotation, light->m_orient);
      // Type 2 shines along the third row of its rotation matrix. Type 1 has no direction and
      // keeps the zeros from the clearing above.
      m_directions[i] = {{rotation.m[2][0], rotation.m[2][1], rotation.m[2][2], 0.0f}};
    }
    if (m_falloff && (type == 1 || type == 2))
      m_falloff[i] = {{type == 1 ? -1.0f : std::cos(light->m_coneangle), light->m_falloff[0], light->m_falloff[1],
                       light->m_falloff[2]}};
  }

  const auto bytes = static_cast<uint32_t>(n * sizeof(LightElement));
  GKGLEffect* fx = m_driverEffect;
  if (Settable(kLightsDirection, gl)) fx->SetValue(&m_handles[kLightsDirection], m_directions.get(), bytes, gl, index);
  if (Settable(kLightsColor, gl)) fx->SetValue(&m_handles[kLightsColor], m_colours.get(), bytes, gl, index);
  if (m_positions && Settable(kLightsPosition, gl))
    fx->SetValue(&m_handles[kLightsPosition], m_positions.get(), bytes, gl, index);
  if (m_falloff && Settable(kLightsFalloffParams, gl))
    fx->SetValue(&m_handles[kLightsFalloffParams], m_falloff.get(), bytes, gl, index);
}

// Material, noise, occlusion and lookup textures share one running stage counter, so the order of
// the bind calls fixes their stages. The shadow maps stay out of it and use their own fixed
// stages.
void GKFPEffect::BindTextures(GKGL* gl, SuperMaterial* material) {
  GKGLEffect* fx = m_driverEffect;
  int32_t stage = 0;
  auto bind = [&](int parameter, SuperTexture* texture) {
    if (!Settable(parameter, gl)) return;
    fx->SetTexture(&m_handles[parameter], DriverTexture(texture), stage, gl);
    ++stage;
  };
  for (const MaterialStage& s : kMaterialStages) bind(s.parameter, material ? material->textures[s.slot] : nullptr);

  const bool shadows = g_shadow_variables.doShadows != 0;
  SuperTexture* const* slots = g_supervisor ? g_supervisor->m_shadowMapSlots : nullptr;
  for (int i = 0; i < kCascades; ++i) {
    if (!Settable(kShadowMap0 + i, gl)) continue;
    // With shadows off, a null texture replaces the map, so none from an earlier draw stays bound.
    // Cascade i keeps stage 8 + i even if the program lacks an earlier map.
    SuperTexture* map = shadows && slots ? slots[i] : nullptr;
    fx->SetTexture(&m_handles[kShadowMap0 + i], DriverTexture(map), kShadowMapStage + i, gl);
  }

  if (Settable(kShadowScale, gl) && g_supervisor) {
    float scale[kCascades][4], offset[kCascades][4];
    for (int i = 0; i < kCascades; ++i) {
      const Float3& s = g_supervisor->m_cascadeTexelScale[i];
      const Float3& o = g_supervisor->m_cascadeOffset[i];
      const float sv[4] = {s.x, s.y, s.z, 1.0f}, ov[4] = {o.x, o.y, o.z, 0.0f};
      std::memcpy(scale[i], sv, sizeof sv);
      std::memcpy(offset[i], ov, sizeof ov);
    }
    fx->SetValue(&m_handles[kShadowScale], scale, sizeof scale, gl, 0);
    if (Settable(kShadowOffset, gl)) fx->SetValue(&m_handles[kShadowOffset], offset, sizeof offset, gl, 0);
  }

  BindShadowConstants(gl);

  bind(kRandomTexture, m_randomTexture);
  // No texture is supplied here, yet the parameter still takes a stage and shifts those that
  // follow.
  bind(kSsaoTexture, nullptr);

  if (Settable(kInvScreenSize, gl)) {
    float width = 0, height = 0;
    gl->GetRenderSize(&width, &height);
    // A zero render size gives 0 instead of a division by zero; 1280 by 720 gives 1/1280 and
    // 1/720.
    const float value[2] = {width != 0 ? 1.0f / width : 0.0f, height != 0 ? 1.0f / height : 0.0f};
    fx->SetFloat2(&m_handles[kInvScreenSize], value, gl, 0);
  }
  if (Settable(kSsaoParams, gl)) {
    const float value[4] = {1, 0, 1, 1};
    fx->SetFloat4(&m_handles[kSsaoParams], value, gl, 0);
  }

  // The ramps are chosen by whole exponents: 20.7 is cut to 20, and no material means 0.
  const auto exponent = static_cast<int32_t>(material ? material->specularExponent : 0.0f);
  // The Has test looks redundant beside the one inside bind, but the argument is evaluated first:
  // without it the ramp would be requested for programs that never sample it.
  if (Has(kSpecularTexture1D)) bind(kSpecularTexture1D, GetSpecularTexture1D(exponent, gl));
  if (Has(kSpecularTexture)) bind(kSpecularTexture, GetSpecularTexture2D(exponent, gl));
  if (Settable(kNormalizer, gl))
    fx->SetTexture(&m_handles[kNormalizer], DriverTexture(GetNormalizationCubeMap()), stage, gl);

  SuperTexture* environment = material ? material->textures[kTextureEnvironment] : nullptr;
  // Without an environment texture the parameter keeps the value it had before.
  if (environment && Settable(kEnvTexSize, gl)) {
    const float size[2] = {static_cast<float>(environment->width), static_cast<float>(environment->height)};
    fx->SetFloat2(&m_handles[kEnvTexSize], size, gl, 0);
  }
}

void GKFPEffect::BindShadowConstants(GKGL* gl) {
  GKGLEffect* fx = m_driverEffect;
  const ShadowVariables& s = g_shadow_variables;
  const bool shadows = s.doShadows != 0;
  if (Settable(kShadowParams, gl)) {
    // With shadows off the minimum attenuation becomes 1. The last component is 0.5 once a second
    // cascade has a distance, otherwise 1.
    const float value[4] = {s.cascadeBlend, shadows ? s.minShadowAttenuation : 1.0f, s.lightBleedFactor,
                            s.cascadeDistance[1] > 0 ? 0.5f : 1.0f};
    fx->SetFloat4(&m_handles[kShadowParams], value, gl, 0);
  }
  if (Settable(kShadowBias, gl)) fx->SetFloat4(&m_handles[kShadowBias], s.shadowBias, gl, 0);
  if (Settable(kPoissonKernelSizes, gl)) fx->SetFloat4(&m_handles[kPoissonKernelSizes], s.poissonBlur, gl, 0);
  if (Settable(kShadowCascadeSliceDistances, gl)) {
    const float depth = g_supervisor ? g_supervisor->FarDistance() - g_supervisor->NearDistance() : 0.0f;
    const float distances[4] = {s.cascadeDistance[0], s.cascadeDistance[1], s.cascadeDistance[2], kLastCascadeDistance};
    float value[4];
    // Cascade distances are fractions of the depth range. With near 1 and far 101, a fraction of
    // 0.1 ends its slice at 10; with shadows off all four values are the full 100.
    for (int i = 0; i < 4; ++i) value[i] = shadows ? depth * distances[i] : depth;
    fx->SetFloat4(&m_handles[kShadowCascadeSliceDistances], value, gl, 0);
  }
}

void GKFPEffect::BindLights(GKGL* gl, SuperMaterial* material) {
  GKGLEffect* fx = m_driverEffect;
  Matrix4 model, view;
  gl->GetModelMatrix(&model);
  gl->GetViewMatrix(2, &view);
  const float exponent = material ? material->specularExponent : 0.0f;
  auto set4 = [&](int parameter, float a, float b, float c, float d) {
    if (!Settable(parameter, gl)) return;
    const float value[4] = {a, b, c, d};
    fx->SetFloat4(&m_handles[parameter], value, gl, 0);
  };

  for (int i = 0; i < 2; ++i) {
    GKLight* light = gl->GetLight(i);
    const Float3 colour =
        light ? Float3{light->m_lightcolor[0], light->m_lightcolor[1], light->m_lightcolor[2]} : Float3{0, 0, 0};
    // A missing light is black but still gets a unit vector, so that the normalization below has a
    // length to work with.
    const Float3 vector = light ? light->m_pos : Float3{0, 1, 0};
    const int colourParameter = i == 0 ? kLight0Color : kLight1Color;
    const int objectParameter = i == 0 ? kLight0VecO : kLight1VecO;
    const int viewParameter = i == 0 ? kLight0VecV : kLight1VecV;
    set4(colourParameter, colour.x, colour.y, colour.z, 1.0f);
    if (i == 0 && material)
      set4(kSpecularColorXLight0Color, colour.x * material->specular[0], colour.y * material->specular[1],
           colour.z * material->specular[2], exponent / 128.0f);
    // The transposed rotation undoes the model's rotation, bringing the vector into object space;
    // normalizing then removes any length that a uniform model scale added. The view-space vector
    // below is sent without normalizing.
    Float3 object = TransposedRotate(model, vector);
    NormalizeVector3(object);
    set4(objectParameter, object.x, object.y, object.z, 1.0f);
    const Float3 inView = Rotate(view, vector);
    set4(viewParameter, inView.x, inView.y, inView.z, 1.0f);
  }

  if (material && Settable(kSomeColor, gl)) fx->SetFloat3(&m_handles[kSomeColor], material->extra, gl, 0);
  if (Settable(kAmbientColor, gl)) {
    float ambient[4] = {0, 0, 0, 1};
    gl->GetAmbientColor(&ambient[0], &ambient[1], &ambient[2]);
    fx->SetFloat3(&m_handles[kAmbientColor], ambient, gl, 0);
  }
  if (material && Settable(kSpecularColor, gl)) {
    // This writes into the material itself, whose fourth specular component then carries the
    // scaled exponent, 0.25 for an exponent of 32.
    material->specular[3] = exponent / 128.0f;
    fx->SetFloat4(&m_handles[kSpecularColor], material->specular, gl, 0);
  }
  if (Settable(kFogColor, gl)) {
    float colour[4] = {};
    // Additive surfaces fade to black rather than to the fog colour, since adding the fog colour
    // would brighten what lies behind them.
    if (!material || (material->flags & kMaterialAdditiveBlend) == 0) gl->GetFogColor(colour);
    fx->SetFloat4(&m_handles[kFogColor], colour, gl, 0);
  }
  if (Settable(kEyePositionW, gl)) {
    Float3 eye;
    gl->GetLookAt(2, &eye, nullptr, nullptr);
    const float value[4] = {eye.x, eye.y, eye.z, 1.0f};
    fx->SetFloat3(&m_handles[kEyePositionW], value, gl, 0);
  }
}
