// Texture stages, the filtering of texture records, and the frame copy a
// bit-6 texture takes when it is bound after a clear.
#include "drivers64/rastermill/cdirectx.h"

namespace rastermill {

bool CDirectX::CopyFrameInto(TextureRecord& record) {
  ComRef<ID3D11Resource> source;
  D3D11_TEXTURE2D_DESC from{};
  bool multisampled = false;
  if (m_renderTarget) {
    if (!m_renderTarget->texture) return true;
    m_renderTarget->texture->AddRef();
    *source.Out() = m_renderTarget->texture.Get();
    from = m_renderTarget->desc;
    multisampled = m_renderTarget->singleSample.Get() != nullptr;
  } else {
    if (!m_pSwapChain || FAILED(m_pSwapChain->GetBuffer(0, IID_ID3D11Texture2D, source.OutVoid())) || !source)
      return true;
    // The buffer as it stands: a copy of the reported size would not take
    // an upright screen's buffer (nor any while a target is locked).
    from.Width = static_cast<UINT>(m_backBufferWidth);
    from.Height = static_cast<UINT>(m_backBufferHeight);
    from.Format = m_swapDesc.BufferDesc.Format;
    multisampled = m_swapDesc.SampleDesc.Count > 1;
  }
  if (!record.texture || !record.view || record.desc.Width != from.Width || record.desc.Height != from.Height) {
    if (m_d3dDevice && m_ready) RemoveFromStages(record.view.Get());
    record.view.Reset();
    record.texture.Reset();
    record.desc.Width = from.Width;
    record.desc.Height = from.Height;
    record.desc.Format = from.Format;
    ComRef<ID3D11Texture2D> made;
    if (!m_d3dDevice || FAILED(m_d3dDevice->CreateTexture2D(&record.desc, nullptr, made.Out())) || !made) return false;
    D3D11_SHADER_RESOURCE_VIEW_DESC view{};
    view.Format = from.Format;
    view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    view.Texture2D.MostDetailedMip = 0;
    view.Texture2D.MipLevels = 1;
    if (FAILED(m_d3dDevice->CreateShaderResourceView(made.Get(), &view, record.view.Out())) || !record.view)
      return false;
    made->AddRef();
    *record.texture.Out() = made.Get();
  }
  if (multisampled)
    m_context->ResolveSubresource(record.texture.Get(), 0, source.Get(), 0, from.Format);
  else
    m_context->CopyResource(record.texture.Get(), source.Get());
  return true;
}

bool CDirectX::UsableTexture(GKGLTexture* texture) const {
  const TextureRecord* record = ListedTexture(texture);
  // A frame copy makes its view when it is first bound after a clear.
  return record && (record->view || (record->flags & kLoadFrameSize));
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
  if (texture) {
    TextureRecord* record = ListedTexture(texture);
    if (!record) return;
    if (m_targetCleared && (record->flags & kLoadFrameSize)) {
      m_targetCleared = false;
      // A copy that could not be remade shows the white texture this time.
      if (!CopyFrameInto(*record)) {
        view = m_whiteView.Get();
        sampler = record->sampler.Get();
        texture = nullptr;
      }
    }
    if (texture && !TextureViewAndSampler(texture, &view, &sampler)) return;
  }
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
