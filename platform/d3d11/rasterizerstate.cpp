/*
 * Turns a Direct3D rasteriser description into OpenGL settings, refusing an unknown fill or cull
 * mode with a log line and E_INVALIDARG. The settings for when no state is bound come from the
 * same translation, run on a fixed description.
 */
#include "platform/d3d11/log.h"
#include "platform/d3d11/states.h"

namespace kd3d11 {

HRESULT TranslateRasterizer(const D3D11_RASTERIZER_DESC& desc, GLRasterizerSetup& out) {
  out = GLRasterizerSetup();
  switch (desc.FillMode) {
    case D3D11_FILL_SOLID:
      out.polygonMode = GL_FILL;
      break;
    case D3D11_FILL_WIREFRAME:
      out.polygonMode = GL_LINE;
      break;
    default:
      Log("CreateRasterizerState: fill mode %d", static_cast<int>(desc.FillMode));
      return E_INVALIDARG;
  }
  // The reset above leaves cull true, so the front and back cases need only pick the face.
  switch (desc.CullMode) {
    case D3D11_CULL_NONE:
      out.cull = false;
      break;
    case D3D11_CULL_FRONT:
      out.cullFace = GL_FRONT;
      break;
    case D3D11_CULL_BACK:
      out.cullFace = GL_BACK;
      break;
    default:
      Log("CreateRasterizerState: cull mode %d", static_cast<int>(desc.CullMode));
      return E_INVALIDARG;
  }
  // The context's clip control keeps Direct3D's rows, so a winding seen on
  // Direct3D's screen is the same winding to OpenGL.
  out.frontFace = desc.FrontCounterClockwise ? GL_CCW : GL_CW;
  // Either bias alone turns the offset on: DepthBias 0 with a slope of 1.5 gives factor 1.5, units
  // 0.
  out.offset = desc.DepthBias != 0 || desc.SlopeScaledDepthBias != 0.0f;
  out.offsetFactor = desc.SlopeScaledDepthBias;
  out.offsetUnits = static_cast<float>(desc.DepthBias);
  // The flags are opposites: OpenGL's depth clamp switches near and far clipping off.
  out.depthClamp = !desc.DepthClipEnable;
  out.scissor = desc.ScissorEnable != FALSE;
  out.multisample = desc.MultisampleEnable != FALSE;
  return S_OK;
}

const GLRasterizerSetup& DefaultRasterizer() {
  // Translated once, on the first call; later calls share the reference.
  static const GLRasterizerSetup setup = [] {
    const D3D11_RASTERIZER_DESC d{D3D11_FILL_SOLID, D3D11_CULL_BACK, FALSE, 0, 0.0f, 0.0f, TRUE, FALSE, FALSE, FALSE};
    GLRasterizerSetup s;
    TranslateRasterizer(d, s);
    return s;
  }();
  return setup;
}

}  // namespace kd3d11
