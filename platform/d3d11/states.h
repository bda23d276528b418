#pragma once
// Blend, depth-stencil, rasteriser and sampler state objects. Each keeps its
// Direct3D description and what it means in OpenGL; the context applies the
// bound ones at draw time through the state cache.
#include <array>
#include <memory>

#include "platform/d3d11/d3d11.h"
#include "platform/d3d11/devicecore.h"
#include "platform/d3d11/glstate.h"
#include "platform/d3d11/unknown.h"

namespace kd3d11 {

// What the state maps give for a value Direct3D does not define.
constexpr GLenum kInvalid = ~0u;

struct GLBlendSetup {
  bool alphaToCoverage = false;
  std::array<GLBlend, GLState::kMaxDrawBuffers> blend{};
  std::array<UINT8, GLState::kMaxDrawBuffers> writeMask{};
};

struct GLDepthStencilSetup {
  bool depthTest = true;
  bool depthWrite = true;
  GLenum depthFunc = GL_LESS;
  bool stencilTest = false;
  GLStencilFace front, back;
  GLuint readMask = 0xFF;
  GLuint writeMask = 0xFF;
};

struct GLRasterizerSetup {
  bool cull = true;
  GLenum cullFace = GL_BACK;
  GLenum frontFace = GL_CW;
  GLenum polygonMode = GL_FILL;
  bool offset = false;
  float offsetFactor = 0;
  float offsetUnits = 0;
  bool depthClamp = false;
  bool scissor = false;
  bool multisample = false;
};

// Check a description (E_INVALIDARG, logged, for what Direct3D refuses)
// and translate it.
HRESULT TranslateBlend(const D3D11_BLEND_DESC& desc, GLBlendSetup& out);
HRESULT TranslateDepthStencil(const D3D11_DEPTH_STENCIL_DESC& desc, GLDepthStencilSetup& out);
HRESULT TranslateRasterizer(const D3D11_RASTERIZER_DESC& desc, GLRasterizerSetup& out);

// What applies while no state object is bound, as in Direct3D.
const GLBlendSetup& DefaultBlend();
const GLDepthStencilSetup& DefaultDepthStencil();
const GLRasterizerSetup& DefaultRasterizer();
D3D11_SAMPLER_DESC DefaultSamplerDesc();

template <class Interface, class Desc, class Setup, IID kIID>
class StateObject final : public ComObject<Interface> {
 public:
  StateObject(std::shared_ptr<DeviceCore> core, const Desc& desc, const Setup& setup)
      : m_core(std::move(core)), m_desc(desc), m_setup(setup) {}

  HRESULT QueryInterface(REFIID riid, void** out) override {
    const bool known = riid == IID_IUnknown || riid == IID_ID3D11DeviceChild || riid == kIID;
    return this->Answer(known ? static_cast<Interface*>(this) : nullptr, out);
  }
  void GetDevice(ID3D11Device** out) override { m_core->GetDevice(out); }
  void GetDesc(Desc* out) override {
    if (out) *out = m_desc;
  }
  const Setup& GL() const { return m_setup; }

 private:
  ~StateObject() override = default;

  std::shared_ptr<DeviceCore> m_core;
  Desc m_desc;
  Setup m_setup;
};

using BlendState = StateObject<ID3D11BlendState, D3D11_BLEND_DESC, GLBlendSetup, IID_ID3D11BlendState>;
using DepthStencilState =
    StateObject<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC, GLDepthStencilSetup, IID_ID3D11DepthStencilState>;
using RasterizerState =
    StateObject<ID3D11RasterizerState, D3D11_RASTERIZER_DESC, GLRasterizerSetup, IID_ID3D11RasterizerState>;

// A sampler state owns an OpenGL sampler object with its description set.
// An anisotropic one owns a second, the same without anisotropy, for what
// is drawn back flat (see FlatlySampled in drawpipeline.cpp).
class SamplerState final : public ComObject<ID3D11SamplerState> {
 public:
  static HRESULT Create(const std::shared_ptr<DeviceCore>& core, const D3D11_SAMPLER_DESC& desc,
                        ID3D11SamplerState** out);
  // A sampler for empty slots, owned by the caller (0 on failure).
  static GLuint CreateDefault(const DeviceCore& core);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  void GetDevice(ID3D11Device** out) override { m_core->GetDevice(out); }
  void GetDesc(D3D11_SAMPLER_DESC* out) override {
    if (out) *out = m_desc;
  }
  GLuint Name() const { return m_name; }
  // The sampler for a single-level texture drawn back flat: without
  // anisotropy, else the same as Name().
  GLuint FlatName() const { return m_flatName ? m_flatName : m_name; }

 private:
  SamplerState(std::shared_ptr<DeviceCore> core, const D3D11_SAMPLER_DESC& desc, GLuint name, GLuint flatName)
      : m_core(std::move(core)), m_desc(desc), m_name(name), m_flatName(flatName) {}
  ~SamplerState() override;

  std::shared_ptr<DeviceCore> m_core;
  D3D11_SAMPLER_DESC m_desc;
  GLuint m_name;
  GLuint m_flatName;  // 0 when the sampler is not anisotropic
};

}  // namespace kd3d11
