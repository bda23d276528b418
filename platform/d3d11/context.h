/*
 * Declares the one object through which an application binds state, moves data and draws. Most
 * pipeline setters only record into m_draw and raise dirty bits; a draw then calls PrepareDraw,
 * which hands that record to m_pipeline to be applied. Render targets are the exception:
 * OMSetRenderTargets puts them on m_outputFramebuffer at once. The method bodies are spread over
 * context.cpp, contextcopy.cpp and contextdraw.cpp, which share the members below.
 */
#pragma once
// The immediate context: output-merger targets, clears, Map and Unmap,
// updates, copies and resolves, and the pipeline state and draws. What it
// binds it holds a reference to.
#include <array>
#include <memory>

#include "platform/d3d11/d3d11.h"
#include "platform/d3d11/devicecore.h"
#include "platform/d3d11/drawpipeline.h"
#include "platform/d3d11/drawstate.h"
#include "platform/d3d11/unknown.h"

namespace kd3d11 {

// Only pointers to the views are stored here, so declarations are enough; code that uses the views
// includes views.h.
class RenderTargetView;
class DepthStencilView;

class Context final : public ComObject<ID3D11DeviceContext> {
 public:
  // The size of m_targets, the length of the draw buffer list, and the number of bits PrepareDraw
  // may set in its colour target mask.
  static constexpr UINT kMaxRenderTargets = 8;

  // Makes the output framebuffer and the pipeline, provided the core lets the call enter.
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
  // MapFlags is accepted but not read.
  HRESULT Map(ID3D11Resource* pResource, UINT Subresource, D3D11_MAP MapType, UINT MapFlags,
              D3D11_MAPPED_SUBRESOURCE* pMappedResource) override;
  void Unmap(ID3D11Resource* pResource, UINT Subresource) override;
  void UpdateSubresource(ID3D11Resource* pDstResource, UINT DstSubresource, const D3D11_BOX* pDstBox,
                         const void* pSrcData, UINT SrcRowPitch, UINT SrcDepthPitch) override;
  void CopyResource(ID3D11Resource* pDstResource, ID3D11Resource* pSrcResource) override;
  void ResolveSubresource(ID3D11Resource* pDstResource, UINT DstSubresource, ID3D11Resource* pSrcResource,
                          UINT SrcSubresource, DXGI_FORMAT Format) override;
  void GenerateMips(ID3D11ShaderResourceView* pShaderResourceView) override;

  void IASetInputLayout(ID3D11InputLayout* pInputLayout) override;
  void IASetVertexBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppVertexBuffers, const UINT* pStrides,
                          const UINT* pOffsets) override;
  void IASetIndexBuffer(ID3D11Buffer* pIndexBuffer, DXGI_FORMAT Format, UINT Offset) override;
  void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY Topology) override;
  void VSSetShader(ID3D11VertexShader* pVertexShader, ID3D11ClassInstance* const* ppClassInstances,
                   UINT NumClassInstances) override;
  void PSSetShader(ID3D11PixelShader* pPixelShader, ID3D11ClassInstance* const* ppClassInstances,
                   UINT NumClassInstances) override;
  void VSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers) override;
  void PSSetConstantBuffers(UINT StartSlot, UINT NumBuffers, ID3D11Buffer* const* ppConstantBuffers) override;
  void PSSetShaderResources(UINT StartSlot, UINT NumViews,
                            ID3D11ShaderResourceView* const* ppShaderResourceViews) override;
  void PSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* ppSamplers) override;
  void RSSetState(ID3D11RasterizerState* pRasterizerState) override;
  void RSSetViewports(UINT NumViewports, const D3D11_VIEWPORT* pViewports) override;
  void RSSetScissorRects(UINT NumRects, const D3D11_RECT* pRects) override;
  void OMSetBlendState(ID3D11BlendState* pBlendState, const FLOAT BlendFactor[4], UINT SampleMask) override;
  void OMSetDepthStencilState(ID3D11DepthStencilState* pDepthStencilState, UINT StencilRef) override;
  void DrawInstanced(UINT VertexCountPerInstance, UINT InstanceCount, UINT StartVertexLocation,
                     UINT StartInstanceLocation) override;
  void DrawIndexedInstanced(UINT IndexCountPerInstance, UINT InstanceCount, UINT StartIndexLocation,
                            INT BaseVertexLocation, UINT StartInstanceLocation) override;

 private:
  // Private, so outside code cannot delete the context or put one on the stack; it has to go
  // through its reference count.
  ~Context() override;
  // Attaches the bound targets to the output-merger framebuffer.
  void ApplyTargets();
  // Serves both shader stages. firstBit picks the stage, 0 for vertex and anything else for pixel,
  // and is also where that stage's bits start in the dirty mask.
  void SetConstantBuffers(const char* call, UINT firstBit, UINT StartSlot, UINT NumBuffers,
                          ID3D11Buffer* const* ppConstantBuffers);
  // Everything a draw needs, in OpenGL; false when nothing is to be drawn.
  bool PrepareDraw(const char* call, GLenum& mode);

  // Declared first and so destroyed last: the pipeline and the recorded state go while this
  // reference to the core still stands.
  std::shared_ptr<DeviceCore> m_core;
  // Owned by the context and deleted in its destructor; 0 if the constructor could not enter.
  GLuint m_outputFramebuffer = 0;
  // Raw pointers that each own one reference, so change them only through Replace, and call
  // ApplyTargets afterwards. Null marks an empty slot.
  std::array<RenderTargetView*, kMaxRenderTargets> m_targets{};
  // Counted by hand in the same way as m_targets.
  DepthStencilView* m_depthStencil = nullptr;
  // What the setters asked for, along with the bits that say which parts changed; OpenGL does not
  // see it until a draw.
  DrawState m_draw;
  // Null when the constructor could not enter, in which case nothing is drawn.
  std::unique_ptr<DrawPipeline> m_pipeline;
};

}  // namespace kd3d11
