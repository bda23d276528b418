#pragma once
// Input layouts: which vertex-buffer slot, offset and format feeds each
// vertex shader input, as OpenGL vertex attribute formats at the fixed
// locations of the inputs' semantics.
#include <array>
#include <memory>
#include <vector>

#include "platform/d3d11/d3d11.h"
#include "platform/d3d11/devicecore.h"
#include "platform/d3d11/unknown.h"

namespace kd3d11 {

// Vertex-buffer slots the layer offers (OpenGL guarantees 16 bindings).
constexpr UINT kVertexBufferSlots = 16;

struct VertexAttribute {
  GLuint location = 0;
  GLuint slot = 0;
  GLint size = 0;
  GLenum type = GL_FLOAT;
  bool normalized = false;
  GLuint offset = 0;
  bool operator==(const VertexAttribute&) const = default;
};

class InputLayout final : public ComObject<ID3D11InputLayout> {
 public:
  // Checks the elements against each other and against the inputs the
  // vertex shader's container lists; E_INVALIDARG (logged) as Direct3D
  // refuses, including when the elements lack an input the shader reads.
  static HRESULT Create(const std::shared_ptr<DeviceCore>& core, const D3D11_INPUT_ELEMENT_DESC* elements, UINT count,
                        const void* bytecode, SIZE_T length, ID3D11InputLayout** out);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  void GetDevice(ID3D11Device** out) override { m_core->GetDevice(out); }

  const std::vector<VertexAttribute>& Attributes() const { return m_attributes; }
  // The instance divisor of each slot (0 for per-vertex data).
  const std::array<GLuint, kVertexBufferSlots>& Divisors() const { return m_divisors; }

 private:
  InputLayout(std::shared_ptr<DeviceCore> core, std::vector<VertexAttribute> attributes,
              const std::array<GLuint, kVertexBufferSlots>& divisors)
      : m_core(std::move(core)), m_attributes(std::move(attributes)), m_divisors(divisors) {}
  ~InputLayout() override = default;

  std::shared_ptr<DeviceCore> m_core;
  std::vector<VertexAttribute> m_attributes;
  std::array<GLuint, kVertexBufferSlots> m_divisors{};
};

}  // namespace kd3d11
