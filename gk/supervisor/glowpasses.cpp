// The glow's passes: the source pass with glow lighting, the blur steps and
// the composite over the frame.
#include <iterator>

#include "gk/supervisor/effectprogram.h"
#include "gk/supervisor/gkscreeneffects.h"
#include "gk/supervisor/glow.h"
#include "gk/supervisor/glowquality.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkeffect.h"
#include "include/gkgl.h"

namespace {

constexpr int32_t kOptionShaders = 4;
constexpr int32_t kClearAll = kClearColour | kClearDepth | kClearStencil;
constexpr float kHighOffsets[5] = {0.5f, 1.5f, 2.5f, 2.5f, 3.5f};
constexpr float kLowOffsets[4] = {0.5f, 1.5f, 1.5f, 2.5f};
constexpr float kWideCompositePositions[12] = {2, 1, 0, -1, 1, 0, 2, 0, 0, -1, 0, 0};

void SetFloat4(GKEffect* effect, const GKGLEffectHandle& handle, const float* value, GKGL* gl) {
  GKGLEffect* fx = ProgramOf(effect);
  if (fx && fx->IsValidHandle(&handle, gl)) fx->SetFloat4(&handle, value, gl, 0);
}

}  // namespace

void SetMaterialTexture(SuperMaterial* material, int32_t slot, SuperTexture* texture) {
  if (!material || slot < 0 || slot >= kTextureSlots) return;
  SuperTexture*& held = material->textures[slot];
  if (held == texture) return;
  if (texture) ++texture->references;
  SuperTexture* former = held;
  held = texture;
  if (former && g_supervisor) g_supervisor->ReleaseTexture(former);
}

void Supervisor::DrawGlowSource(GKGL* gl) {
  GlowState& g = m_glow;
  if (!gl || !g.targets[0] || !gl->GetOption(kOptionShaders)) return;
  gl->SetRenderTarget(g.targets[0]->GetHandle(), 0);
  for (const HardwareLight& light : m_hardwarelights)
    if (light.index != -1) gl->EnableLight(light.index, 0);
  gl->SetAmbientColor(g.ambient[0], g.ambient[1], g.ambient[2]);
  gl->SetClearColor(0, 0, 0, 0);
  gl->Clear(kClearAll);
  const int32_t option0 = gl->GetOption(0);
  const int32_t option2 = gl->GetOption(2);
  gl->SetOption(0, 0);
  gl->SetOption(2, 0);
  if (m_fogEnabled) {
    // Black fog fades distant glow out.
    static constexpr float kBlack[4] = {0, 0, 0, 1.0f};
    gl->EnableFog(1);
    gl->SetFogColor(kBlack);
    gl->SetFogStart(m_fogStart);
    gl->SetFogEnd(m_fogEnd);
    gl->SetFogMode(m_fogMode);
    gl->SetFogDensity(m_fogDensity);
  }
  DrawBackgroundPass(kPassGlow, gl);
  DrawOpaquePass(kPassGlow, gl);
  DrawTranslucentPass(kPassGlow, gl);
  if (m_fogEnabled) gl->SetFogColor(m_fogColor);
  if (option0) gl->SetOption(0, 1);
  if (option2) gl->SetOption(2, 1);
  for (const HardwareLight& light : m_hardwarelights)
    if (light.index != -1) gl->EnableLight(light.index, 1);
  gl->SetAmbientColor(m_ambient[0], m_ambient[1], m_ambient[2]);
  BlurGlow(gl);
  if (m_fogEnabled) gl->EnableFog(1);
}

