/*
 * Answers a DXGI client's interface queries, lists at most one adapter and makes swap chains. The
 * display given to the constructor decides whether there is an adapter, and the factory hands it
 * on to that adapter. A swap chain is made in two steps, construction and Initialize, and reaches
 * the caller only after both succeed.
 */
#include "platform/d3d11/factory.h"

#include "platform/d3d11/adapter.h"
#include "platform/d3d11/device.h"
#include "platform/d3d11/log.h"
#include "platform/d3d11/swapchain.h"
#include "platform/d3d11/testhooks.h"
#include "platform/d3d11/trace.h"

namespace kd3d11 {

HRESULT Factory::QueryInterface(REFIID riid, void** out) {
  const bool known =
      riid == IID_IUnknown || riid == IID_IDXGIObject || riid == IID_IDXGIFactory || riid == IID_IDXGIFactory1;
  return Answer(known ? static_cast<IDXGIFactory1*>(this) : nullptr, out);
}

HRESULT Factory::GetParent(REFIID, void** ppParent) {
  if (ppParent) *ppParent = nullptr;
  return E_NOINTERFACE;
}

HRESULT Factory::EnumAdapters1(UINT Adapter, IDXGIAdapter1** ppAdapter) {
  Trace("EnumAdapters1");
  if (!ppAdapter) return E_INVALIDARG;
  *ppAdapter = nullptr;
  // Index 1 answers DXGI_ERROR_NOT_FOUND, which ends the usual loop counting up from 0. Without a
  // display, index 0 does so too.
  if (Adapter != 0 || !m_display) return DXGI_ERROR_NOT_FOUND;
  try {
    *ppAdapter = new class Adapter(this, m_display);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT Factory::CreateSwapChain(IUnknown* pDevice, DXGI_SWAP_CHAIN_DESC* pDesc, IDXGISwapChain** ppSwapChain) {
  Trace("CreateSwapChain");
  if (!ppSwapChain || !pDesc || !pDevice) return DXGI_ERROR_INVALID_CALL;
  *ppSwapChain = nullptr;
  Device* device = AsDevice(pDevice);
  if (!device) {
    Log("CreateSwapChain: not a device of this layer");
    return E_INVALIDARG;
  }
  // A configured failure is answered before the device is entered or the description checked, so
  // it depends on neither.
  const HRESULT injected = GetConfig().swapChainResult;
  if (FAILED(injected)) {
    Log("CreateSwapChain: answering 0x%08x as configured", static_cast<unsigned>(injected));
    return injected;
  }
  if (!device->Core()->Enter(nullptr)) return DXGI_ERROR_INVALID_CALL;
  HRESULT hr = SwapChain::Check(*device, *pDesc);
  if (FAILED(hr)) return hr;
  try {
    auto* chain = new SwapChain(this, device, *pDesc);
    hr = chain->Initialize();
    if (FAILED(hr)) {
      // Drops the reference held since construction; *ppSwapChain is still null here, so the
      // caller never sees the failed chain.
      chain->Release();
      return hr;
    }
    *ppSwapChain = chain;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace kd3d11
