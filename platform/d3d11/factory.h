#pragma once
// The DXGI factory: lists the one adapter OpenGL offers and makes swap chains.
#include <memory>

#include "platform/d3d11/dxgi.h"
#include "platform/d3d11/egldisplay.h"
#include "platform/d3d11/unknown.h"

namespace kd3d11 {

class Factory final : public ComObject<IDXGIFactory1> {
 public:
  // A null display: a machine without a usable OpenGL, which has no adapter.
  explicit Factory(std::shared_ptr<EglDisplay> display) : m_display(std::move(display)) {}

  HRESULT QueryInterface(REFIID riid, void** out) override;
  HRESULT GetParent(REFIID riid, void** ppParent) override;
  HRESULT CreateSwapChain(IUnknown* pDevice, DXGI_SWAP_CHAIN_DESC* pDesc, IDXGISwapChain** ppSwapChain) override;
  HRESULT EnumAdapters1(UINT Adapter, IDXGIAdapter1** ppAdapter) override;

 private:
  ~Factory() override = default;
  std::shared_ptr<EglDisplay> m_display;
};

}  // namespace kd3d11
