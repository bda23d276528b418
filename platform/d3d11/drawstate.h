#pragma once
// What the context has bound for drawing: input assembler, shaders and
// their resources, rasteriser and output-merger state. Bound objects are
// held by a reference, as Direct3D holds them, so a bound object is never
// freed under the context; what changed since the last draw is marked.
#include <array>
#include <cstdint>
#include <utility>

#include "platform/d3d11/buffer.h"
#include "platform/d3d11/inputlayout.h"
#include "platform/d3d11/shader.h"
#include "platform/d3d11/states.h"
#include "platform/d3d11/views.h"

namespace kd3d11 {

// Constant-buffer slots per stage: vertex slot s is uniform-buffer binding
// s, pixel slot s binding kConstantBufferSlots + s.
constexpr UINT kConstantBufferSlots = 2;
constexpr UINT kTextureStages = 16;

// One reference to a bound object.
template <class T>
class Bound {
 public:
  Bound() = default;
  Bound(const Bound&) = delete;
  Bound& operator=(const Bound&) = delete;
  Bound(Bound&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  Bound& operator=(Bound&& other) noexcept {
    if (this != &other) {
      Set(nullptr);
      m_p = std::exchange(other.m_p, nullptr);
    }
    return *this;
  }
  ~Bound() { Set(nullptr); }

  // True when the binding changed.
  bool Set(T* object) {
    if (object == m_p) return false;
    if (object) object->AddRef();
    if (m_p) m_p->Release();
    m_p = object;
    return true;
  }
  T* get() const { return m_p; }

 private:
  T* m_p = nullptr;
};

struct DrawState {
  enum Dirty : uint32_t {
    kShaders = 1u << 0,
    kInputLayout = 1u << 1,
    kIndexBuffer = 1u << 2,
    // The fixed-function state: rasteriser state, viewport and scissor;
    // depth-stencil state and reference; blend state, factor and sample mask.
    kRasterizer = 1u << 3,
    kDepthStencil = 1u << 4,
    kBlend = 1u << 5,
  };
  static constexpr uint32_t kAll = ~0u;

  struct VertexBuffer {
    Bound<Buffer> buffer;
    UINT stride = 0;
    UINT offset = 0;
  };

  Bound<InputLayout> inputLayout;
  std::array<VertexBuffer, kVertexBufferSlots> vertexBuffers;
  Bound<Buffer> indexBuffer;
  DXGI_FORMAT indexFormat = DXGI_FORMAT_UNKNOWN;
  UINT indexOffset = 0;
  D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;

  Bound<VertexShader> vertexShader;
  Bound<PixelShader> pixelShader;
  std::array<Bound<Buffer>, kConstantBufferSlots> vertexConstants;
  std::array<Bound<Buffer>, kConstantBufferSlots> pixelConstants;
  std::array<Bound<ShaderResourceView>, kTextureStages> pixelResources;
  std::array<Bound<SamplerState>, kTextureStages> pixelSamplers;

  Bound<RasterizerState> rasterizer;
  Bound<BlendState> blend;
  FLOAT blendFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  UINT sampleMask = D3D11_DEFAULT_SAMPLE_MASK;
  Bound<DepthStencilState> depthStencil;
  UINT stencilRef = 0;
  UINT viewportCount = 0;
  D3D11_VIEWPORT viewport{};  // only the first reaches the rasteriser
  UINT scissorCount = 0;
  D3D11_RECT scissor{};

  // Groups to apply at the next draw, and per-slot masks of the arrays
  // (constant-buffer bits: vertex slots first, then pixel slots).
  uint32_t dirty = kAll;
  uint32_t dirtyVertexBuffers = kAll;
  uint32_t dirtyConstants = kAll;
  uint32_t dirtyResources = kAll;
  uint32_t dirtySamplers = kAll;

  void MarkAllDirty() { dirty = dirtyVertexBuffers = dirtyConstants = dirtyResources = dirtySamplers = kAll; }
};

}  // namespace kd3d11
