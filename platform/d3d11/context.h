#pragma once
// The immediate context: output-merger targets, clears, Map and Unmap,
// updates, copies and resolves. What it binds it holds a reference to.
#include <array>
#include <memory>

#include "platform/d3d11/d3d11.h"
#include "platform/d3d11/devicecore.h"
#include "platform/d3d11/unknown.h"

namespace kd3d11 {

class RenderTargetView;
class DepthStencilView;

class Context final : public ComObject<ID3D11DeviceContext> {
 public:
  static constexpr UINT kMaxRenderTargets = 8;

  explicit Context(std::shared_ptr<DeviceCore> core);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  void GetDevice(ID3D11Device** out) override { m_core->GetDevice(out); }

  void ClearState() override;
  void Flush() override;
  void OMSetRenderTargets(UINT NumViews, ID3D11RenderTargetView* const* ppRenderTargetViews,
                          ID3D11DepthStencilView* pDepthStencilView) override;
  void OMGetRenderTargets(UINT NumViews, ID3D11RenderTargetView** ppRenderTargetViews,
                          ID3D11DepthStencilView** ppDepthStencilView) override;
  void ClearRenderTargetView(ID3D11RenderTargetView* pRenderTargetView, const FLOAT ColorRGBA[4]) override;
  void ClearDepthStencilView(ID3D11DepthStencilView* pDepthStencilView, UINT ClearFlags, FLOAT Depth,
                             UINT8 Stencil) override;
  HRESULT Map(ID3D11Resource* pResource, UINT Subresource, D3D11_MAP MapType, UINT MapFlags,
              D3D11_MAPPED_SUBRESOURCE* pMappedResource) override;
  void Unmap(ID3D11Resource* pResource, UINT Subresource) override;
  void UpdateSubresource(ID3D11Resource* pDstResource, UINT DstSubresource, const D3D11_BOX* pDstBox,
                         const void* pSrcData, UINT SrcRowPitch, UINT SrcDepthPitch) override;
  void CopyResource(ID3D11Resource* pDstResource, ID3D11Resource* pSrcResource) override;
  void ResolveSubresource(ID3D11Resource* pDstResource, UINT DstSubresource, ID3D11Resource* pSrcResource,
                          UINT SrcSubresource, DXGI_FORMAT Format) override;
  void GenerateMips(ID3D11ShaderResourceView* pShaderResourceView) override;

 private:
  ~Context() override;
  // Attaches the bound targets to the output-merger framebuffer.
  void ApplyTargets();

  std::shared_ptr<DeviceCore> m_core;
  GLuint m_outputFramebuffer = 0;
  std::array<RenderTargetView*, kMaxRenderTargets> m_targets{};
  DepthStencilView* m_depthStencil = nullptr;
};

}  // namespace kd3d11
