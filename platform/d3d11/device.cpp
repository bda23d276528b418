/*
 * Creates buffers, textures and views for a Direct3D 11 device and answers its DXGI queries, with
 * the OpenGL context held in a shared DeviceCore. A creating call first passes the core's Enter,
 * which refuses foreign threads and makes the context current. Buffer and texture descriptions are
 * then checked before an object is built. The three texture calls copy their descriptions into one
 * TextureDesc and share CreateTexture. Creating calls turn exceptions into E_OUTOFMEMORY, so none
 * crosses the COM interface.
 */
#include "platform/d3d11/device.h"

#include "platform/d3d11/buffer.h"
#include "platform/d3d11/context.h"
#include "platform/d3d11/log.h"
#include "platform/d3d11/texture.h"
#include "platform/d3d11/trace.h"
#include "platform/d3d11/views.h"

namespace kd3d11 {

// The context is built from m_core because the core parameter has been moved from by then; this
// relies on m_core being declared before m_context.
Device::Device(std::shared_ptr<DeviceCore> core, IDXGIAdapter1* adapter)
    : m_core(std::move(core)), m_adapter(adapter), m_context(new Context(m_core)) {
  m_adapter->AddRef();
  // The core stores this pointer without taking a reference, so the destructor has to clear it.
  m_core->AttachDevice(this);
}

Device::~Device() {
  // Detaching comes first: children may keep the core alive, and its GetDevice must hand out null
  // rather than add a reference to a device being destroyed.
  m_core->AttachDevice(nullptr);
  m_context->Release();
  m_adapter->Release();
}

HRESULT Device::QueryInterface(REFIID riid, void** out) {
  void* found = nullptr;
  // Both IDs give the ID3D11Device base, so IUnknown has one address, as COM identity demands; the
  // DXGI IDs need the other base's pointer.
  if (riid == IID_IUnknown || riid == IID_ID3D11Device)
    found = static_cast<ID3D11Device*>(this);
  else if (riid == IID_IDXGIObject || riid == IID_IDXGIDevice || riid == IID_IDXGIDevice1)
    found = static_cast<IDXGIDevice1*>(this);
  return Answer(found, out);
}

HRESULT Device::CreateBuffer(const D3D11_BUFFER_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                             ID3D11Buffer** ppBuffer) {
  if (!m_core->Enter("CreateBuffer")) return DXGI_ERROR_INVALID_CALL;
  if (!pDesc) return E_INVALIDARG;
  try {
    const HRESULT check = Buffer::Check(*m_core, *pDesc, pInitialData);
    if (FAILED(check)) return check;
    // A null ppBuffer asks for validation only: S_FALSE says the description passed and nothing
    // was made.
    if (!ppBuffer) return S_FALSE;
    auto* buffer = new Buffer(m_core, *pDesc);
    const HRESULT hr = buffer->Initialize(pInitialData);
    if (FAILED(hr)) {
      // Gives up the half-made buffer; *ppBuffer is written only after Initialize succeeds.
      buffer->Release();
      return hr;
    }
    *ppBuffer = buffer;
    return S_OK;
  } catch (...) {
    Log("CreateBuffer: out of memory");
    return E_OUTOFMEMORY;
  }
}

// Takes the merged description and the public call's name, which is used for tracing and logging.
// A null out stops after the check with S_FALSE.
HRESULT Device::CreateTexture(TextureDesc desc, const D3D11_SUBRESOURCE_DATA* initial, void** out, const char* call) {
  if (!m_core->Enter(call)) return DXGI_ERROR_INVALID_CALL;
  try {
    const HRESULT check = CheckTextureDesc(*m_core, desc, initial, call);
    if (FAILED(check)) return check;
    if (!out) return S_FALSE;
    return CreateTextureObject(m_core, desc, initial, out);
  } catch (...) {
    Log("%s: out of memory", call);
    return E_OUTOFMEMORY;
  }
}

HRESULT Device::CreateTexture1D(const D3D11_TEXTURE1D_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                                ID3D11Texture1D** ppTexture1D) {
  // Tested before Enter, so a null description gives E_INVALIDARG on any thread, while
  // CreateBuffer tests the thread first.
  if (!pDesc) return E_INVALIDARG;
  TextureDesc d;
  d.dimension = D3D11_RESOURCE_DIMENSION_TEXTURE1D;
  d.width = pDesc->Width, d.mipLevels = pDesc->MipLevels, d.arraySize = pDesc->ArraySize;
  d.format = pDesc->Format, d.usage = pDesc->Usage, d.bindFlags = pDesc->BindFlags;
  d.cpuAccessFlags = pDesc->CPUAccessFlags, d.miscFlags = pDesc->MiscFlags;
  void* made = nullptr;
  const HRESULT hr = CreateTexture(d, pInitialData, ppTexture1D ? &made : nullptr, "CreateTexture1D");
  // Compared with S_OK rather than tested by SUCCEEDED: S_FALSE comes back when ppTexture1D is
  // null, and writing through it would crash. The void pointer is read back as ID3D11Resource,
  // then narrowed.
  if (hr == S_OK) *ppTexture1D = static_cast<ID3D11Texture1D*>(static_cast<ID3D11Resource*>(made));
  return hr;
}

HRESULT Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                                ID3D11Texture2D** ppTexture2D) {
  if (!pDesc) return E_INVALIDARG;
  TextureDesc d;
  d.dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
  d.width = pDesc->Width, d.height = pDesc->Height, d.mipLevels = pDesc->MipLevels, d.arraySize = pDesc->ArraySize;
  d.format = pDesc->Format, d.sample = pDesc->SampleDesc, d.usage = pDesc->Usage, d.bindFlags = pDesc->BindFlags;
  d.cpuAccessFlags = pDesc->CPUAccessFlags, d.miscFlags = pDesc->MiscFlags;
  void* made = nullptr;
  const HRESULT hr = CreateTexture(d, pInitialData, ppTexture2D ? &made : nullptr, "CreateTexture2D");
  if (hr == S_OK) *ppTexture2D = static_cast<ID3D11Texture2D*>(static_cast<ID3D11Resource*>(made));
  return hr;
}

