/*
 * Declares one COM object with two faces, ID3D11Device and IDXGIDevice1, over a single reference
 * count. Creation calls hand the shared DeviceCore to what they make, so children depend on the
 * core and not on the device's lifetime. Simple queries are answered straight from the core, while
 * the adapter and the immediate context are held as counted references for as long as the device
 * exists.
 */
#pragma once
// The device: makes resources and views, and is also the DXGI device that
// leads back to its adapter. Its immediate context is made with it.
#include <memory>

#include "platform/d3d11/d3d11.h"
#include "platform/d3d11/devicecore.h"
#include "platform/d3d11/layout.h"
#include "platform/d3d11/unknown.h"

namespace kd3d11 {

// A forward declaration is enough, since the class holds only a pointer to it.
class Context;

// Final, with a private destructor: the object has to be created on the heap and ends through its
// reference count.
class Device final : public ComObject<ID3D11Device, IDXGIDevice1> {
 public:
  // The adapter is the one the device was made on (a reference is kept).
  Device(std::shared_ptr<DeviceCore> core, IDXGIAdapter1* adapter);

  HRESULT QueryInterface(REFIID riid, void** out) override;

  HRESULT CreateBuffer(const D3D11_BUFFER_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                       ID3D11Buffer** ppBuffer) override;
  HRESULT CreateTexture1D(const D3D11_TEXTURE1D_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                          ID3D11Texture1D** ppTexture1D) override;
  HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                          ID3D11Texture2D** ppTexture2D) override;
  HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                          ID3D11Texture3D** ppTexture3D) override;
  HRESULT CreateShaderResourceView(ID3D11Resource* pResource, const D3D11_SHADER_RESOURCE_VIEW_DESC* pDesc,
                                   ID3D11ShaderResourceView** ppSRView) override;
  HRESULT CreateRenderTargetView(ID3D11Resource* pResource, const D3D11_RENDER_TARGET_VIEW_DESC* pDesc,
                                 ID3D11RenderTargetView** ppRTView) override;
  HRESULT CreateDepthStencilView(ID3D11Resource* pResource, const D3D11_DEPTH_STENCIL_VIEW_DESC* pDesc,
                                 ID3D11DepthStencilView** ppDepthStencilView) override;
  HRESULT CheckMultisampleQualityLevels(DXGI_FORMAT Format, UINT SampleCount, UINT* pNumQualityLevels) override;
  D3D_FEATURE_LEVEL GetFeatureLevel() override { return m_core->FeatureLevel(); }
  UINT GetCreationFlags() override { return m_core->CreationFlags(); }
  // Reads S_OK until something calls SetRemoved on the core; the value is atomic, so it can be
  // read from any thread.
  HRESULT GetDeviceRemovedReason() override { return m_core->RemovedReason(); }
  void GetImmediateContext(ID3D11DeviceContext** ppImmediateContext) override;
  HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* pInputElementDescs, UINT NumElements,
                            const void* pShaderBytecodeWithInputSignature, SIZE_T BytecodeLength,
                            ID3D11InputLayout** ppInputLayout) override;
  HRESULT CreateVertexShader(const void* pShaderBytecode, SIZE_T BytecodeLength, ID3D11ClassLinkage* pClassLinkage,
                             ID3D11VertexShader** ppVertexShader) override;
  HRESULT CreatePixelShader(const void* pShaderBytecode, SIZE_T BytecodeLength, ID3D11ClassLinkage* pClassLinkage,
                            ID3D11PixelShader** ppPixelShader) override;
  HRESULT CreateBlendState(const D3D11_BLEND_DESC* pBlendStateDesc, ID3D11BlendState** ppBlendState) override;
  HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* pDepthStencilDesc,
                                  ID3D11DepthStencilState** ppDepthStencilState) override;
  HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* pRasterizerDesc,
                                ID3D11RasterizerState** ppRasterizerState) override;
  HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* pSamplerDesc, ID3D11SamplerState** ppSamplerState) override;

  HRESULT GetParent(REFIID riid, void** ppParent) override;
  HRESULT GetAdapter(IDXGIAdapter** pAdapter) override;
  HRESULT SetMaximumFrameLatency(UINT MaxLatency) override;
  HRESULT GetMaximumFrameLatency(UINT* pMaxLatency) override;

  // Returns a reference to the member; copy the shared_ptr to keep the core beyond the device's
  // life.
  const std::shared_ptr<DeviceCore>& Core() const { return m_core; }

 private:
  ~Device() override;
  // Common path of the three CreateTexture calls. It takes desc by value, so it works on its own
  // copy, and a null out means validate only.
  HRESULT CreateTexture(TextureDesc desc, const D3D11_SUBRESOURCE_DATA* initial, void** out, const char* call);

  // Must stay declared before m_context, whose initialiser reads it.
  std::shared_ptr<DeviceCore> m_core;
  // Counted by hand: AddRef in the constructor, Release in the destructor.
  IDXGIAdapter1* m_adapter;
  // Owns the reference it was created with, released in the destructor; GetImmediateContext hands
  // it to callers.
  Context* m_context;
};

// The layer's device behind an interface pointer of any kind; null for
// anything else.
Device* AsDevice(IUnknown* object);

}  // namespace kd3d11
