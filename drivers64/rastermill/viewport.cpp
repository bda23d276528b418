// Viewport, origin and scissor: slots 82-87. The fractions are of the render
// size: the bound render target's, or else the back buffer's.
#include <cmath>
#include <limits>

#include "drivers64/rastermill/cdirectx.h"

namespace rastermill {
namespace {

// A scissor edge in whole pixels, truncated; far-off values are held at the
// ends of the range instead of overflowing.
LONG Truncated(float value) {
  if (std::isnan(value)) return 0;
  constexpr float kLimit = 2147483520.0f;  // the largest float below 2^31
  if (value >= kLimit) return std::numeric_limits<LONG>::max();
  if (value <= -kLimit) return std::numeric_limits<LONG>::min();
  return static_cast<LONG>(value);
}

}  // namespace

void CDirectX::ComputePixelViewport() {
  float width = 0, height = 0;
  GetRenderSize(&width, &height);
  const float* f = m_transform.viewport;
  const float* origin = m_transform.viewportOrigin;
  D3D11_VIEWPORT& v = m_transform.pixelViewport;
  v.TopLeftX = width * f[0] + f[2] * origin[0];
  v.TopLeftY = height * f[1] + f[3] * origin[1];
  v.Width = width * f[2];
  v.Height = height * f[3];
  v.MinDepth = m_viewportMinDepth;
  v.MaxDepth = m_viewportMaxDepth;
}

void CDirectX::ApplyPixelViewport() {
  const D3D11_VIEWPORT& v = m_transform.pixelViewport;
  PipelineStates::SetViewport(m_context.Get(), v.TopLeftX, v.TopLeftY, v.Width, v.Height, v.MinDepth, v.MaxDepth);
}

// Before the device is ready the values are only kept; restoring the device
// applies them.
void CDirectX::SetViewport(float x, float y, float width, float height) {
  float* f = m_transform.viewport;
  f[0] = x;
  f[1] = y;
  f[2] = width;
  f[3] = height;
  ComputePixelViewport();
  const D3D11_VIEWPORT& v = m_transform.pixelViewport;
  m_transform.aspect = v.Width != 0 ? v.Height / v.Width : 1.0f;
  if (m_d3dDevice && m_context && m_ready) {
    ApplyPixelViewport();
    RebuildProjection();
  }
}

void CDirectX::GetViewport(float* out) {
  if (!out) return;
  for (int i = 0; i < 4; ++i) out[i] = m_transform.viewport[i];
}

// The aspect factor and the projection stay as they are.
void CDirectX::SetViewportOrigin(float x, float y) {
  m_transform.viewportOrigin[0] = x;
  m_transform.viewportOrigin[1] = y;
  ComputePixelViewport();
  if (m_d3dDevice && m_context && m_ready) ApplyPixelViewport();
}

void CDirectX::GetViewportOrigin(float* x, float* y) {
  if (x) *x = m_transform.viewportOrigin[0];
  if (y) *y = m_transform.viewportOrigin[1];
}

// The rectangle counts for drawing with the scissor rasterizer states. Set
// before a device exists it is kept, and reaches the device only with a later
// call.
void CDirectX::SetScissor(float x, float y, float width, float height) {
  float* f = m_transform.scissor;
  f[0] = x;
  f[1] = y;
  f[2] = width;
  f[3] = height;
  float renderWidth = 0, renderHeight = 0;
  GetRenderSize(&renderWidth, &renderHeight);
  const float* origin = m_transform.viewportOrigin;
  D3D11_RECT& r = m_transform.scissorRect;
  r.left = Truncated(renderWidth * x + origin[0]);
  r.top = Truncated(renderHeight * y + origin[1]);
  r.right = Truncated((x + width) * renderWidth + origin[0]);
  r.bottom = Truncated((y + height) * renderHeight + origin[1]);
  if (m_d3dDevice && m_context) m_context->RSSetScissorRects(1, &r);
}

void CDirectX::GetScissor(float* out) {
  if (!out) return;
  for (int i = 0; i < 4; ++i) out[i] = m_transform.scissor[i];
}

}  // namespace rastermill
