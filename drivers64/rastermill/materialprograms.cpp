// The built-in material programs: loading them, choosing them for a draw
// from the material, the settings and the vertex format, and filling their
// parameters from the transform, fog and light state.
#include <cmath>
#include <cstring>

#include "drivers64/rastermill/builtinbundles.h"
#include "drivers64/rastermill/cdirectx.h"
#include "drivers64/rastermill/hostservices.h"
#include "gk/scene/gklight.h"

namespace rastermill {
namespace {

// The vertex format of each vertex slot (0: the slot has no program) and
// where its bundle is among the embedded ones.
constexpr uint32_t kSlotFormats[CDirectX::kMaterialVertexSlots] = {0x2, 0x42, 0x102, 0x142, 0x12, 0x52, 0x112, 0x152,
                                                                   0,   0,    0x202, 0x242, 0,    0,    0x212, 0x252};

int SlotBundle(int slot) {
  int bundle = 0;
  for (int s = 0; s < slot; ++s)
    if (kSlotFormats[s]) ++bundle;
  return kSlotFormats[slot] ? bundle : -1;
}

// Handle order of the vertex and pixel blocks.
constexpr const char* kVertexNames[CDirectX::kMaterialVertexHandles] = {
    "mvp",        "mv",          "texmat",     "diffuseMaterial", "specularMaterial", "illumMaterial",
    "light0VecV", "light0color", "light1VecV", "light1color",     "ambientcolor",     "foginfo"};
enum VertexHandle {
  kMvp,
  kMv,
  kTexmat,
  kDiffuse,
  kSpecular,
  kIllum,
  kLight0Vec,
  kLight0Colour,
  kLight1Vec,
  kLight1Colour,
  kAmbient,
  kFogInfo
};
constexpr const char* kPixelNames[CDirectX::kMaterialPixelHandles] = {"lightvecO", "SomeColor", "FogColor", "texture0",
                                                                      "texture1",  "texture2",  "texture3"};
enum PixelHandle { kLightVecO, kSomeColour, kFogColour, kTexture0 };

bool SlotFilled(const SuperMaterial* m, int slot) { return m->textures[slot] != nullptr; }
bool Loaded(const SuperMaterial* m, int slot) { return m->textures[slot] && m->textures[slot]->handle; }

// The colour a light slot gives the vertex programs: null for none (black).
const float* LightColour(const LightSlot& slot) { return slot.light && slot.on ? slot.light->m_lightcolor : nullptr; }

// The bump programs' direction of light 0, into object space and normalised.
void LightVectorInObject(const TransformState& t, float (&v)[3]) {
  v[0] = 0;
  v[1] = -1;
  v[2] = 0;
  const LightSlot& slot = t.lights[0];
  if (!slot.light || !slot.on) return;
  const float* M = t.stacks[0].Top().m;
  const Float3& d = slot.light->m_pos;
  for (int j = 0; j < 3; ++j) v[j] = M[4 * j] * d.x + M[4 * j + 1] * d.y + M[4 * j + 2] * d.z;
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (float& c : v) c = len > 0 ? c / len : 0;
}

bool AllFinite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

}  // namespace

CDirectX::Samples CDirectX::SampledValues(const SuperTexture* texture) const {
  // An empty stage shows the white texture.
  if (!texture || !texture->handle) return Samples::kOpaque;
  const TextureRecord* record = ListedTexture(texture->handle);
  // A frame copy is remade when bound; the bound target is not sampled.
  if (!record || !record->view || (record->flags & kLoadFrameSize) || record == m_renderTarget)
    return Samples::kUnknown;
  D3D11_SHADER_RESOURCE_VIEW_DESC desc{};
  record->view->GetDesc(&desc);
  switch (desc.Format) {
    // No alpha channel: alpha reads as exactly one.
    case DXGI_FORMAT_B8G8R8X8_UNORM:
    case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB:
    case DXGI_FORMAT_B5G6R5_UNORM:
      return Samples::kOpaque;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    case DXGI_FORMAT_R8G8B8A8_SNORM:
    case DXGI_FORMAT_B5G5R5A1_UNORM:
    case DXGI_FORMAT_R8_UNORM:
    case DXGI_FORMAT_R8G8_UNORM:
    case DXGI_FORMAT_R8G8_SNORM:
    case DXGI_FORMAT_BC1_UNORM:
    case DXGI_FORMAT_BC1_UNORM_SRGB:
    case DXGI_FORMAT_BC2_UNORM:
    case DXGI_FORMAT_BC2_UNORM_SRGB:
    case DXGI_FORMAT_BC3_UNORM:
    case DXGI_FORMAT_BC3_UNORM_SRGB:
      return Samples::kFinite;
    default:
      return Samples::kUnknown;
  }
}

bool CDirectX::UntexturedAlike(const SuperMaterial* m, int32_t n, uint32_t format) {
  // These programs' colour is the vertex colour C times finite factors read
  // from their textures, plus the specular colour S (which program 0 adds
  // the same way), fogged alike; their alpha is C's, or C's times the base
  // map's. Where C is black, C x (finite) + S is S bit for bit, as
  // program 0's C + S is; where the base map's alpha is exactly one, so is
  // the alpha. The vertex program, and so the depth, is the same.
  bool alphaFromBase = false;
  bool base = true, bump = false, second = false, extraColour = false;
  switch (n) {
    case 1:
      alphaFromBase = true;
      break;
    case 2:
      base = false;
      bump = true;
      break;
    case 3:
      alphaFromBase = bump = true;
      break;
    case 16:
    case 18:
      extraColour = true;
      break;
    case 17:
      second = true;
      break;
    default:
      return false;
  }
  if (!m_materialPixel[0]) return false;

  // C black: with the lights black, lit vertices get ambient x diffuse (x
  // the vertex colour) + self-illumination x diffuse, zero in a channel
  // where ambient or diffuse is; unlit ones the diffuse colour.
  static constexpr float kSelfLit[4] = {0, 0, 0, 1};
  const float* diffuse = m->selfIllumination == 1.0f ? kSelfLit : m->diffuse;
  const TransformState& t = m_transform;
  if (format & kFvfNormal) {
    for (int i = 0; i < 2; ++i)
      if (const float* colour = LightColour(t.lights[i]);
          colour && (colour[0] != 0 || colour[1] != 0 || colour[2] != 0))
        return false;
    if (!AllFinite(t.ambient, 3) || !AllFinite(diffuse, 3)) return false;
    for (int c = 0; c < 3; ++c)
      if ((t.ambient[c] != 0 && diffuse[c] != 0) || m->selfIllumination * m->diffuse[c] != 0) return false;
  } else {
    if ((format & kFvfDiffuse) || diffuse[0] != 0 || diffuse[1] != 0 || diffuse[2] != 0) return false;
  }

  // Every factor C meets is finite.
  const auto finite = [this, m](int slot) { return SampledValues(m->textures[slot]) != Samples::kUnknown; };
  // The programs that take alpha from the base map all read it.
  if (base) {
    const Samples baseSamples = SampledValues(m->textures[kTextureBase]);
    if (baseSamples == Samples::kUnknown || (alphaFromBase && baseSamples != Samples::kOpaque)) return false;
  }
  if (second && !finite(kTextureEnvironment)) return false;
  if (extraColour && !AllFinite(m->extra, 3)) return false;
  if (bump) {
    float v[3];
    LightVectorInObject(t, v);
    if (!finite(kTextureBump) || !AllFinite(v, 3)) return false;
  }
  return true;
}

void CDirectX::FreeMaterialPrograms() {
  for (GKGLEffect*& effect : m_materialVertex) {
    GKGLEffect* e = effect;
    effect = nullptr;
    FreeEffect(e);
  }
  for (GKGLEffect*& effect : m_materialPixel) {
    GKGLEffect* e = effect;
    effect = nullptr;
    FreeEffect(e);
  }
}

void CDirectX::LoadMaterialPrograms() {
  // A set made earlier on this device goes first.
  FreeMaterialPrograms();
  for (int slot = 0; slot < kMaterialVertexSlots; ++slot) {
    const int bundle = SlotBundle(slot);
    GKGLEffect* effect = nullptr;
    if (bundle >= 0) {
      const EmbeddedBundle& b = kMaterialBundles[bundle];
      effect = CreateVertexEffect(b.data, static_cast<int32_t>(b.size), static_cast<int32_t>(kSlotFormats[slot]));
    }
    m_materialVertex[slot] = effect;
    if (!effect) DriverLog(0, "Error: Failed to load vs[%u] shader.\n", static_cast<unsigned>(slot));
  }
  for (int slot = 0; slot < kMaterialVertexSlots; ++slot) {
    std::memset(static_cast<void*>(m_materialVertexHandles[slot]), 0xFF, sizeof m_materialVertexHandles[slot]);
    if (GKGLEffect* effect = m_materialVertex[slot])
      for (int k = 0; k < kMaterialVertexHandles; ++k)
        effect->GetParameterByName(kVertexNames[k], &m_materialVertexHandles[slot][k]);
  }
  for (int n = 0; n < kMaterialPixelPrograms; ++n) {
    const EmbeddedBundle& b = kMaterialBundles[kMaterialVertexBundleCount + n];
    GKGLEffect* effect = CreatePixelEffect(b.data, static_cast<int32_t>(b.size));
    m_materialPixel[n] = effect;
    if (!effect) DriverLog(0, "Error: Failed to load fs[%u] shader.\n", static_cast<unsigned>(n));
  }
  for (int n = 0; n < kMaterialPixelPrograms; ++n) {
    std::memset(static_cast<void*>(m_materialPixelHandles[n]), 0xFF, sizeof m_materialPixelHandles[n]);
    if (GKGLEffect* effect = m_materialPixel[n])
      for (int k = 0; k < kMaterialPixelHandles; ++k)
        effect->GetParameterByName(kPixelNames[k], &m_materialPixelHandles[n][k]);
  }
}

int32_t CDirectX::ChooseMaterialPrograms(SuperMaterial* material, GKPrimitive* p, const DynamicBuffer* stream) {
  const SuperMaterial* m = MaterialForDraw(material);
  const DriverSettings& s = m_settings;
  const bool illum = Loaded(m, kTextureIllumination) && s.illumMap;
  int32_t n = SlotFilled(m, kTextureBase) ? 1 : 0;
  if (s.bumpMap && Loaded(m, kTextureBump) &&
      ((s.envMap && Loaded(m, kTextureEnvironment)) || !SlotFilled(m, kTextureEnvironment)))
    n += 2;
  if (Loaded(m, kTextureEnvironment) && s.envMap) n += 4;
  if (illum) n += 8;
  if (m->flags & kMaterialBlendedBase)
    n = illum ? 20 : 16;
  else if (m->flags & kMaterialTintedBase)
    n = illum ? 19 : 18;
  const int32_t kind = p ? p->Kind() : -1;
  const int32_t type = p ? p->type : 0;
  if (kind == kPrimIndexedTriangleList && (type & kPrimTwoTexCoordSets) && SlotFilled(m, kTextureEnvironment) &&
      SlotFilled(m, kTextureBase) && !(m->flags & kMaterialTintedBase))
    n = 17;
  const uint32_t format = stream ? stream->VertexFormat() : 0;
  const bool normal = (format & kFvfNormal) != 0;
  const bool litGeometry = kind >= kPrimTriangleArrays && kind <= kPrimIndexedTriangleStrip && normal;
  if (!litGeometry && n == 1 && m->specularExponent == 0 && m->diffuse[0] == 1.0f && m->diffuse[1] == 1.0f &&
      m->diffuse[2] == 1.0f && m->diffuse[3] == 1.0f)
    n = 21;

  const uint32_t sets = TextureSets(format);
  const int slot = ((format & kFvfDiffuse) ? 1 : 0) + (sets >= 1 ? 2 : 0) + (normal ? 4 : 0) + (sets >= 2 ? 8 : 0);
  m_boundPixelEffect = ListedEffect(m_materialPixel[n]);
  m_boundVertexEffect = ListedEffect(m_materialVertex[slot]);
  m_chosenVertexSlot = slot;
  m_chosenPixelProgram = n;
  return n;
}

void CDirectX::SetMaterialParameters(SuperMaterial* material, GKPrimitive* p, const DynamicBuffer* stream) {
  int32_t n = ChooseMaterialPrograms(material, p, stream);
  const SuperMaterial* m = MaterialForDraw(material);
  // A black draw (an occluder in an unlit pass) writes the same without
  // reading its textures.
  if (n != 0 && m_untexturedBlackDraws && m_boundPixelEffect &&
      UntexturedAlike(m, n, stream ? stream->VertexFormat() : 0)) {
    n = 0;
    m_boundPixelEffect = ListedEffect(m_materialPixel[0]);
    m_chosenPixelProgram = 0;
  }
  const TransformState& t = m_transform;

  if (D3DEffect* ve = m_boundVertexEffect) {
    const GKGLEffectHandle* h = m_materialVertexHandles[m_chosenVertexSlot];
    const auto valid = [&](int k) { return ve->IsValidHandle(&h[k], this); };
    const RowMatrix& model = t.stacks[0].Top();
    Matrix4 value;
    ToInterface(Multiply(Multiply(model, t.view), t.projection), &value);
    ve->SetMatrix(&h[kMvp], &value, this, 0);
    if (valid(kMv)) {
      ToInterface(Multiply(model, t.view), &value);
      ve->SetMatrix(&h[kMv], &value, this, 0);
    }
    if (valid(kTexmat)) {
      const float* T = t.stacks[1].Top().m;
      const float rows[16] = {T[0], T[1], T[3], 0, T[4], T[5], T[7], 0, T[12], T[13], T[15], 0, 0, 0, 0, 1};
      std::memcpy(&value, rows, sizeof rows);
      ve->SetMatrix(&h[kTexmat], &value, this, 0);
    }
    if (valid(kDiffuse)) {
      static constexpr float kSelfLit[4] = {0, 0, 0, 1};
      ve->SetFloat4(&h[kDiffuse], m->selfIllumination == 1.0f ? kSelfLit : m->diffuse, this, 0);
    }
    if (valid(kSpecular)) {
      const float specular[4] = {m->specular[0], m->specular[1], m->specular[2], m->specularExponent};
      ve->SetFloat4(&h[kSpecular], specular, this, 0);
    }
    if (valid(kIllum)) {
      const float illum[3] = {m->selfIllumination * m->diffuse[0], m->selfIllumination * m->diffuse[1],
                              m->selfIllumination * m->diffuse[2]};
      ve->SetFloat3(&h[kIllum], illum, this, 0);
    }
    const float* V = t.view.m;
    for (int i = 0; i < 2; ++i) {
      const LightSlot& slot = t.lights[i];
      float direction[3] = {0, -1, 0};
      float colour[3] = {0, 0, 0};
      if (const float* lit = LightColour(slot)) {
        // The direction into view space, not normalised.
        const Float3& d = slot.light->m_pos;
        for (int c = 0; c < 3; ++c) direction[c] = V[c] * d.x + V[4 + c] * d.y + V[8 + c] * d.z;
        std::memcpy(colour, lit, sizeof colour);
      }
      if (valid(i ? kLight1Vec : kLight0Vec)) ve->SetFloat3(&h[i ? kLight1Vec : kLight0Vec], direction, this, 0);
      if (valid(i ? kLight1Colour : kLight0Colour))
        ve->SetFloat3(&h[i ? kLight1Colour : kLight0Colour], colour, this, 0);
    }
    if (valid(kAmbient)) ve->SetFloat3(&h[kAmbient], t.ambient, this, 0);
    if (valid(kFogInfo)) {
      float fog[4] = {0, 0, 1000000.0f, 1000000.0f};
      if (t.fogFlags & kFogEnabled) {
        // A fog that starts where it ends has no ramp: past its end is fog.
        const float range = t.fogEnd - t.fogStart;
        fog[0] = t.fogDensity;
        fog[1] = t.fogStart;
        fog[2] = t.fogEnd;
        fog[3] = range != 0 ? 1.0f / range : 1e30f;
      }
      ve->SetFloat4(&h[kFogInfo], fog, this, 0);
    }
  }

  if (D3DEffect* pe = m_boundPixelEffect) {
    const GKGLEffectHandle* h = m_materialPixelHandles[n];
    const auto valid = [&](int k) { return pe->IsValidHandle(&h[k], this); };
    if (valid(kSomeColour)) pe->SetFloat4(&h[kSomeColour], m->extra, this, 0);
    if (valid(kFogColour)) {
      static constexpr float kNoFog[4] = {0, 0, 0, 0};
      pe->SetFloat4(&h[kFogColour], (m->flags & kMaterialAdditiveBlend) ? kNoFog : t.fogColour, this, 0);
    }
    if (valid(kLightVecO)) {
      float v[3];
      LightVectorInObject(t, v);
      pe->SetFloat3(&h[kLightVecO], v, this, 0);
    }
    for (int k = 3; k >= 0; --k) {
      if (!valid(kTexture0 + k)) continue;
      const SuperTexture* texture = m->textures[k];
      pe->SetTexture(&h[kTexture0 + k], texture ? texture->handle : nullptr, 0, this);
    }
  }
}

}  // namespace rastermill
