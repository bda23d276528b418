// The frame: begin, clear, end, present, and the counters.
#include <cstdio>

#include "drivers64/rastermill/cdirectx.h"
#include "drivers64/rastermill/hostservices.h"

namespace rastermill {

// Returned by reference, so a caller switches recording by assigning to the result; Present reads
// it.
bool& FrameRecordFlag() {
  static bool on = false;
  return on;
}

bool& PresentTraceFlag() {
  static bool on = false;
  return on;
}

// Present takes the value before adding one, so the first recorded frame is a0000000.tga.
int32_t& FrameRecordCounter() {
  static int32_t counter = 0;
  return counter;
}

// The counters are zeroed even when the result is 0, so the getters never carry counts over from
// the frame before.
int32_t CDirectX::BeginScene() {
  m_triangles = 0;
  m_vertices = 0;
  m_drawCalls = 0;
  m_primitives = 0;
  return m_ready ? 1 : 0;
}

void CDirectX::EndScene() {}

int32_t CDirectX::Clear(int32_t flags) {
  if (!m_d3dDevice || !m_context || !m_ready) return 0;
  if ((flags & kClearColour) && m_currentColour) m_context->ClearRenderTargetView(m_currentColour, m_clearColour);
  UINT depthFlags = 0;
  if (flags & kClearDepth) depthFlags |= D3D11_CLEAR_DEPTH;
  // Without stencil bits the request is dropped; if it came alone, depthFlags stays 0 and the view
  // is not touched.
  if ((flags & kClearStencil) && m_stencilBits > 0) depthFlags |= D3D11_CLEAR_STENCIL;
  if (depthFlags && m_currentDepth)
    m_context->ClearDepthStencilView(m_currentDepth, depthFlags, m_clearDepth, m_clearStencil);
  m_targetCleared = true;
  return 1;
}

void CDirectX::SetClearColor(float r, float g, float b, float a) {
  m_clearColour[0] = r;
  m_clearColour[1] = g;
  m_clearColour[2] = b;
  m_clearColour[3] = a;
}

void CDirectX::SetClearDepth(float depth) { m_clearDepth = depth; }

// Keeps the low 8 bits: 256 becomes 0 and -1 becomes 255.
void CDirectX::SetClearStencil(int32_t value) { m_clearStencil = static_cast<uint8_t>(value); }

int32_t CDirectX::Present() {
  if (!m_d3dDevice || !m_pSwapChain) return 0;
  const HRESULT hr = m_pSwapChain->Present(m_settings.vsyncOff == 0 ? 1 : 0, 0);
  if (hr == DXGI_ERROR_DEVICE_REMOVED) {
    DriverLog(0, "Device removed! DXGI_ERROR code: 0x%08x\n",
              static_cast<unsigned>(m_d3dDevice->GetDeviceRemovedReason()));
    return 0;
  }
  // A removed or reset device leaves before the rebinding below; other failures go on through it
  // and return 0 at the end.
  if (hr == DXGI_ERROR_DEVICE_RESET) return 0;

  // A flip-model swap chain unbinds its back buffer on Present, so the targets must be bound again
  // before the next draw.
  BindCurrentTargets();
  // The first append of the next frame maps with discard.
  for (DynamicBuffer& ring : m_vertexRings) ring.ExhaustForNextFrame();
  m_indexRing.ExhaustForNextFrame();
  if (FrameRecordFlag()) {
    char name[32];
    std::snprintf(name, sizeof name, "f:\\v\\a%07d.tga", FrameRecordCounter()++);
    SaveScreenshot(name);
  }
  if (PresentTraceFlag()) DriverLog(0, "----------------Present----------------\n");
  // Success codes other than S_OK, such as DXGI_STATUS_OCCLUDED, also give 1.
  return SUCCEEDED(hr) ? 1 : 0;
}

int32_t CDirectX::GetTriangleCount() { return static_cast<int32_t>(m_triangles); }
int32_t CDirectX::GetVertexCount() { return static_cast<int32_t>(m_vertices); }
int32_t CDirectX::GetDrawCount() { return static_cast<int32_t>(m_drawCalls); }
int32_t CDirectX::GetStencilBits() { return m_stencilBits; }

}  // namespace rastermill
