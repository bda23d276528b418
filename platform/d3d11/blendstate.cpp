/*
 * Turns a Direct3D blend description into OpenGL factors, equations and write masks for each draw
 * buffer. Two mapping functions translate single enumeration values and answer kInvalid for what
 * they do not accept; TranslateBlend gathers their results per target and refuses the whole
 * description if one is invalid. The default setup goes through the same translation, once, and is
 * then shared.
 */
#include <algorithm>
#include <iterator>

#include "platform/d3d11/log.h"
#include "platform/d3d11/states.h"

namespace kd3d11 {
namespace {

// kInvalid for a value Direct3D does not define; colour factors are refused
// for the alpha channel, as Direct3D refuses them.
GLenum FactorToGL(D3D11_BLEND blend, bool alpha) {
  switch (blend) {
    case D3D11_BLEND_ZERO:
      return GL_ZERO;
    case D3D11_BLEND_ONE:
      return GL_ONE;
    case D3D11_BLEND_SRC_COLOR:
      return alpha ? kInvalid : GL_SRC_COLOR;
    case D3D11_BLEND_INV_SRC_COLOR:
      return alpha ? kInvalid : GL_ONE_MINUS_SRC_COLOR;
    case D3D11_BLEND_SRC_ALPHA:
      return GL_SRC_ALPHA;
    case D3D11_BLEND_INV_SRC_ALPHA:
      return GL_ONE_MINUS_SRC_ALPHA;
    case D3D11_BLEND_DEST_ALPHA:
      return GL_DST_ALPHA;
    case D3D11_BLEND_INV_DEST_ALPHA:
      return GL_ONE_MINUS_DST_ALPHA;
    case D3D11_BLEND_DEST_COLOR:
      return alpha ? kInvalid : GL_DST_COLOR;
    case D3D11_BLEND_INV_DEST_COLOR:
      return alpha ? kInvalid : GL_ONE_MINUS_DST_COLOR;
    case D3D11_BLEND_SRC_ALPHA_SAT:
      return GL_SRC_ALPHA_SATURATE;
    // Allowed for alpha too: in the alpha equation OpenGL takes the alpha component of the
    // constant colour.
    case D3D11_BLEND_BLEND_FACTOR:
      return GL_CONSTANT_COLOR;
    case D3D11_BLEND_INV_BLEND_FACTOR:
      return GL_ONE_MINUS_CONSTANT_COLOR;
    case D3D11_BLEND_SRC1_COLOR:
      return alpha ? kInvalid : GL_SRC1_COLOR;
    case D3D11_BLEND_INV_SRC1_COLOR:
      return alpha ? kInvalid : GL_ONE_MINUS_SRC1_COLOR;
    case D3D11_BLEND_SRC1_ALPHA:
      return GL_SRC1_ALPHA;
    case D3D11_BLEND_INV_SRC1_ALPHA:
      return GL_ONE_MINUS_SRC1_ALPHA;
  }
  // Reached by numbers outside the enumeration, which a caller can still store in the description.
  return kInvalid;
}

GLenum OperationToGL(D3D11_BLEND_OP op) {
  switch (op) {
    case D3D11_BLEND_OP_ADD:
      return GL_FUNC_ADD;
    case D3D11_BLEND_OP_SUBTRACT:
      return GL_FUNC_SUBTRACT;
    case D3D11_BLEND_OP_REV_SUBTRACT:
      return GL_FUNC_REVERSE_SUBTRACT;
    case D3D11_BLEND_OP_MIN:
      return GL_MIN;
    case D3D11_BLEND_OP_MAX:
      return GL_MAX;
  }
  return kInvalid;
}

D3D11_BLEND_DESC DefaultBlendDesc() {
  D3D11_BLEND_DESC d{};
  for (auto& rt : d.RenderTarget)
    rt = {FALSE,           D3D11_BLEND_ONE,  D3D11_BLEND_ZERO,   D3D11_BLEND_OP_ADD,
          D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL};
  return d;
}

}  // namespace

// The output is reset first and filled target by target, so after a failure it may hold some
// targets already translated; use it only on S_OK.
HRESULT TranslateBlend(const D3D11_BLEND_DESC& desc, GLBlendSetup& out) {
  out = GLBlendSetup();
  out.alphaToCoverage = desc.AlphaToCoverageEnable != FALSE;
  for (UINT i = 0; i < GLState::kMaxDrawBuffers; ++i) {
    // Without independent blending every target blends as the first.
    const D3D11_RENDER_TARGET_BLEND_DESC& rt = desc.RenderTarget[desc.IndependentBlendEnable ? i : 0];
    // The four channel bits make 15, so a mask of 0x1F is refused.
    if (rt.RenderTargetWriteMask > D3D11_COLOR_WRITE_ENABLE_ALL) {
      Log("CreateBlendState: write mask 0x%x of target %u", rt.RenderTargetWriteMask, i);
      return E_INVALIDARG;
    }
    // Stored before the enable test, because the write mask applies to targets that do not blend
    // as well.
    out.writeMask[i] = rt.RenderTargetWriteMask;
    GLBlend& b = out.blend[i];
    b.enable = rt.BlendEnable != FALSE;
    // A target with blending off keeps the default factors, and its own are not checked, so they
    // may hold undefined values.
    if (!b.enable) continue;
    b.srcRGB = FactorToGL(rt.SrcBlend, false);
    b.dstRGB = FactorToGL(rt.DestBlend, false);
    b.srcAlpha = FactorToGL(rt.SrcBlendAlpha, true);
    b.dstAlpha = FactorToGL(rt.DestBlendAlpha, true);
    b.equationRGB = OperationToGL(rt.BlendOp);
    b.equationAlpha = OperationToGL(rt.BlendOpAlpha);
    const GLenum all[] = {b.srcRGB, b.dstRGB, b.srcAlpha, b.dstAlpha, b.equationRGB, b.equationAlpha};
    // One search covers all six translated values, so a bad factor and a bad operation are refused
    // alike.
    if (std::find(std::begin(all), std::end(all), kInvalid) != std::end(all)) {
      Log("CreateBlendState: blend factors or operations of target %u are not valid", i);
      return E_INVALIDARG;
    }
  }
  return S_OK;
}

const GLBlendSetup& DefaultBlend() {
  // Built at the first call, which C++ makes safe between threads, and kept until the program
  // ends, so callers may hold the reference. The result code can be ignored: one, zero, add and
  // the full mask all translate.
  static const GLBlendSetup setup = [] {
    GLBlendSetup s;
    TranslateBlend(DefaultBlendDesc(), s);
    return s;
  }();
  return setup;
}

}  // namespace kd3d11
