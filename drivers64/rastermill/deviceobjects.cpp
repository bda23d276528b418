// What the driver draws with on a device: the back-buffer and depth views,
// the fixed states, the white texture, the rings and the built-in effects.
#include <algorithm>

#include "drivers64/rastermill/cdirectx.h"
#include "drivers64/rastermill/hostservices.h"
#include "platform/cursor.h"

namespace rastermill {
namespace {

constexpr const char* kDeviceObjectsSource = "d3dinit";

unsigned HexCode(HRESULT hr) { return static_cast<unsigned>(hr); }

// The built-in effects, by name, in creation order, with the parameters
// the driver looks up on them (some of which a shader lacks).
struct BuiltinEffect {
  const char* name;
  bool vertex;
  const char* handles[CDirectX::kBuiltinHandles];
};
constexpr BuiltinEffect kBuiltinEffects[CDirectX::kBuiltinEffectCount] = {
    {"simplevs_2d", true, {"scaler", nullptr}},      {"simplevs_3d_PC", true, {"mvp", "diffuse"}},
    {"simplevs_3d_PT", true, {"mvp", "diffuse"}},    {"simplevs_3d_PCT", true, {"mvp", "diffuse"}},
    {"simpleps", false, {"SimpleTexture", nullptr}}, {"simpleps_PC", false, {"SimpleTexture", nullptr}},
};

}  // namespace

void CDirectX::BindCurrentTargets() {
  if (!m_context) return;
  m_context->OMSetRenderTargets(1, &m_currentColour, m_currentDepth);
}

void CDirectX::ReleaseTargetViews() {
  m_currentColour = nullptr;
  m_currentDepth = nullptr;
  m_backBufferView.Reset();
  m_depthView.Reset();
}

HRESULT CDirectX::InitSizeDependentDeviceObjects() {
  if (!m_d3dDevice || !m_context || !m_pSwapChain) return DXGI_ERROR_INVALID_CALL;
  // The buffers can only be resized with no view of them left: a size
  // message handled while the device was being made may have made some.
  if (m_backBufferView || m_depthView) {
    m_context->OMSetRenderTargets(0, nullptr, nullptr);
    ReleaseTargetViews();
  }
  const DXGI_SWAP_CHAIN_DESC& d = m_swapDesc;
  DriverLog(0, "m_pSwapChain->ResizeBuffers(%u, %u, %u, %u, 0x%08x)\n", d.BufferCount, d.BufferDesc.Width,
            d.BufferDesc.Height, static_cast<unsigned>(d.BufferDesc.Format), d.Flags);
  HRESULT hr =
      m_pSwapChain->ResizeBuffers(d.BufferCount, d.BufferDesc.Width, d.BufferDesc.Height, d.BufferDesc.Format, d.Flags);
  if (FAILED(hr)) {
    DriverLog(0, "m_pSwapChain->ResizeBuffers failed: errorcode = 0x%08x.\n", HexCode(hr));
    return hr;
  }

  ComRef<ID3D11Texture2D> backBuffer;
  hr = m_pSwapChain->GetBuffer(0, IID_ID3D11Texture2D, backBuffer.OutVoid());
  if (FAILED(hr) || !backBuffer) {
    if (SUCCEEDED(hr)) hr = E_FAIL;
    DriverLog(0, "m_pSwapChain->GetBuffer failed: errorcode = 0x%08x.\n", HexCode(hr));
    return hr;
  }
  ReleaseTargetViews();
  hr = m_d3dDevice->CreateRenderTargetView(backBuffer.Get(), nullptr, m_backBufferView.Out());
  D3D11_TEXTURE2D_DESC back{};
  backBuffer->GetDesc(&back);
  DriverLog(0, "backBufferDesc = %ux%u %u\n", back.Width, back.Height, static_cast<unsigned>(back.Format));
  backBuffer.Reset();
  if (FAILED(hr)) {
    DriverLog(0, "m_d3dDevice->CreateRenderTargetView failed: errorcode = 0x%08x.\n", HexCode(hr));
    return hr;
  }

  // The interface sees the landscape size whichever way the buffer stands;
  // what is drawn on the buffer itself goes by the buffer as it stands.
  m_width = static_cast<int32_t>(std::max(back.Width, back.Height));
  m_height = static_cast<int32_t>(std::min(back.Width, back.Height));
  m_backBufferWidth = static_cast<int32_t>(back.Width);
  m_backBufferHeight = static_cast<int32_t>(back.Height);
  m_bits = 24;

  D3D11_TEXTURE2D_DESC depthDesc{};
  depthDesc.Width = back.Width;
  depthDesc.Height = back.Height;
  depthDesc.MipLevels = 1;
  depthDesc.ArraySize = 1;
  depthDesc.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
  depthDesc.SampleDesc = m_swapDesc.SampleDesc;
  depthDesc.Usage = D3D11_USAGE_DEFAULT;
  depthDesc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
  ComRef<ID3D11Texture2D> depth;
  hr = m_d3dDevice->CreateTexture2D(&depthDesc, nullptr, depth.Out());
  if (FAILED(hr)) {
    DriverLog(0, "m_d3dDevice->CreateTexture2D failed: errorcode = 0x%08x.\n", HexCode(hr));
    return hr;
  }
  D3D11_DEPTH_STENCIL_VIEW_DESC view{};
  view.Format = DXGI_FORMAT_UNKNOWN;
  if (m_swapDesc.SampleDesc.Count > 1) {
    view.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DMS;
  } else {
    view.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    view.Texture2D.MipSlice = 0;
  }
  m_d3dDevice->CreateDepthStencilView(depth.Get(), &view, m_depthView.Out());
  depth.Reset();
  m_depthFormat = DXGI_FORMAT_UNKNOWN;
  if (m_depthView) {
    D3D11_DEPTH_STENCIL_VIEW_DESC made{};
    m_depthView->GetDesc(&made);
    m_depthFormat = made.Format;
  }

  PipelineStates::SetViewport(m_context.Get(), 0, 0, static_cast<float>(back.Width), static_cast<float>(back.Height), 0,
                              1.0f);
  m_states.UseFirstRasterizer(m_context.Get());
  m_bound.rasterizer.Forget();
  m_currentColour = m_backBufferView.Get();
  m_currentDepth = m_depthView.Get();
  // The back buffer is current again.
  m_renderTarget = nullptr;
  BindCurrentTargets();

  ComRef<IDXGIDevice1> dxgiDevice;
  if (SUCCEEDED(m_d3dDevice->QueryInterface(IID_IDXGIDevice1, dxgiDevice.OutVoid())) && dxgiDevice)
    dxgiDevice->SetMaximumFrameLatency(1);
  return S_OK;
}

HRESULT CDirectX::InitDeviceObjects() {
  const HRESULT hr = InitSizeDependentDeviceObjects();
  if (FAILED(hr)) {
    DriverLog(0, "InitSizeDependentDeviceObjects failed: errorcode = 0x%08x.\n", HexCode(hr));
    return hr;
  }
  m_states.CreateRasterizerStates(m_d3dDevice.Get(), m_swapDesc.SampleDesc.Count > 1);
  m_states.UseFirstRasterizer(m_context.Get());
  ForgetBoundState();

  m_viewportMinDepth = 0;
  m_viewportMaxDepth = 1.0f;
  // The system cursor is hidden while the device exists.
  if (!m_cursorHidden) {
    plat::ShowCursor(false);
    m_cursorHidden = true;
  }

  LoadBaseShaders();

  D3D11_TEXTURE2D_DESC white{};
  white.Width = 1;
  white.Height = 1;
  white.MipLevels = 1;
  white.ArraySize = 1;
  white.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  white.SampleDesc = {1, 0};
  white.Usage = D3D11_USAGE_DEFAULT;
  white.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  const uint32_t pixel = 0xFFFFFFFFu;
  const D3D11_SUBRESOURCE_DATA data{&pixel, 4, 4};
  m_whiteView.Reset();
  if (SUCCEEDED(m_d3dDevice->CreateTexture2D(&white, &data, m_whiteTexture.Out())) && m_whiteTexture)
    m_d3dDevice->CreateShaderResourceView(m_whiteTexture.Get(), nullptr, m_whiteView.Out());

  m_states.CreateFixedStates(m_d3dDevice.Get());
  return S_OK;
}

HRESULT CDirectX::RestoreDeviceObjects() {
  if (!m_d3dDevice || !m_context || !m_pSwapChain) return DXGI_ERROR_INVALID_CALL;
  ID3D11DeviceContext* context = m_context.Get();
  context->ClearState();
  m_states.UseFirstRasterizer(context);
  ForgetBoundState();

  m_currentColour = m_backBufferView.Get();
  m_currentDepth = m_depthView.Get();
  // The back buffer is current again.
  m_renderTarget = nullptr;
  BindCurrentTargets();
  const FLOAT black[4] = {0, 0, 0, 1};
  const auto clearBoth = [&] {
    if (m_backBufferView) context->ClearRenderTargetView(m_backBufferView.Get(), black);
    if (m_depthView)
      context->ClearDepthStencilView(m_depthView.Get(), D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0);
  };
  clearBoth();
  const HRESULT present = m_pSwapChain->Present(m_settings.vsyncOff == 0 ? 1 : 0, 0);
  if (FAILED(present)) RM_LOG_HRESULT(present, kDeviceObjectsSource);
  clearBoth();
  BindCurrentTargets();

  DriverLog(0, "Restoring Device Objects...\n");
  RebuildViewFromCamera();
  const float* viewport = m_transform.viewport;
  SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);

