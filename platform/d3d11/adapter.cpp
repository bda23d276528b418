#include "platform/d3d11/adapter.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/d3d11/testhooks.h"
#include "platform/d3d11/trace.h"

namespace kd3d11 {

Adapter::Adapter(IDXGIFactory1* factory, std::shared_ptr<EglDisplay> display)
    : m_factory(factory), m_display(std::move(display)) {
  m_factory->AddRef();
}

Adapter::~Adapter() { m_factory->Release(); }

HRESULT Adapter::QueryInterface(REFIID riid, void** out) {
  const bool known =
      riid == IID_IUnknown || riid == IID_IDXGIObject || riid == IID_IDXGIAdapter || riid == IID_IDXGIAdapter1;
  return Answer(known ? static_cast<IDXGIAdapter1*>(this) : nullptr, out);
}

HRESULT Adapter::GetParent(REFIID riid, void** ppParent) {
  if (!ppParent) return E_INVALIDARG;
  return m_factory->QueryInterface(riid, ppParent);
}

HRESULT Adapter::EnumOutputs(UINT Output, IDXGIOutput** ppOutput) {
  Trace("EnumOutputs");
  if (!ppOutput) return E_INVALIDARG;
  *ppOutput = nullptr;
  if (Output != 0) return DXGI_ERROR_NOT_FOUND;
  *ppOutput = new class Output(this);
  return S_OK;
}

HRESULT Adapter::GetDesc1(DXGI_ADAPTER_DESC1* pDesc) {
  Trace("GetDesc1");
  if (!pDesc) return E_INVALIDARG;
  const Config config = GetConfig();
  std::memset(pDesc, 0, sizeof *pDesc);
  std::u16string text = config.adapterDescription;
  if (text.empty())
    for (char c : m_display->Info().renderer) text.push_back(static_cast<unsigned char>(c));
  const size_t n = std::min(text.size(), std::size(pDesc->Description) - 1);
  std::copy_n(text.begin(), n, pDesc->Description);
  pDesc->VendorId = config.vendorId;
  pDesc->DeviceId = config.deviceId;
  pDesc->SubSysId = config.subSysId;
  pDesc->Revision = config.revision;
  pDesc->DedicatedVideoMemory = config.dedicatedVideoMemory;
  pDesc->DedicatedSystemMemory = config.dedicatedSystemMemory;
  pDesc->SharedSystemMemory = config.sharedSystemMemory;
  if (!pDesc->SharedSystemMemory) {
    // As the system does: half the machine's memory may be shared.
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) pDesc->SharedSystemMemory = static_cast<SIZE_T>(pages) * pageSize / 2;
  }
  pDesc->AdapterLuid = {1, 0};
  // The OpenGL implementation counts as hardware, even Mesa's llvmpipe.
  pDesc->Flags = DXGI_ADAPTER_FLAG_NONE;
  return S_OK;
}

Output::Output(IDXGIAdapter1* adapter) : m_adapter(adapter) { m_adapter->AddRef(); }

Output::~Output() { m_adapter->Release(); }

HRESULT Output::QueryInterface(REFIID riid, void** out) {
  const bool known = riid == IID_IUnknown || riid == IID_IDXGIObject || riid == IID_IDXGIOutput;
  return Answer(known ? static_cast<IDXGIOutput*>(this) : nullptr, out);
}

HRESULT Output::GetParent(REFIID riid, void** ppParent) {
  if (!ppParent) return E_INVALIDARG;
  return m_adapter->QueryInterface(riid, ppParent);
}

HRESULT Output::GetDisplayModeList(DXGI_FORMAT EnumFormat, UINT, UINT* pNumModes, DXGI_MODE_DESC* pDesc) {
  Trace("GetDisplayModeList");
  if (!pNumModes) return DXGI_ERROR_INVALID_CALL;
  // The desktop's modes are 32-bit colour, offered in either byte order.
  std::vector<DXGI_MODE_DESC> modes;
  if (EnumFormat == DXGI_FORMAT_B8G8R8A8_UNORM || EnumFormat == DXGI_FORMAT_R8G8B8A8_UNORM) {
    for (DXGI_MODE_DESC mode : GetConfig().outputModes) {
      if (mode.Format != DXGI_FORMAT_B8G8R8A8_UNORM && mode.Format != DXGI_FORMAT_R8G8B8A8_UNORM) continue;
      mode.Format = EnumFormat;
      modes.push_back(mode);
    }
  }
  const auto count = static_cast<UINT>(modes.size());
  if (!pDesc) {
    *pNumModes = count;
    return S_OK;
  }
  const UINT written = std::min(*pNumModes, count);
  std::copy_n(modes.begin(), written, pDesc);
  *pNumModes = written;
  return written < count ? DXGI_ERROR_MORE_DATA : S_OK;
}

}  // namespace kd3d11
