// The glow's passes: the source pass with glow lighting, the blur steps and
// the composite over the frame. Where the source pass records through a
// proxy, what it draws is watched, and the blur and the composite draw only
// the regions where it may have left light.
#include <cmath>
#include <iterator>
#include <optional>

#include "gk/supervisor/effectprogram.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/gkscreeneffects.h"
#include "gk/supervisor/glow.h"
#include "gk/supervisor/glowquality.h"
#include "gk/supervisor/glowsources.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkeffect.h"
#include "include/gkgl.h"

namespace {

constexpr int32_t kOptionShaders = 4;
constexpr int32_t kOptionScissor = 14;
constexpr int32_t kClearAll = kClearColour | kClearDepth | kClearStencil;
constexpr float kHighOffsets[5] = {0.5f, 1.5f, 2.5f, 2.5f, 3.5f};
constexpr float kLowOffsets[4] = {0.5f, 1.5f, 1.5f, 2.5f};

void SetFloat4(GKEffect* effect, const GKGLEffectHandle& handle, const float* value, GKGL* gl) {
  GKGLEffect* fx = ProgramOf(effect);
  if (fx && fx->IsValidHandle(&handle, gl)) fx->SetFloat4(&handle, value, gl, 0);
}

// How far, in texels, the blur's first steps carry light from where it was
// drawn: each step's filtered taps at +-offset reach the texels beside the
// offset, one more where rounding tips them over.
int32_t BlurSpread(const float* offsets, int32_t steps) {
  int32_t spread = 0;
  for (int32_t i = 0; i < steps; ++i) spread += static_cast<int32_t>(std::ceil(offsets[i])) + 1;
  return spread;
}

// The whole blur's, and one texel more: the composite's filtered sample
// reaches that far.
int32_t BlurReach(const float* offsets, int32_t steps) { return 1 + BlurSpread(offsets, steps); }

// Draws limited to scissor rectangles for as long as it lives; the
// scissor mode and rectangle are given back after.
class ScissoredDraws {
 public:
  ScissoredDraws(GKGL* gl, float width, float height)
      : m_gl(gl), m_width(width), m_height(height), m_mode(gl->GetOption(kOptionScissor)) {
    gl->GetScissor(m_saved);
    gl->SetOption(kOptionScissor, 1);
  }
  ~ScissoredDraws() {
    m_gl->SetOption(kOptionScissor, m_mode);
    m_gl->SetScissor(m_saved[0], m_saved[1], m_saved[2], m_saved[3]);
  }
  ScissoredDraws(const ScissoredDraws&) = delete;
  ScissoredDraws& operator=(const ScissoredDraws&) = delete;

  // The driver truncates fractions x size to whole pixels: a quarter pixel
  // in keeps every edge on its pixel.
  void Draw(GKPrimitive* primitive, const PixelRect& r) {
    m_gl->SetScissor((static_cast<float>(r.left) + 0.25f) / m_width, (static_cast<float>(r.top) + 0.25f) / m_height,
                     static_cast<float>(r.right - r.left) / m_width, static_cast<float>(r.bottom - r.top) / m_height);
    m_gl->DrawPrimitive(primitive, 1);
  }