  const struct {
    int ring;
    uint32_t size;
  } kRings[] = {{0, 6144}, {1, 4096}, {3, 4096}, {2, 4096}};
  for (const auto& r : kRings) {
    const HRESULT hr = m_vertexRings[r.ring].Reserve(m_d3dDevice.Get(), r.size);
    if (FAILED(hr)) RM_LOG_HRESULT(hr, kDeviceObjectsSource);
  }
  HRESULT hr = m_indexRing.ReserveIndices(m_d3dDevice.Get(), kIndexRingSize);
  if (FAILED(hr)) RM_LOG_HRESULT(hr, kDeviceObjectsSource);
  hr = m_quadIndices.ReserveIndices(m_d3dDevice.Get(), kQuadIndexCount);
  if (FAILED(hr)) RM_LOG_HRESULT(hr, kDeviceObjectsSource);

  // Quad i is drawn as the triangles (4i, 4i+1, 4i+2) and (4i, 4i+2, 4i+3).
  void* out = nullptr;
  if (SUCCEEDED(m_quadIndices.Append(context, kQuadIndexCount, &out)) && out) {
    auto* indices = static_cast<uint16_t*>(out);
    for (uint32_t quad = 0; quad < kQuadIndexCount / 6; ++quad) {
      const auto base = static_cast<uint16_t>(4 * quad);
      uint16_t* q = indices + 6 * quad;
      q[0] = base;
      q[1] = static_cast<uint16_t>(base + 1);
      q[2] = static_cast<uint16_t>(base + 2);
      q[3] = base;
      q[4] = static_cast<uint16_t>(base + 2);
      q[5] = static_cast<uint16_t>(base + 3);
    }
    m_quadIndices.Unmap(context);
  }
  return S_OK;
}

