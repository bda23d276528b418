#pragma once
// What the driver last set on the device context along the draw path, so
// that a run of draws with unchanged state makes only the draw calls and the
// constant uploads. An entry is unknown until first set and again after
// anything else changed the context.
#include "platform/d3d11/d3d11.h"

namespace rastermill {

template <class T>
class CachedBinding {
 public:
  // True (and the value remembered) when v differs from what is bound.
  bool Change(T v) {
    if (m_known && m_value == v) return false;
    m_value = v;
    m_known = true;
    return true;
  }
  bool Known() const { return m_known; }
  T Value() const { return m_value; }
  void Forget() { m_known = false; }

 private:
  T m_value{};
  bool m_known = false;
};

struct BoundState {
  CachedBinding<ID3D11Buffer*> vertexBuffer;
  CachedBinding<ID3D11Buffer*> indexBuffer;
  CachedBinding<D3D11_PRIMITIVE_TOPOLOGY> topology;
  CachedBinding<ID3D11InputLayout*> inputLayout;
  CachedBinding<ID3D11VertexShader*> vertexShader;
  CachedBinding<ID3D11PixelShader*> pixelShader;
  CachedBinding<ID3D11RasterizerState*> rasterizer;
  CachedBinding<ID3D11DepthStencilState*> depthStencil;
  CachedBinding<ID3D11BlendState*> blend;
};

}  // namespace rastermill