HRESULT Device::CreateTexture3D(const D3D11_TEXTURE3D_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                                ID3D11Texture3D** ppTexture3D) {
  if (!pDesc) return E_INVALIDARG;
  TextureDesc d;
  d.dimension = D3D11_RESOURCE_DIMENSION_TEXTURE3D;
  // The 3D description has no array size or sample description, so those fields of d keep their
  // initial values.
  d.width = pDesc->Width, d.height = pDesc->Height, d.depth = pDesc->Depth, d.mipLevels = pDesc->MipLevels;
  d.format = pDesc->Format, d.usage = pDesc->Usage, d.bindFlags = pDesc->BindFlags;
  d.cpuAccessFlags = pDesc->CPUAccessFlags, d.miscFlags = pDesc->MiscFlags;
  void* made = nullptr;
  const HRESULT hr = CreateTexture(d, pInitialData, ppTexture3D ? &made : nullptr, "CreateTexture3D");
  if (hr == S_OK) *ppTexture3D = static_cast<ID3D11Texture3D*>(static_cast<ID3D11Resource*>(made));
  return hr;
}

HRESULT Device::CreateShaderResourceView(ID3D11Resource* pResource, const D3D11_SHADER_RESOURCE_VIEW_DESC* pDesc,
                                         ID3D11ShaderResourceView** ppSRView) {
  if (!m_core->Enter("CreateShaderResourceView")) return DXGI_ERROR_INVALID_CALL;
  if (!pResource) return E_INVALIDARG;
  try {
    return ShaderResourceView::Create(m_core, pResource, pDesc, ppSRView);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT Device::CreateRenderTargetView(ID3D11Resource* pResource, const D3D11_RENDER_TARGET_VIEW_DESC* pDesc,
                                       ID3D11RenderTargetView** ppRTView) {
  if (!m_core->Enter("CreateRenderTargetView")) return DXGI_ERROR_INVALID_CALL;
  if (!pResource) return E_INVALIDARG;
  try {
    return RenderTargetView::Create(m_core, pResource, pDesc, ppRTView);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT Device::CreateDepthStencilView(ID3D11Resource* pResource, const D3D11_DEPTH_STENCIL_VIEW_DESC* pDesc,
                                       ID3D11DepthStencilView** ppDepthStencilView) {
  if (!m_core->Enter("CreateDepthStencilView")) return DXGI_ERROR_INVALID_CALL;
  if (!pResource) return E_INVALIDARG;
  try {
    return DepthStencilView::Create(m_core, pResource, pDesc, ppDepthStencilView);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT Device::CheckMultisampleQualityLevels(DXGI_FORMAT Format, UINT SampleCount, UINT* pNumQualityLevels) {
  Trace("CheckMultisampleQualityLevels");
  if (!pNumQualityLevels) return E_INVALIDARG;
  *pNumQualityLevels = 0;
  // Counts 1 to 32 are in range; 0 or 33 fails, with the output already set to 0.
  if (SampleCount == 0 || SampleCount > 32) return E_FAIL;
  const FormatInfo* format = FindFormat(Format);
  // An unknown or block-compressed format is a valid question with the answer 0, not an error.
  // Otherwise a supported count has exactly one quality level; a count of 1 is always supported.
  if (!format || format->compressed) return S_OK;
  *pNumQualityLevels = m_core->SampleCountSupported(SampleCount) ? 1 : 0;
  return S_OK;
}

void Device::GetImmediateContext(ID3D11DeviceContext** ppImmediateContext) {
  HandOut<ID3D11DeviceContext>(m_context, ppImmediateContext);
}

HRESULT Device::GetParent(REFIID riid, void** ppParent) {
  if (!ppParent) return E_INVALIDARG;
  // The adapter's own QueryInterface decides which parent interfaces are available.
  return m_adapter->QueryInterface(riid, ppParent);
}

HRESULT Device::GetAdapter(IDXGIAdapter** pAdapter) {
  if (!pAdapter) return E_INVALIDARG;
  HandOut<IDXGIAdapter>(m_adapter, pAdapter);
  return S_OK;
}

HRESULT Device::SetMaximumFrameLatency(UINT MaxLatency) {
  Trace("SetMaximumFrameLatency");
  if (MaxLatency > 16) return DXGI_ERROR_INVALID_CALL;
  // Zero restores the default of 3 frames; 1 to 16 are stored as given, and 17 has been refused
  // above.
  m_core->SetMaxFrameLatency(MaxLatency == 0 ? 3 : MaxLatency);
  return S_OK;
}

HRESULT Device::GetMaximumFrameLatency(UINT* pMaxLatency) {
  if (!pMaxLatency) return DXGI_ERROR_INVALID_CALL;
  *pMaxLatency = m_core->MaxFrameLatency();
  return S_OK;
}

// Asks for ID3D11Device first, then uses dynamic_cast to tell this class from another
// implementation of the interface.
Device* AsDevice(IUnknown* object) {
  if (!object) return nullptr;
  ID3D11Device* device = nullptr;
  if (FAILED(object->QueryInterface(IID_ID3D11Device, reinterpret_cast<void**>(&device))) || !device) return nullptr;
  Device* ours = dynamic_cast<Device*>(device);
  // Drops the reference QueryInterface added, so the result is borrowed: the caller's own
  // reference must keep the device alive.
  device->Release();
  return ours;
}

}  // namespace kd3d11
