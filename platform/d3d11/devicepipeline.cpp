// The device's shaders, input layouts and state objects.
#include "platform/d3d11/device.h"
#include "platform/d3d11/inputlayout.h"
#include "platform/d3d11/log.h"
#include "platform/d3d11/shader.h"
#include "platform/d3d11/states.h"
#include "platform/d3d11/trace.h"

namespace kd3d11 {
namespace {

// Makes a state object from a checked and translated description.
template <class Object, class Interface, class Desc, class Setup>
HRESULT MakeState(const std::shared_ptr<DeviceCore>& core, const char* call, const Desc* desc,
                  HRESULT (*translate)(const Desc&, Setup&), Interface** out) {
  // Only traces and does not call Enter, so this path neither checks the thread nor makes the
  // OpenGL context current. The translated setup is applied later, when DrawPipeline prepares a
  // draw.
  Trace(call);
  if (!desc) return E_INVALIDARG;
  Setup setup;
  // Translation runs before out is looked at, so a bad description fails even when the caller
  // wants no object.
  const HRESULT hr = translate(*desc, setup);
  if (FAILED(hr)) return hr;
  // With no place to put the object, S_FALSE reports a valid description and nothing is allocated.
  if (!out) return S_FALSE;
  try {
    *out = new Object(core, *desc, setup);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

HRESULT Device::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* pInputElementDescs, UINT NumElements,
                                  const void* pShaderBytecodeWithInputSignature, SIZE_T BytecodeLength,
                                  ID3D11InputLayout** ppInputLayout) {
  // No Enter here either: DrawPipeline sets the vertex array's formats from the layout's
  // attributes at draw time.
  Trace("CreateInputLayout");
  try {
    return InputLayout::Create(m_core, pInputElementDescs, NumElements, pShaderBytecodeWithInputSignature,
                               BytecodeLength, ppInputLayout);
  } catch (...) {
    Log("CreateInputLayout: out of memory");
    return E_OUTOFMEMORY;
  }
}

// The class linkage argument is ignored. Enter is needed because the shader becomes an OpenGL
// program, which must be made with the device's context current.
HRESULT Device::CreateVertexShader(const void* pShaderBytecode, SIZE_T BytecodeLength, ID3D11ClassLinkage*,
                                   ID3D11VertexShader** ppVertexShader) {
  if (!m_core->Enter("CreateVertexShader")) return DXGI_ERROR_INVALID_CALL;
  try {
    void* made = nullptr;
    // A null destination is passed on as null, so the test for S_OK below must not be loosened to
    // SUCCEEDED.
    const HRESULT hr = ShaderProgram::Create(m_core, pShaderBytecode, BytecodeLength, ShaderStage::kVertex,
                                             ppVertexShader ? &made : nullptr, "CreateVertexShader");
    // The pointer is cast straight from void, so Create has to store an ID3D11VertexShader pointer
    // for the vertex stage; a different base would give a wrong address.
    if (hr == S_OK) *ppVertexShader = static_cast<ID3D11VertexShader*>(made);
    return hr;
  } catch (...) {
    Log("CreateVertexShader: out of memory");
    return E_OUTOFMEMORY;
  }
}

HRESULT Device::CreatePixelShader(const void* pShaderBytecode, SIZE_T BytecodeLength, ID3D11ClassLinkage*,
                                  ID3D11PixelShader** ppPixelShader) {
  if (!m_core->Enter("CreatePixelShader")) return DXGI_ERROR_INVALID_CALL;
  try {
    void* made = nullptr;
    // Differs from the vertex call in the stage, which also decides the interface type that made
    // is read back as.
    const HRESULT hr = ShaderProgram::Create(m_core, pShaderBytecode, BytecodeLength, ShaderStage::kPixel,
                                             ppPixelShader ? &made : nullptr, "CreatePixelShader");
    if (hr == S_OK) *ppPixelShader = static_cast<ID3D11PixelShader*>(made);
    return hr;
  } catch (...) {
    Log("CreatePixelShader: out of memory");
    return E_OUTOFMEMORY;
  }
}

HRESULT Device::CreateBlendState(const D3D11_BLEND_DESC* pBlendStateDesc, ID3D11BlendState** ppBlendState) {
  // Only the object class is named; the description, setup and interface types are deduced from
  // the arguments, so the translate function must match the description type.
  return MakeState<BlendState>(m_core, "CreateBlendState", pBlendStateDesc, &TranslateBlend, ppBlendState);
}

HRESULT Device::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* pDepthStencilDesc,
                                        ID3D11DepthStencilState** ppDepthStencilState) {
  return MakeState<DepthStencilState>(m_core, "CreateDepthStencilState", pDepthStencilDesc, &TranslateDepthStencil,
                                      ppDepthStencilState);
}

HRESULT Device::CreateRasterizerState(const D3D11_RASTERIZER_DESC* pRasterizerDesc,
                                      ID3D11RasterizerState** ppRasterizerState) {
  return MakeState<RasterizerState>(m_core, "CreateRasterizerState", pRasterizerDesc, &TranslateRasterizer,
                                    ppRasterizerState);
}

HRESULT Device::CreateSamplerState(const D3D11_SAMPLER_DESC* pSamplerDesc, ID3D11SamplerState** ppSamplerState) {
  // Unlike the other state objects, a sampler state has OpenGL objects of its own, which
  // DrawPipeline binds by name, so this call goes through Enter and not MakeState.
  if (!m_core->Enter("CreateSamplerState")) return DXGI_ERROR_INVALID_CALL;
  if (!pSamplerDesc) return E_INVALIDARG;
  try {
    return SamplerState::Create(m_core, *pSamplerDesc, ppSamplerState);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace kd3d11
