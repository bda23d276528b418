// Texture stages and the filtering of texture records. Render-target
// selection and frame read-back answer as the back buffer until render
// targets are selectable.
#include "drivers64/rastermill/cdirectx.h"

namespace rastermill {

void* CDirectX::SetRenderTarget(GKGLTexture*, int32_t) { return nullptr; }
void* CDirectX::LockFrame(int32_t*) { return nullptr; }
int32_t CDirectX::UnlockFrame() { return 1; }
void CDirectX::GetRenderSize(float* width, float* height) {
  if (width) *width = static_cast<float>(m_width);
  if (height) *height = static_cast<float>(m_height);
}

bool CDirectX::TextureViewAndSampler(GKGLTexture* texture, ID3D11ShaderResourceView** view,
                                     ID3D11SamplerState** sampler) {
  const TextureRecord* record = ListedTexture(texture);
  if (!record || !record->view) return false;
  *view = record->view.Get();
  *sampler = record->sampler.Get();
  return true;
}

void CDirectX::SetTextureFilter(GKGLTexture* texture, int32_t, int32_t mode) {
  TextureRecord* record = ListedTexture(texture);
  if (!record) return;
  const bool point = mode & 1;
  record->filter = SelectFilter(point ? 4 : 2, m_settings.mipmapFiltering, m_settings.textureFiltering);
  const UINT anisotropy = MaxAnisotropyFor(record->flags, m_settings.textureFiltering, m_featureLevel);
  const uint32_t key =
      (record->flags & 0xe0000000u) | (point ? 0x10000000u : static_cast<uint32_t>(mode) & 0x1c000000u);
  if (ID3D11SamplerState* sampler = m_samplers.Get(m_d3dDevice.Get(), key, record->filter, anisotropy)) {
    sampler->AddRef();
    *record->sampler.Out() = sampler;
  }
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

}  // namespace rastermill