 private:
  GKGL* m_gl;
  float m_width;
  float m_height;
  int32_t m_mode;
  float m_saved[4] = {};
};

// The hardware lights the proxy holds are all among those the pass
// switched off.
bool LightsAllOff(GKGL_Proxy& proxy, const std::vector<Supervisor::HardwareLight>& switchedOff) {
  for (int32_t slot = 0; slot < GKGL_Proxy::kLights; ++slot) {
    if (!proxy.GetLight(slot)) continue;
    bool off = false;
    for (const Supervisor::HardwareLight& light : switchedOff) off = off || light.index == slot;
    if (!off) return false;
  }
  return true;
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
  // Where the pass leaves light: learnt from what its proxy records, or
  // anywhere.
  const bool high = g_glow_quality != 0;
  g.regions.Reset(g.size[0], g.size[1],
                  high ? BlurReach(kHighOffsets, static_cast<int32_t>(std::size(kHighOffsets)))
                       : BlurReach(kLowOffsets, static_cast<int32_t>(std::size(kLowOffsets))));
  g.regionsFresh = true;
  auto* proxy = dynamic_cast<GKGL_Proxy*>(gl);
  const auto width = static_cast<float>(g.size[0]), height = static_cast<float>(g.size[1]);
  if (!proxy || proxy->Watcher() || !g.targets[1] || g.targets[1]->width != g.size[0] ||
      g.targets[1]->height != g.size[1] || !GlowWholeTargetView(gl, width, height))
    proxy = nullptr;
  std::optional<GlowSourceWatcher> watcher;
  if (proxy) {
    watcher.emplace(g.regions, LightsAllOff(*proxy, m_hardwarelights));
    proxy->SetRecordWatcher(&*watcher);
  } else {
    g.regions.SetWhole();
  }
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
  if (proxy) proxy->SetRecordWatcher(nullptr);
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
  int32_t steps = high ? static_cast<int32_t>(std::size(kHighOffsets)) : static_cast<int32_t>(std::size(kLowOffsets));
  auto* vertex = dynamic_cast<GKGlowEffect*>(g.vertex);
  auto* pixel = dynamic_cast<GKFPGlowEffect*>(g.pixel);
  const int32_t taps = std::min(g.sampleCount, kMaxBlurSamples);
  SuperTexture* source = g.targets[0];
  SuperTexture* destination = nullptr;

  // Only the regions of this frame's source pass, when it was watched, each
  // step's grown only as far as the steps so far carry light. The texels
  // outside them are read but never written: black in glow target 0 from
  // its clear before the source pass, and in target 1 from a clear here;
  // and a step's regions hold those of the step before it that drew into
  // the same target, so no texel an earlier step lit is left behind.
  g.blurRegional = g.regionsFresh && !g.regions.Whole();
  g.regionsFresh = false;
  std::optional<ScissoredDraws> scissored;
  if (g.blurRegional) {
    if (g.regions.Empty()) {
      // Nothing lit: the blur would leave both targets black.
      source = g.targets[(steps - 1) % 2 == 0 ? 1 : 0];
      steps = 0;
    } else {
      gl->SetRenderTarget(g.targets[1]->GetHandle(), 0);
      gl->SetClearColor(0, 0, 0, 0);
      gl->Clear(kClearColour);
      scissored.emplace(gl, static_cast<float>(g.size[0]), static_cast<float>(g.size[1]));
    }
  }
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
    if (scissored) {
      for (const PixelRect& rect : g.regions.Rects(BlurSpread(offsets, step + 1))) scissored->Draw(g.quad, rect);
    } else {
      // The value is the instance count: 0 would draw nothing.
      gl->DrawPrimitive(g.quad, 1);
    }
    source = destination;
  }
  scissored.reset();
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
  // The mode may have been switched since the last composite either way.
  const bool wide = m_gkgl && m_gkgl->GetOption(kOptionWideScreen);
  const float(&corners)[12] = wide ? kGlowWideCompositePositions : kGlowCompositePositions;
  std::copy(std::begin(corners), std::end(corners), g.composite->positions);
  // After a regional blur only the frame's pixels over its regions can gain
  // anything (the rest of the picture is black); added once each.
  // A blur that found nothing lit drew nothing: its picture is stale.
  const bool blurRegional = g.blurRegional;
  g.blurRegional = false;
  if (blurRegional && g.regions.Empty()) return;
  float frameWidth = 0, frameHeight = 0;
  if (blurRegional) gl->GetRenderSize(&frameWidth, &frameHeight);
  const bool regional = blurRegional && GlowWholeTargetView(gl, frameWidth, frameHeight);
  if (regional) {
    g.regions.FrameRects(static_cast<int32_t>(frameWidth), static_cast<int32_t>(frameHeight), g.frameRects);
    if (g.frameRects.empty()) return;
  }
  g.material->flags = kGlowCompositeFlags;
  gl->BindPixelEffect(nullptr);
  gl->BindVertexEffect(nullptr);
  std::optional<ScissoredDraws> scissored;
  if (regional) scissored.emplace(gl, frameWidth, frameHeight);
  g.material->LoadTextures();
  gl->SetMaterial(g.material);
  gl->SetTextureFilter(picture->handle, 16, 2);
  if (scissored) {
    for (const PixelRect& rect : g.frameRects) scissored->Draw(g.composite, rect);
  } else {
    gl->DrawPrimitive(g.composite, 1);
  }
  scissored.reset();
  gl->BindVertexEffect(nullptr);
}
