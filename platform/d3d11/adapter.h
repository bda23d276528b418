/*
 * Declares two reference-counted objects that hold on to their parents: an output keeps its
 * adapter, and the adapter keeps its factory, so a parent outlives its children in whatever order
 * the caller releases them.
 */
#pragma once
// The adapter (the OpenGL implementation) and its one output.
#include <memory>

#include "platform/d3d11/dxgi.h"
#include "platform/d3d11/egldisplay.h"
#include "platform/d3d11/unknown.h"

namespace kd3d11 {

class Adapter final : public ComObject<IDXGIAdapter1> {
 public:
  Adapter(IDXGIFactory1* factory, std::shared_ptr<EglDisplay> display);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  HRESULT GetParent(REFIID riid, void** ppParent) override;
  HRESULT EnumOutputs(UINT Output, IDXGIOutput** ppOutput) override;
  HRESULT GetDesc1(DXGI_ADAPTER_DESC1* pDesc) override;

  const std::shared_ptr<EglDisplay>& Display() const { return m_display; }

 private:
  // Private, so that outside code can neither delete an adapter nor put one on the stack.
  ~Adapter() override;
  IDXGIFactory1* m_factory;
  // Shared ownership keeps the EGL display alive as long as the adapter.
  std::shared_ptr<EglDisplay> m_display;
};

class Output final : public ComObject<IDXGIOutput> {
 public:
  explicit Output(IDXGIAdapter1* adapter);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  HRESULT GetParent(REFIID riid, void** ppParent) override;
  HRESULT GetDisplayModeList(DXGI_FORMAT EnumFormat, UINT Flags, UINT* pNumModes, DXGI_MODE_DESC* pDesc) override;

 private:
  ~Output() override;
  IDXGIAdapter1* m_adapter;
};

}  // namespace kd3d11
