#pragma once
// A swap chain: one back buffer (an OpenGL texture) presented to its
// window, the window's full-screen state, and Alt+Enter on that window.
#include <memory>
#include <vector>

#include "platform/d3d11/d3d11.h"
#include "platform/d3d11/device.h"
#include "platform/d3d11/presenttarget.h"
#include "platform/d3d11/testhooks.h"
#include "platform/d3d11/unknown.h"

namespace kd3d11 {

class Texture;

class SwapChain final : public ComObject<IDXGISwapChain> {
 public:
  // Checks the description; E_INVALIDARG or DXGI_ERROR_INVALID_CALL (logged)
  // when DXGI would refuse it.
  static HRESULT Check(Device& device, const DXGI_SWAP_CHAIN_DESC& desc);
  SwapChain(IDXGIFactory1* factory, Device* device, const DXGI_SWAP_CHAIN_DESC& desc);
  HRESULT Initialize();

  HRESULT QueryInterface(REFIID riid, void** out) override;
  HRESULT GetParent(REFIID riid, void** ppParent) override;
  HRESULT GetDevice(REFIID riid, void** ppDevice) override;
  HRESULT Present(UINT SyncInterval, UINT Flags) override;
  HRESULT GetBuffer(UINT Buffer, REFIID riid, void** ppSurface) override;
  HRESULT SetFullscreenState(BOOL Fullscreen, IDXGIOutput* pTarget) override;
  HRESULT GetFullscreenState(BOOL* pFullscreen, IDXGIOutput** ppTarget) override;
  HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* pDesc) override;
  HRESULT ResizeBuffers(UINT BufferCount, UINT Width, UINT Height, DXGI_FORMAT NewFormat, UINT SwapChainFlags) override;
  HRESULT ResizeTarget(const DXGI_MODE_DESC* pNewTargetParameters) override;
  HRESULT GetLastPresentCount(UINT* pLastPresentCount) override;

  UINT PresentCount() const { return m_presentCount; }
  bool SharesMemory() const { return m_target && m_target->SharesMemory(); }
  HRESULT ReadBack(std::vector<uint8_t>& bgra, UINT& width, UINT& height);

 private:
  ~SwapChain() override;
  HRESULT MakeBackBuffer();
  // Out of full screen: the window system's state and the window's size.
  void ShowWindowed();
  static void OnKey(void* self, uint32_t message, uintptr_t wParam, intptr_t lParam);

  IDXGIFactory1* m_factory;
  Device* m_device;
  std::shared_ptr<DeviceCore> m_core;
  DXGI_SWAP_CHAIN_DESC m_desc;
  ID3D11Texture2D* m_backBuffer = nullptr;
  std::unique_ptr<PresentTarget> m_target;
  WindowLink* m_link;
  bool m_fullscreen = false;
  UINT m_windowedWidth = 0, m_windowedHeight = 0;
  UINT m_targetWidth = 0, m_targetHeight = 0;
  UINT m_presentCount = 0;
};

SwapChain* AsSwapChain(IDXGISwapChain* swapChain);

}  // namespace kd3d11
