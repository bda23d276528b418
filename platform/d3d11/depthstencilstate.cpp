/*
 * Turns a Direct3D depth-stencil description into the OpenGL values held in GLDepthStencilSetup,
 * refusing those it cannot map. TranslateDepthStencil handles the depth fields and passes each
 * face to TranslateFace; DefaultDepthStencil sends a fixed description down the same path.
 */
#include "platform/d3d11/log.h"
#include "platform/d3d11/statemaps.h"
#include "platform/d3d11/states.h"

namespace kd3d11 {
namespace {

// kInvalid for a value Direct3D does not define (GL_ZERO is 0).
GLenum StencilOpToGL(D3D11_STENCIL_OP op) {
  switch (op) {
    case D3D11_STENCIL_OP_KEEP:
      return GL_KEEP;
    case D3D11_STENCIL_OP_ZERO:
      return GL_ZERO;
    case D3D11_STENCIL_OP_REPLACE:
      return GL_REPLACE;
    // The names cross over: GL_INCR stops at the maximum, so it matches INCR_SAT, while Direct3D's
    // INCR wraps.
    case D3D11_STENCIL_OP_INCR_SAT:
      return GL_INCR;
    case D3D11_STENCIL_OP_DECR_SAT:
      return GL_DECR;
    case D3D11_STENCIL_OP_INVERT:
      return GL_INVERT;
    case D3D11_STENCIL_OP_INCR:
      return GL_INCR_WRAP;
    case D3D11_STENCIL_OP_DECR:
      return GL_DECR_WRAP;
  }
  return kInvalid;
}

bool TranslateFace(const D3D11_DEPTH_STENCILOP_DESC& d, GLStencilFace& out) {
  out.func = ComparisonToGL(d.StencilFunc);
  out.stencilFail = StencilOpToGL(d.StencilFailOp);
  out.depthFail = StencilOpToGL(d.StencilDepthFailOp);
  out.pass = StencilOpToGL(d.StencilPassOp);
  // A comparison fails as 0, but an operation cannot, since GL_ZERO is a valid result.
  return out.func && out.stencilFail != kInvalid && out.depthFail != kInvalid && out.pass != kInvalid;
}

}  // namespace

// On failure out may be partly filled, so use it only after S_OK.
HRESULT TranslateDepthStencil(const D3D11_DEPTH_STENCIL_DESC& desc, GLDepthStencilSetup& out) {
  out = GLDepthStencilSetup();
  if (desc.DepthWriteMask != D3D11_DEPTH_WRITE_MASK_ZERO && desc.DepthWriteMask != D3D11_DEPTH_WRITE_MASK_ALL) {
    Log("CreateDepthStencilState: depth write mask %d", static_cast<int>(desc.DepthWriteMask));
    return E_INVALIDARG;
  }
  out.depthTest = desc.DepthEnable != FALSE;
  // Direct3D writes depth only where it tests it, as OpenGL does.
  out.depthWrite = desc.DepthWriteMask == D3D11_DEPTH_WRITE_MASK_ALL;
  out.depthFunc = ComparisonToGL(desc.DepthFunc);
  out.stencilTest = desc.StencilEnable != FALSE;
  out.readMask = desc.StencilReadMask;
  out.writeMask = desc.StencilWriteMask;
  // Checked even with both tests disabled, so a zeroed description is refused.
  if (!out.depthFunc || !TranslateFace(desc.FrontFace, out.front) || !TranslateFace(desc.BackFace, out.back)) {
    Log("CreateDepthStencilState: a comparison function or stencil operation is not valid");
    return E_INVALIDARG;
  }
  return S_OK;
}

const GLDepthStencilSetup& DefaultDepthStencil() {
  // Built once, on the first call; the result is not tested because these constants are all valid.
  static const GLDepthStencilSetup setup = [] {
    const D3D11_DEPTH_STENCILOP_DESC keep{D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                          D3D11_COMPARISON_ALWAYS};
    const D3D11_DEPTH_STENCIL_DESC d{TRUE, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_LESS, FALSE, 0xFF, 0xFF, keep,
                                     keep};
    GLDepthStencilSetup s;
    TranslateDepthStencil(d, s);
    return s;
  }();
  return setup;
}

}  // namespace kd3d11
