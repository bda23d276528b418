// Shader effects as the driver makes, binds and frees them from bundles.
#include <algorithm>
#include <new>

#include "drivers64/rastermill/builtinbundles.h"
#include "drivers64/rastermill/cdirectx.h"
#include "drivers64/rastermill/hostservices.h"

namespace rastermill {
namespace {

// Turns shader bundles into listed Direct3D 11 effects, chooses which pair draws, and takes them
// down again. Creation cuts the compiled section out of the bundle, makes the device shader, then
// hands the effect to ListEffect, which keeps ownership in m_effects and the address in
// m_effectSet. Handles passed to the bind and free calls go through ListedEffect, so an unlisted
// one is ignored. Freeing also clears the m_bound cache, the chosen effects and the slots that
// point at an effect.
constexpr const char* kSource = "shaders";
// Where a refused vertex shader is reported.
constexpr int kVertexShaderLine = 168;
// The driver searches bundles for every version.
constexpr int32_t kShaderVersion = 0;

// Ties the bound checked in BuiltinEffectBundle to the table's length; a differing count stops the
// build instead of letting an index run past the table.
static_assert(kEmbeddedBundleCount == CDirectX::kBuiltinEffectCount);

// A negative size would turn into a huge size_t; it becomes 0 instead, so no marker fits and the
// search finds nothing.
size_t BundleLength(int32_t size) { return size > 0 ? static_cast<size_t>(size) : 0; }

}  // namespace

CDirectX::BuiltinBundle CDirectX::BuiltinEffectBundle(int i) {
  if (i < 0 || i >= kBuiltinEffectCount) return {nullptr, 0};
  return {kEmbeddedBundles[i].data, static_cast<int32_t>(kEmbeddedBundles[i].size)};
}

const char* CDirectX::GetShaderExtension() { return m_featureLevel >= D3D_FEATURE_LEVEL_10_0 ? ".hlsl11" : ".hlsl"; }

// Looks the handle up by address and casts it only on a hit, so a handle already freed is not
// dereferenced here.
D3DEffect* CDirectX::ListedEffect(GKGLEffect* effect) const {
  return effect && m_effectSet.count(effect) ? static_cast<D3DEffect*>(effect) : nullptr;
}

GKGLEffect* CDirectX::ListEffect(std::unique_ptr<D3DEffect> effect) {
  D3DEffect* listed = effect.get();
  // The address goes in first because it is easily taken back: if push_back throws, the effect
  // dies with this call and its address must not stay listed.
  m_effectSet.insert(listed);
  try {
    m_effects.push_back(std::move(effect));
  } catch (...) {
    m_effectSet.erase(listed);
    throw;
  }
  return listed;
}

GKGLEffect* CDirectX::CreateVertexEffect(const void* bundle, int32_t size, int32_t vertexFormat) {
  if (!m_d3dDevice || !bundle || !m_settings.shaders) return nullptr;
  try {
    std::shared_ptr<ShaderSection> section =
        FindShaderSection(bundle, BundleLength(size), kShaderVersion, kVertexShaderMarkers);
    if (!section) return nullptr;
    // Without a container the device refuses the call like any other.
    ComRef<ID3D11VertexShader> shader;
    const HRESULT hr =
        m_d3dDevice->CreateVertexShader(section->Container(), section->ContainerLength(), nullptr, shader.Out());
    if (FAILED(hr) || !shader) {
      // A call that reports success yet yields no shader is logged as E_FAIL.
      LogHResult(FAILED(hr) ? hr : E_FAIL, kVertexShaderLine, kSource);
      return nullptr;
    }
    auto effect = std::make_unique<D3DEffect>(std::move(shader), m_d3dDevice.Get(), std::move(section));
    effect->SetVertexFormat(vertexFormat);
    return ListEffect(std::move(effect));
  } catch (...) {
    return nullptr;
  }
}

GKGLEffect* CDirectX::CreatePixelEffect(const void* bundle, int32_t size) {
  if (!m_d3dDevice || !bundle || !m_settings.shaders) return nullptr;
  try {
    std::shared_ptr<ShaderSection> section =
        FindShaderSection(bundle, BundleLength(size), kShaderVersion, kPixelShaderMarkers);
    // Here a body without a container is dropped before the device call and nothing is logged,
    // unlike the vertex path.
    if (!section || !section->Container()) return nullptr;
    ComRef<ID3D11PixelShader> shader;
    const HRESULT hr =
        m_d3dDevice->CreatePixelShader(section->Container(), section->ContainerLength(), nullptr, shader.Out());
    if (FAILED(hr) || !shader) return nullptr;
    return ListEffect(std::make_unique<D3DEffect>(std::move(shader), m_d3dDevice.Get(), std::move(section)));
  } catch (...) {
    return nullptr;
  }
}

void CDirectX::ReleaseEffectPair(D3DEffect* effect) {
  // Compared before ReleaseShaders, while the effect still has the pointers to compare with.
  if (m_bound.vertexShader.Value() == effect->VertexShader()) m_bound.vertexShader.Forget();
  if (m_bound.pixelShader.Value() == effect->PixelShader()) m_bound.pixelShader.Forget();
  // Its input layouts go with it.
  m_bound.inputLayout.Forget();
  effect->ReleaseShaders();
  if (m_boundVertexEffect == effect) {
    if (m_context) m_context->VSSetShader(nullptr, nullptr, 0);
    m_boundVertexEffect = nullptr;
  }
  if (m_boundPixelEffect == effect) {
    if (m_context) m_context->PSSetShader(nullptr, nullptr, 0);
    m_boundPixelEffect = nullptr;
  }
}

void CDirectX::FreeEffectPair(GKGLEffect* effect) {
  // The effect stays listed after this; FreeEffect and FreeAllEffects are what drop it.
  if (D3DEffect* listed = ListedEffect(effect)) ReleaseEffectPair(listed);
}

void CDirectX::FreeEffect(GKGLEffect* effect) {
  D3DEffect* listed = ListedEffect(effect);
  if (!listed) return;
  const auto at = std::find_if(m_effects.begin(), m_effects.end(),
                               [listed](const std::unique_ptr<D3DEffect>& e) { return e.get() == listed; });
  // Ownership moves to this local so that the effect outlives its removal from both lists and can
  // still be released below.
  std::unique_ptr<D3DEffect> owned = std::move(*at);
  m_effects.erase(at);
  m_effectSet.erase(listed);
  for (GKGLEffect*& builtin : m_builtinEffects)
    if (builtin == listed) builtin = nullptr;
  for (GKGLEffect*& program : m_materialVertex)
    if (program == listed) program = nullptr;
  for (GKGLEffect*& program : m_materialPixel)
    if (program == listed) program = nullptr;
  ReleaseEffectPair(listed);
  owned->ReleaseResources();
}

void CDirectX::FreeAllEffects() {
  if (m_d3dDevice && m_ready && m_context) {
    if (m_boundVertexEffect) m_context->VSSetShader(nullptr, nullptr, 0);
    if (m_boundPixelEffect) m_context->PSSetShader(nullptr, nullptr, 0);
  }
  m_boundVertexEffect = nullptr;
  m_boundPixelEffect = nullptr;
  for (const std::unique_ptr<D3DEffect>& effect : m_effects) {
    effect->ReleaseShaders();
    effect->ReleaseResources();
  }
  m_effects.clear();
  m_effectSet.clear();
  std::fill(std::begin(m_builtinEffects), std::end(m_builtinEffects), nullptr);
  std::fill(std::begin(m_materialVertex), std::end(m_materialVertex), nullptr);
  std::fill(std::begin(m_materialPixel), std::end(m_materialPixel), nullptr);
  m_bound.vertexShader.Forget();
  m_bound.pixelShader.Forget();
  m_bound.inputLayout.Forget();
}

void CDirectX::FreeBuiltinEffects() {
  // The loop copies each slot's pointer, so FreeEffect may null the slots as it goes; an empty
  // slot is passed as null and ignored.
  for (GKGLEffect* effect : m_builtinEffects) FreeEffect(effect);
}

// The draw that follows sets the shaders, their constants and the input
// layout; binding only chooses them.
void CDirectX::BindVertexEffect(GKGLEffect* effect) {
  if (!effect || !m_settings.shaders) {
    m_boundVertexEffect = nullptr;
    return;
  }
  // An unlisted handle leaves the present choice as it was; only null, or shaders switched off,
  // clears it.
  if (D3DEffect* listed = ListedEffect(effect)) m_boundVertexEffect = listed;
}

void CDirectX::BindPixelEffect(GKGLEffect* effect) {
  if (!effect || !m_settings.shaders) {
    m_boundPixelEffect = nullptr;
    return;
  }
  if (D3DEffect* listed = ListedEffect(effect)) m_boundPixelEffect = listed;
}

}  // namespace rastermill
