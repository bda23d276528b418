#include "platform/d3d11/swapchain.h"

#include <algorithm>

#include "platform/d3d11/adapter.h"
#include "platform/d3d11/log.h"
#include "platform/d3d11/texture.h"
#include "platform/d3d11/trace.h"
#include "platform/d3d11/windowlink.h"

namespace kd3d11 {
namespace {

// The size a window's client area is, or this when nothing knows it.
constexpr UINT kUnknownWindowWidth = 640;
constexpr UINT kUnknownWindowHeight = 480;
constexpr UINT kMaxBuffers = 16;

bool PresentableFormat(DXGI_FORMAT format) {
  switch (format) {
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    case DXGI_FORMAT_R10G10B10A2_UNORM:
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
      return true;
    default:
      return false;
  }
}

}  // namespace

HRESULT SwapChain::Check(Device& device, const DXGI_SWAP_CHAIN_DESC& d) {
  if (!d.OutputWindow) {
    Log("CreateSwapChain: no output window");
    return DXGI_ERROR_INVALID_CALL;
  }
  if (d.BufferCount == 0 || d.BufferCount > kMaxBuffers) {
    Log("CreateSwapChain: %u buffers", d.BufferCount);
    return DXGI_ERROR_INVALID_CALL;
  }
  if (!PresentableFormat(d.BufferDesc.Format)) {
    Log("CreateSwapChain: format %d cannot be presented", static_cast<int>(d.BufferDesc.Format));
    return E_INVALIDARG;
  }
  if (d.SampleDesc.Count == 0 || d.SampleDesc.Quality != 0 ||
      !device.Core()->SampleCountSupported(d.SampleDesc.Count)) {
    Log("CreateSwapChain: %u samples at quality %u are not available", d.SampleDesc.Count, d.SampleDesc.Quality);
    return E_INVALIDARG;
  }
  const UINT maxSize = device.Core()->MaxTextureDimension(D3D11_RESOURCE_DIMENSION_TEXTURE2D, false);
  if (d.BufferDesc.Width > maxSize || d.BufferDesc.Height > maxSize) {
    Log("CreateSwapChain: %ux%u is beyond the largest texture", d.BufferDesc.Width, d.BufferDesc.Height);
    return E_INVALIDARG;
  }
  return S_OK;
}

SwapChain::SwapChain(IDXGIFactory1* factory, Device* device, const DXGI_SWAP_CHAIN_DESC& desc)
    : m_factory(factory), m_device(device), m_core(device->Core()), m_desc(desc), m_link(&CurrentWindowLink()) {
  m_factory->AddRef();
  static_cast<ID3D11Device*>(m_device)->AddRef();
}

HRESULT SwapChain::Initialize() {
  UINT width = m_desc.BufferDesc.Width, height = m_desc.BufferDesc.Height;
  if (!width || !height) {
    UINT w = 0, h = 0;
    if (!m_link->ClientSize(m_desc.OutputWindow, w, h) || !w || !h) w = kUnknownWindowWidth, h = kUnknownWindowHeight;
    if (!width) width = w;
    if (!height) height = h;
  }
  m_desc.BufferDesc.Width = width;
  m_desc.BufferDesc.Height = height;
  HRESULT hr = MakePresentTarget(m_core, m_desc.OutputWindow, m_target);
  if (FAILED(hr)) return hr;
  hr = MakeBackBuffer();
  if (FAILED(hr)) return hr;
  m_link->WatchKeys(m_desc.OutputWindow, &SwapChain::OnKey, this);
  if (!m_desc.Windowed) {
    m_desc.Windowed = TRUE;
    return SetFullscreenState(TRUE, nullptr);
  }
  return S_OK;
}

SwapChain::~SwapChain() {
  m_link->UnwatchKeys(m_desc.OutputWindow, this);
  // Released in full screen: the window comes back as Alt+Enter brings it.
  if (m_fullscreen) ShowWindowed();
  if (m_backBuffer) m_backBuffer->Release();
  static_cast<ID3D11Device*>(m_device)->Release();
  m_factory->Release();
}

HRESULT SwapChain::MakeBackBuffer() {
  D3D11_TEXTURE2D_DESC t{};
  t.Width = m_desc.BufferDesc.Width;
  t.Height = m_desc.BufferDesc.Height;
  t.MipLevels = 1;
  t.ArraySize = 1;
  t.Format = m_desc.BufferDesc.Format;
  t.SampleDesc = m_desc.SampleDesc;
  t.Usage = D3D11_USAGE_DEFAULT;
  t.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
  ID3D11Texture2D* texture = nullptr;
  const HRESULT hr = m_device->CreateTexture2D(&t, nullptr, &texture);
  if (FAILED(hr)) {
    Log("swap chain: no back buffer of %ux%u (0x%08x)", t.Width, t.Height, static_cast<unsigned>(hr));
    return hr;
  }
  if (m_backBuffer) m_backBuffer->Release();
  m_backBuffer = texture;
  return S_OK;
}

HRESULT SwapChain::QueryInterface(REFIID riid, void** out) {
  const bool known =
      riid == IID_IUnknown || riid == IID_IDXGIObject || riid == IID_IDXGIDeviceSubObject || riid == IID_IDXGISwapChain;
  return Answer(known ? static_cast<IDXGISwapChain*>(this) : nullptr, out);
}

HRESULT SwapChain::GetParent(REFIID riid, void** ppParent) {
  if (!ppParent) return E_INVALIDARG;
  return m_factory->QueryInterface(riid, ppParent);
}

HRESULT SwapChain::GetDevice(REFIID riid, void** ppDevice) {
  if (!ppDevice) return E_INVALIDARG;
  return static_cast<ID3D11Device*>(m_device)->QueryInterface(riid, ppDevice);
}

HRESULT SwapChain::Present(UINT SyncInterval, UINT Flags) {
  if (!m_core->Enter("Present")) return DXGI_ERROR_INVALID_CALL;
  if (FAILED(m_core->RemovedReason())) return m_core->RemovedReason();
  const HRESULT injected = GetConfig().presentResult;
  if (FAILED(injected)) {
    if (injected == DXGI_ERROR_DEVICE_REMOVED || injected == DXGI_ERROR_DEVICE_RESET ||
        injected == DXGI_ERROR_DEVICE_HUNG)
      m_core->SetRemoved(injected);
    Log("Present: answering 0x%08x as configured", static_cast<unsigned>(injected));
    return injected;
  }
  if (Flags & DXGI_PRESENT_TEST) return S_OK;
  if (SyncInterval > 4) {
    Log("Present: a sync interval of %u", SyncInterval);
    return DXGI_ERROR_INVALID_CALL;
  }
  // A full-screen window covers its output as the window system has it,
  // whatever the mode's shape: the picture keeps its own.
  const HRESULT hr = m_target->Show(*m_core, *AsTexture(m_backBuffer), SyncInterval, m_fullscreen);
  // Showing may bind and set OpenGL state of its own; the next draw sets
  // what it needs again.
  m_core->State().Forget();
  if (FAILED(hr)) return hr;
  ++m_presentCount;
  return S_OK;
}

HRESULT SwapChain::GetBuffer(UINT Buffer, REFIID riid, void** ppSurface) {
  Trace("GetBuffer");
  if (!ppSurface) return E_INVALIDARG;
  *ppSurface = nullptr;
  // With the discard effect only the first buffer can be reached.
  if (Buffer != 0) return DXGI_ERROR_INVALID_CALL;
  return m_backBuffer->QueryInterface(riid, ppSurface);
}

HRESULT SwapChain::SetFullscreenState(BOOL Fullscreen, IDXGIOutput*) {
  Trace("SetFullscreenState");
  const bool wanted = Fullscreen != FALSE;
  if (wanted == m_fullscreen) return S_OK;
  if (!wanted) {
    ShowWindowed();
    return S_OK;
  }
  const HWND window = m_desc.OutputWindow;
  if (!m_link->ClientSize(window, m_windowedWidth, m_windowedHeight))
    m_windowedWidth = m_desc.BufferDesc.Width, m_windowedHeight = m_desc.BufferDesc.Height;
  // The display takes the mode last asked for, or the back buffer's size;
  // where the window system decides, the window covers its output.
  UINT width = m_targetWidth ? m_targetWidth : m_desc.BufferDesc.Width;
  UINT height = m_targetHeight ? m_targetHeight : m_desc.BufferDesc.Height;
  m_link->FullscreenClientSize(window, width, height);
  m_fullscreen = true;
  m_desc.Windowed = FALSE;
  m_link->SetFullscreenWindowState(window, true);
  m_link->ApplyClientSize(window, width, height);
  return S_OK;
}

void SwapChain::ShowWindowed() {
  const HWND window = m_desc.OutputWindow;
  // The mode in use (the target last asked for) may have another shape than
  // the window had before it went full screen (a Resolution chosen in full
  // screen); the back buffer keeps the mode's size, so a window of the old
  // shape would show it squashed. The window takes the mode's size, one the
  // output holds whole, in its middle; without a mode asked for, the size it
  // had.
  UINT width = m_targetWidth ? m_targetWidth : m_windowedWidth;
  UINT height = m_targetHeight ? m_targetHeight : m_windowedHeight;
  m_fullscreen = false;
  m_desc.Windowed = TRUE;
  m_link->SetFullscreenWindowState(window, false);
  m_link->FitWindowed(window, width, height);
  m_link->ApplyClientSize(window, width, height);
}

HRESULT SwapChain::GetFullscreenState(BOOL* pFullscreen, IDXGIOutput** ppTarget) {
  if (pFullscreen) *pFullscreen = m_fullscreen ? TRUE : FALSE;
  if (ppTarget) {
    *ppTarget = nullptr;
    if (m_fullscreen) {
      IDXGIAdapter* adapter = nullptr;
      if (SUCCEEDED(m_device->GetAdapter(&adapter))) {
        adapter->EnumOutputs(0, ppTarget);
        adapter->Release();
      }
    }
  }
  return S_OK;
}

HRESULT SwapChain::GetDesc(DXGI_SWAP_CHAIN_DESC* pDesc) {
  if (!pDesc) return E_INVALIDARG;
  *pDesc = m_desc;
  return S_OK;
}

HRESULT SwapChain::ResizeBuffers(UINT BufferCount, UINT Width, UINT Height, DXGI_FORMAT NewFormat,
                                 UINT SwapChainFlags) {
  if (!m_core->Enter("ResizeBuffers")) return DXGI_ERROR_INVALID_CALL;
  // Every reference to the old back buffer (and so every view of it) must be
  // gone, as DXGI demands.
  m_backBuffer->AddRef();
  const ULONG references = m_backBuffer->Release();
  if (references > 1) {
    Log("ResizeBuffers: %u references to the back buffer remain", references - 1);
    return DXGI_ERROR_INVALID_CALL;
  }
  if (BufferCount > kMaxBuffers) return DXGI_ERROR_INVALID_CALL;
  if (NewFormat != DXGI_FORMAT_UNKNOWN && !PresentableFormat(NewFormat)) return E_INVALIDARG;
  if (!Width || !Height) {
    UINT w = 0, h = 0;
    if (!m_link->ClientSize(m_desc.OutputWindow, w, h) || !w || !h)
      w = m_desc.BufferDesc.Width, h = m_desc.BufferDesc.Height;
    if (!Width) Width = w;
    if (!Height) Height = h;
  }
  const DXGI_SWAP_CHAIN_DESC old = m_desc;
  if (BufferCount) m_desc.BufferCount = BufferCount;
  if (NewFormat != DXGI_FORMAT_UNKNOWN) m_desc.BufferDesc.Format = NewFormat;
  m_desc.BufferDesc.Width = Width;
  m_desc.BufferDesc.Height = Height;
  m_desc.Flags = SwapChainFlags;
  const HRESULT hr = MakeBackBuffer();
  if (FAILED(hr)) m_desc = old;
  return hr;
}

HRESULT SwapChain::ResizeTarget(const DXGI_MODE_DESC* pNewTargetParameters) {
  Trace("ResizeTarget");
  if (!pNewTargetParameters) return DXGI_ERROR_INVALID_CALL;
  UINT width = pNewTargetParameters->Width, height = pNewTargetParameters->Height;
  if (!width || !height) {
    // Zero keeps the present size, as the window has it.
    UINT w = 0, h = 0;
    if (!m_link->ClientSize(m_desc.OutputWindow, w, h)) w = m_desc.BufferDesc.Width, h = m_desc.BufferDesc.Height;
    if (!width) width = w;
    if (!height) height = h;
  }
  m_targetWidth = width;
  m_targetHeight = height;
  // A window the window system shows full screen keeps covering its output;
  // a window takes the place and size a window coming back from full screen
  // gets, so that one of the output's own size (a game started in a window)
  // lies whole on the output, with its frame.
  if (m_fullscreen)
    m_link->FullscreenClientSize(m_desc.OutputWindow, width, height);
  else
    m_link->FitWindowed(m_desc.OutputWindow, width, height);
  m_link->ApplyClientSize(m_desc.OutputWindow, width, height);
  return S_OK;
}

HRESULT SwapChain::GetLastPresentCount(UINT* pLastPresentCount) {
  if (!pLastPresentCount) return E_INVALIDARG;
  *pLastPresentCount = m_presentCount;
  return S_OK;
}

void SwapChain::OnKey(void* self, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Alt+Enter, not its auto-repeat, switches between window and full screen.
  constexpr intptr_t kRepeatBit = intptr_t{1} << 30;
  if (message != kWmSysKeyDown || wParam != kVkReturn || (lParam & kRepeatBit)) return;
  auto* chain = static_cast<SwapChain*>(self);
  chain->SetFullscreenState(chain->m_fullscreen ? FALSE : TRUE, nullptr);
}

HRESULT SwapChain::ReadBack(std::vector<uint8_t>& bgra, UINT& width, UINT& height) {
  if (!m_core->Enter("ReadBackBuffer")) return DXGI_ERROR_INVALID_CALL;
  D3D11_TEXTURE2D_DESC d{};
  m_backBuffer->GetDesc(&d);
  ID3D11Texture2D* source = m_backBuffer;
  source->AddRef();
  if (d.SampleDesc.Count > 1) {
    D3D11_TEXTURE2D_DESC single = d;
    single.SampleDesc = {1, 0};
    single.BindFlags = D3D11_BIND_RENDER_TARGET;
    ID3D11Texture2D* resolved = nullptr;
    HRESULT hr = m_device->CreateTexture2D(&single, nullptr, &resolved);
    if (FAILED(hr)) {
      source->Release();
      return hr;
    }
    ID3D11DeviceContext* context = nullptr;
    m_device->GetImmediateContext(&context);
    context->ResolveSubresource(resolved, 0, source, 0, d.Format);
    context->Release();
    source->Release();
    source = resolved;
  }
  Texture* texture = AsTexture(source);
  std::vector<uint8_t> texels(texture->Layout().At(0).size);
  const FormatInfo& f = texture->Storage();
  const HRESULT hr = texture->ReadFromGL(0, texels.data());
  source->Release();
  if (FAILED(hr)) return hr;
  if (f.bytes != 4 || f.transferType != GL_UNSIGNED_BYTE) return E_NOTIMPL;
  width = d.Width, height = d.Height;
  bgra.assign(static_cast<size_t>(width) * height * 4, 0);
  const bool swap = f.transferFormat == GL_RGBA;
  for (size_t i = 0; i + 4 <= bgra.size(); i += 4) {
    bgra[i] = texels[i + (swap ? 2 : 0)];
    bgra[i + 1] = texels[i + 1];
    bgra[i + 2] = texels[i + (swap ? 0 : 2)];
    bgra[i + 3] = texels[i + 3];
  }
  return S_OK;
}

SwapChain* AsSwapChain(IDXGISwapChain* swapChain) { return dynamic_cast<SwapChain*>(swapChain); }

}  // namespace kd3d11