void CDirectX::InvalidateDeviceObjects() {
  ForgetBoundState();
  for (DynamicBuffer& ring : m_vertexRings) ring.Release();
  m_indexRing.Release();
  m_quadIndices.Release();
  if (m_d3dDevice) {
    ReleaseTargetViews();
    if (m_ready) PipelineStates::UnbindPipeline(m_context.Get());
    std::fill(std::begin(m_stageViews), std::end(m_stageViews), nullptr);
  }
  // The effects stay until the device objects are deleted; their shaders
  // go with the device.
  for (const std::unique_ptr<D3DEffect>& effect : m_effects) effect->ReleaseShaders();
}

void CDirectX::DeleteDeviceObjects() {
  FreeAllTextures();
  FreeAllBuffers();
  // Samplers and render targets' depth buffers are made again on demand
  // on the next device, so no view of a released device is ever bound.
  m_samplers.Clear();
  m_depthBuffers.clear();
  // What InitDeviceObjects made holds the device; it goes with it.
  m_states.Release();
  m_whiteView.Reset();
  m_whiteTexture.Reset();
  if (m_cursorHidden) {
    plat::ShowCursor(true);
    m_cursorHidden = false;
  }
}

void CDirectX::LoadBaseShaders() {
  // A set made earlier on this device (the loads after a size or option
  // change) goes first, so that the effect list does not grow.
  FreeBuiltinEffects();
  const int32_t shaders = m_settings.shaders;
  m_settings.shaders = 1;
  LoadMaterialPrograms();
  for (int i = 0; i < kBuiltinEffectCount; ++i) {
    const BuiltinBundle bundle = BuiltinEffectBundle(i);
    m_builtinEffects[i] = kBuiltinEffects[i].vertex ? CreateVertexEffect(bundle.data, bundle.size, 0)
                                                    : CreatePixelEffect(bundle.data, bundle.size);
  }
  m_settings.shaders = shaders;
  for (int i = 0; i < kBuiltinEffectCount; ++i) {
    for (GKGLEffectHandle& handle : m_builtinHandles[i]) handle = GKGLEffectHandle{};
    GKGLEffect* effect = m_builtinEffects[i];
    if (!effect) {
      DriverLog(0, "Error: Failed to load %s shader.\n", kBuiltinEffects[i].name);
      continue;
    }
    for (int k = 0; k < kBuiltinHandles; ++k)
      if (const char* name = kBuiltinEffects[i].handles[k]) effect->GetParameterByName(name, &m_builtinHandles[i][k]);
  }
}

}  // namespace rastermill
