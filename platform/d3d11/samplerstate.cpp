#include <algorithm>

#include "platform/d3d11/log.h"
#include "platform/d3d11/statemaps.h"
#include "platform/d3d11/states.h"
#include "platform/d3d11/testhooks.h"

namespace kd3d11 {
namespace {

// A filter value splits into min, mag and mip linear bits, plus comparison
// and (with all three linear) anisotropic filtering.
constexpr UINT kMipLinear = 0x1;
constexpr UINT kMagLinear = 0x4;
constexpr UINT kMinLinear = 0x10;
constexpr UINT kAnisotropic = 0x40;
constexpr UINT kComparison = 0x80;

bool FilterKnown(D3D11_FILTER filter) {
  const UINT f = static_cast<UINT>(filter);
  const UINT base = f & ~kComparison;
  if (f & ~(kComparison | kAnisotropic | kMinLinear | kMagLinear | kMipLinear)) return false;
  if (base & kAnisotropic) return base == D3D11_FILTER_ANISOTROPIC;
  return true;
}

GLenum AddressToGL(D3D11_TEXTURE_ADDRESS_MODE mode) {
  switch (mode) {
    case D3D11_TEXTURE_ADDRESS_WRAP:
      return GL_REPEAT;
    case D3D11_TEXTURE_ADDRESS_MIRROR:
      return GL_MIRRORED_REPEAT;
    case D3D11_TEXTURE_ADDRESS_CLAMP:
      return GL_CLAMP_TO_EDGE;
    case D3D11_TEXTURE_ADDRESS_BORDER:
      return GL_CLAMP_TO_BORDER;
    case D3D11_TEXTURE_ADDRESS_MIRROR_ONCE:
      return GL_MIRROR_CLAMP_TO_EDGE;
  }
  return 0;
}

HRESULT RefuseSampler(const char* why) {
  Log("CreateSamplerState: %s", why);
  return E_INVALIDARG;
}

HRESULT Check(const D3D11_SAMPLER_DESC& d) {
  if (!FilterKnown(d.Filter)) return RefuseSampler("unknown filter");
  if (!AddressToGL(d.AddressU) || !AddressToGL(d.AddressV) || !AddressToGL(d.AddressW))
    return RefuseSampler("unknown address mode");
  if (d.MaxAnisotropy > D3D11_REQ_MAXANISOTROPY) return RefuseSampler("anisotropy above 16");
  if ((d.Filter & kComparison) && !ComparisonToGL(d.ComparisonFunc))
    return RefuseSampler("unknown comparison function");
  return S_OK;
}

// The most anisotropy the device's samplers get. A software rasteriser's
// anisotropic filter takes its sample count from the footprint, whatever
// the maximum: textured triangles seen edge-on (a planet's rim) kept one
// draw busy for half a minute at any maximum from 2 to 16, against a
// thirtieth of a second filtered flat. Its samplers are flat: no draw then
// costs more than its pixels do.
float AnisotropyLimit(const DeviceCore& core) {
  if (core.Info().softwareRasteriser && !GetConfig().softwareAnisotropy) return 0;
  return core.Info().maxAnisotropy;
}

// Whether the sampler filters anisotropically by more than one sample, the
// device allowing at most limit.
bool Anisotropic(float limit, const D3D11_SAMPLER_DESC& d) {
  return (static_cast<UINT>(d.Filter) & kAnisotropic) && d.MaxAnisotropy > 1 && limit > 1.0f;
}

// flat: without anisotropy, whatever the description asks.
void Configure(float limit, GLuint sampler, const D3D11_SAMPLER_DESC& d, bool flat = false) {
  const UINT f = static_cast<UINT>(d.Filter);
  const bool minLinear = f & kMinLinear, magLinear = f & kMagLinear, mipLinear = f & kMipLinear;
  const GLenum minFilter = minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                     : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
  if ((f & kAnisotropic) && limit >= 1.0f && !flat)
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY,
                        std::clamp(static_cast<float>(d.MaxAnisotropy), 1.0f, limit));
  if (f & kComparison) {
    glSamplerParameteri(sampler, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glSamplerParameteri(sampler, GL_TEXTURE_COMPARE_FUNC, static_cast<GLint>(ComparisonToGL(d.ComparisonFunc)));
  }
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressToGL(d.AddressU)));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressToGL(d.AddressV)));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, static_cast<GLint>(AddressToGL(d.AddressW)));
  glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, d.MipLODBias);
  glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, d.MinLOD);
  glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, d.MaxLOD);
  glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, d.BorderColor);
}

}  // namespace

D3D11_SAMPLER_DESC DefaultSamplerDesc() {
  return {D3D11_FILTER_MIN_MAG_MIP_LINEAR,
          D3D11_TEXTURE_ADDRESS_CLAMP,
          D3D11_TEXTURE_ADDRESS_CLAMP,
          D3D11_TEXTURE_ADDRESS_CLAMP,
          0.0f,
          1,
          D3D11_COMPARISON_NEVER,
          {1.0f, 1.0f, 1.0f, 1.0f},
          -D3D11_FLOAT32_MAX,
          D3D11_FLOAT32_MAX};
}

HRESULT SamplerState::Create(const std::shared_ptr<DeviceCore>& core, const D3D11_SAMPLER_DESC& desc,
                             ID3D11SamplerState** out) {
  const HRESULT check = Check(desc);
  if (FAILED(check)) return check;
  if (!out) return S_FALSE;
  const GLuint name = CreateGLSampler();
  if (!name) {
    TakeGLError("CreateSamplerState");
    return E_OUTOFMEMORY;
  }
  // Read once: the limit comes from the settings.
  const float limit = AnisotropyLimit(*core);
  const bool anisotropic = Anisotropic(limit, desc);
  Configure(limit, name, desc);
  GLuint flatName = 0;
  if (anisotropic) {
    flatName = CreateGLSampler();
    if (flatName) Configure(limit, flatName, desc, true);
  }
  const HRESULT hr = TakeGLError("CreateSamplerState");
  if (FAILED(hr) || (anisotropic && !flatName)) {
    DeleteGLObject(GLKind::kSampler, name);
    if (flatName) DeleteGLObject(GLKind::kSampler, flatName);
    return FAILED(hr) ? hr : E_OUTOFMEMORY;
  }
  *out = new SamplerState(core, desc, name, flatName);
  return S_OK;
}

GLuint SamplerState::CreateDefault(const DeviceCore& core) {
  const GLuint name = CreateGLSampler();
  if (name) Configure(AnisotropyLimit(core), name, DefaultSamplerDesc());
  return name;
}

SamplerState::~SamplerState() {
  m_core->Delete(GLKind::kSampler, m_name);
  if (m_flatName) m_core->Delete(GLKind::kSampler, m_flatName);
}

HRESULT SamplerState::QueryInterface(REFIID riid, void** out) {
  const bool known = riid == IID_IUnknown || riid == IID_ID3D11DeviceChild || riid == IID_ID3D11SamplerState;
  return Answer(known ? static_cast<ID3D11SamplerState*>(this) : nullptr, out);
}

}  // namespace kd3d11
