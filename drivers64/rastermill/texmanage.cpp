// Textures, texture stages, render targets and frame read-back. The driver
// makes no texture records yet: creation answers null, a texture given to a
// stage is not one it knows, and the render size is the back buffer's.
#include "drivers64/rastermill/cdirectx.h"

namespace rastermill {

GKGLTexture* CDirectX::CreateTexture(GImage*, int32_t) { return nullptr; }
void* CDirectX::SetRenderTarget(GKGLTexture*, int32_t) { return nullptr; }
int32_t CDirectX::UpdateTexture(GImage*, GKGLTexture*) { return 0; }
void CDirectX::FreeTexture(GKGLTexture*) {}
bool CDirectX::TextureViewAndSampler(GKGLTexture*, ID3D11ShaderResourceView**, ID3D11SamplerState**) { return false; }
void CDirectX::SetTextureFilter(GKGLTexture*, int32_t, int32_t) {}
void* CDirectX::LockFrame(int32_t*) { return nullptr; }
int32_t CDirectX::UnlockFrame() { return 1; }
void CDirectX::GetRenderSize(float* width, float* height) {
  if (width) *width = static_cast<float>(m_width);
  if (height) *height = static_cast<float>(m_height);
}

// An empty stage shows the white texture through the default sampler.
void CDirectX::BindTexture(int32_t stage, GKGLTexture* texture) {
  if (stage < 0 || stage >= kTextureStages || !m_context) return;
  ID3D11ShaderResourceView* view = m_whiteView.Get();
  ID3D11SamplerState* sampler = m_states.DefaultSampler();
  if (texture && !TextureViewAndSampler(texture, &view, &sampler)) return;
  if (m_stageViews[stage] == view) return;
  m_stageViews[stage] = view;
  const UINT slot = static_cast<UINT>(stage);
  m_context->PSSetSamplers(slot, 1, &sampler);
  m_context->PSSetShaderResources(slot, 1, &view);
}

void CDirectX::EmptyTextureStages() {
  ID3D11ShaderResourceView* const none = nullptr;
  for (int stage = 0; stage < kTextureStages; ++stage) {
    if (!m_stageViews[stage]) continue;
    m_stageViews[stage] = nullptr;
    if (m_context && m_ready) m_context->PSSetShaderResources(static_cast<UINT>(stage), 1, &none);
  }
}

// Everything made on the device for the host goes: what the stages show,
// the buffers and the effects.
void CDirectX::FreeAllTextures() {
  EmptyTextureStages();
  FreeAllBuffers();
  FreeAllEffects();
}

}  // namespace rastermill
