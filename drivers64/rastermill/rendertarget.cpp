// Render targets and frame read-back: selecting a texture made as a render
// target (with a depth buffer of its size), going back to the back buffer,
// and copying the current frame to memory for screenshots.
#include "drivers64/rastermill/cdirectx.h"

namespace rastermill {
namespace {

int32_t StencilBitsOf(DXGI_FORMAT format) {
  return format == DXGI_FORMAT_D24_UNORM_S8_UINT || format == DXGI_FORMAT_D32_FLOAT_S8X24_UINT ? 8 : 0;
}

}  // namespace

// The back buffer as it stands: the viewport, the scissor and whatever is
// placed in its pixels must cover an upright screen's buffer whole, not the
// landscape size the driver reports.
void CDirectX::GetRenderSize(float* width, float* height) {
  if (width) *width = static_cast<float>(m_renderTarget ? m_renderTarget->desc.Width : BackBufferWidth());
  if (height) *height = static_cast<float>(m_renderTarget ? m_renderTarget->desc.Height : BackBufferHeight());
}

void CDirectX::ApplyTargetViewport() {
  ComputePixelViewport();
  D3D11_VIEWPORT& v = m_transform.pixelViewport;
  v.MinDepth = 0;
  v.MaxDepth = 1;
  m_transform.aspect = v.Width != 0 ? v.Height / v.Width : 1.0f;
  ApplyPixelViewport();
}

void CDirectX::BindBackBuffer() {
  m_renderTarget = nullptr;
  m_currentColour = m_backBufferView.Get();
  m_currentDepth = m_depthView.Get();
  if (m_context) {
    BindCurrentTargets();
    ApplyTargetViewport();
  }
  m_stencilBits = StencilBitsOf(m_depthFormat);
}

void* CDirectX::SetRenderTarget(GKGLTexture* texture, int32_t) {
  if (!m_context) return nullptr;
  TextureRecord* record = nullptr;
  if (texture) {
    record = ListedTexture(texture);
    // A handle the driver does not know is ignored.
    if (!record) return nullptr;
  }
  if (record && !record->texture) record = nullptr;
  if (m_renderTarget && m_renderTarget != record && m_renderTarget->singleSample)
    m_context->ResolveSubresource(m_renderTarget->singleSample.Get(), 0, m_renderTarget->texture.Get(), 0,
                                  m_renderTarget->desc.Format);
  if (record == m_renderTarget) return nullptr;
  if (!record) {
    BindBackBuffer();
    return nullptr;
  }

  ID3D11DepthStencilView* depth = nullptr;
  DXGI_FORMAT depthFormat = DXGI_FORMAT_UNKNOWN;
  if (!(record->flags & kLoadNoDepth)) {
    for (const DepthBufferRecord& d : m_depthBuffers)
      if (d.desc.Width == record->desc.Width && d.desc.Height == record->desc.Height &&
          d.desc.SampleDesc.Count == record->desc.SampleDesc.Count &&
          d.desc.SampleDesc.Quality == record->desc.SampleDesc.Quality) {
        depth = d.view.Get();
        depthFormat = d.desc.Format;
        break;
      }
  }
  // A stage may still show the target's own view, which cannot be read
  // while it is drawn to.
  ID3D11ShaderResourceView* const none = nullptr;
  for (int stage = 0; stage < kTextureStages; ++stage) {
    m_stageViews[stage] = nullptr;
    m_context->PSSetShaderResources(static_cast<UINT>(stage), 1, &none);
  }
  m_currentColour = record->targetView.Get();
  m_currentDepth = depth;
  m_renderTarget = record;
  BindCurrentTargets();
  ApplyTargetViewport();
  m_stencilBits = StencilBitsOf(depthFormat);
  return nullptr;
}

void* CDirectX::LockFrame(int32_t* pitch) {
  // One lock at a time: a second one before the unlock is refused.
  if (m_frameLocked || !m_d3dDevice || !m_context) return nullptr;
  const int32_t savedWidth = m_width, savedHeight = m_height;
  ComRef<ID3D11Resource> source;
  DXGI_FORMAT format;
  bool multisampled = false;
  if (m_renderTarget) {
    ID3D11Resource* from =
        m_renderTarget->singleSample ? m_renderTarget->singleSample.Get() : m_renderTarget->texture.Get();
    from->AddRef();
    *source.Out() = from;
    m_width = static_cast<int32_t>(m_renderTarget->desc.Width);
    m_height = static_cast<int32_t>(m_renderTarget->desc.Height);
    format = m_renderTarget->desc.Format;
  } else {
    if (!m_pSwapChain || FAILED(m_pSwapChain->GetBuffer(0, IID_ID3D11Texture2D, source.OutVoid())) || !source)
      return nullptr;
    // The picture as the buffer stands, upright or not; the reported size
    // follows it while the lock lasts.
    m_width = m_backBufferWidth;
    m_height = m_backBufferHeight;
    format = m_swapDesc.BufferDesc.Format;
    multisampled = m_swapDesc.SampleDesc.Count > 1;
  }
  const auto fail = [&]() -> void* {
    m_width = savedWidth;
    m_height = savedHeight;
    return nullptr;
  };
  D3D11_TEXTURE2D_DESC desc{static_cast<UINT>(m_width), static_cast<UINT>(m_height), 1, 1, format, {1, 0},
                            D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0};
  ComRef<ID3D11Texture2D> staging;
  if (multisampled) {
    D3D11_TEXTURE2D_DESC resolvedDesc = desc;
    resolvedDesc.Usage = D3D11_USAGE_DEFAULT;
    resolvedDesc.CPUAccessFlags = 0;
    ComRef<ID3D11Texture2D> resolved;
    if (FAILED(m_d3dDevice->CreateTexture2D(&resolvedDesc, nullptr, resolved.Out())) || !resolved) return fail();
    m_context->ResolveSubresource(resolved.Get(), 0, source.Get(), 0, format);
    resolved->AddRef();
    *source.Out() = resolved.Get();
  }
  if (FAILED(m_d3dDevice->CreateTexture2D(&desc, nullptr, staging.Out())) || !staging) return fail();
  m_context->CopyResource(staging.Get(), source.Get());
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (FAILED(m_context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped)) || !mapped.pData) return fail();
  if (pitch) *pitch = static_cast<int32_t>(mapped.RowPitch);
  m_frameLocked = true;
  m_lockSavedWidth = savedWidth;
  m_lockSavedHeight = savedHeight;
  m_lockSource = std::move(source);
  m_lockStaging = std::move(staging);
  return mapped.pData;
}

int32_t CDirectX::UnlockFrame() {
  if (!m_frameLocked) return 0;
  if (m_context && m_lockStaging) m_context->Unmap(m_lockStaging.Get(), 0);
  m_lockStaging.Reset();
  m_lockSource.Reset();
  m_width = m_lockSavedWidth;
  m_height = m_lockSavedHeight;
  m_frameLocked = false;
  return 0;
}

}  // namespace rastermill