void Supervisor::BlurGlow(GKGL* gl) {
  GlowState& g = m_glow;
  if (!gl || !g.targets[0] || !g.targets[0]->handle || !ProgramOf(g.vertex) || !ProgramOf(g.pixel) || !g.material ||
      !g.quad)
    return;
  gl->EnableFog(0);
  const bool high = g_glow_quality != 0;
  const float* offsets = high ? kHighOffsets : kLowOffsets;
  const int32_t steps = high ? static_cast<int32_t>(std::size(kHighOffsets)) : static_cast<int32_t>(std::size(kLowOffsets));
  auto* vertex = dynamic_cast<GKGlowEffect*>(g.vertex);
  auto* pixel = dynamic_cast<GKFPGlowEffect*>(g.pixel);
  const int32_t taps = std::min(g.sampleCount, kMaxBlurSamples);
  SuperTexture* source = g.targets[0];
  SuperTexture* destination = nullptr;
  for (int32_t step = 0; step < steps; ++step) {
    destination = g.targets[step % 2 == 0 ? 1 : 0];
    if (!destination) break;
    gl->SetRenderTarget(destination->GetHandle(), 0);
    g.material->flags = kGlowBlurFlags;
    SetMaterialTexture(g.material, kTextureBase, source);
    g.material->LoadTextures();
    gl->SetMaterial(g.material);
    gl->SetTextureFilter(source->handle, 16, 2);
    gl->SetBlendFlags(static_cast<int32_t>(kGlowBlurFlags));
    gl->BindVertexEffect(ProgramOf(g.vertex));
    if (vertex) vertex->SetTextureMatrix(gl, g.material);
    gl->BindPixelEffect(ProgramOf(g.pixel));
    if (pixel) pixel->SetTextureMatrix(gl, g.material);
    if (g.pair) gl->BindExtraEffect(ProgramOf(g.pair));
    const float gx = offsets[step] * g.texelSize[0];
    const float gy = offsets[step] * g.texelSize[1];
    const float tapOffsets[4][2] = {{-gx, gy}, {gx, gy}, {gx, -gy}, {-gx, -gy}};
    static constexpr float kWeights[4] = {kGlowTapWeight, kGlowTapWeight, kGlowTapWeight, kGlowTapWeight};
    for (int32_t tap = 0; tap < taps; ++tap) {
      const float offset[4] = {tapOffsets[tap][0], tapOffsets[tap][1], 0, 0};
      const auto t = static_cast<size_t>(tap);
      if (pixel && t < pixel->m_weights.size()) SetFloat4(pixel, pixel->m_weights[t], kWeights, gl);
      if (pixel && t < pixel->m_offsets.size()) SetFloat4(pixel, pixel->m_offsets[t], offset, gl);
      if (vertex && t < vertex->m_tapOffsets.size()) SetFloat4(vertex, vertex->m_tapOffsets[t], offset, gl);
    }
    // The value is the instance count: 0 would draw nothing.
    gl->DrawPrimitive(g.quad, 1);
    source = destination;
  }
  // The composite draws the last picture.
  SetMaterialTexture(g.material, kTextureBase, source);
  gl->BindPixelEffect(nullptr);
  gl->BindVertexEffect(nullptr);
  gl->BindExtraEffect(nullptr);
}

void Supervisor::DrawGlow(GKGL* gl) {
  GlowState& g = m_glow;
  if (!gl || !gl->GetOption(kOptionShaders) || !ProgramOf(g.vertex) || !ProgramOf(g.pixel) || !g.quad ||
      !g.composite || !g.material)
    return;
  SuperTexture* picture = g.material->textures[kTextureBase];
  if (!picture || !picture->handle) return;
  if (m_gkgl && m_gkgl->GetOption(kOptionWideScreen))
    std::copy(std::begin(kWideCompositePositions), std::end(kWideCompositePositions), g.composite->positions);
  g.material->flags = kGlowCompositeFlags;
  gl->BindPixelEffect(nullptr);
  gl->BindVertexEffect(nullptr);
  g.material->LoadTextures();
  gl->SetMaterial(g.material);
  gl->SetTextureFilter(picture->handle, 16, 2);
  gl->DrawPrimitive(g.composite, 1);
  gl->BindVertexEffect(nullptr);
}
