#pragma once
// Carries the context's bound state into OpenGL at draw time: the program
// pipeline, the vertex array (attribute formats, vertex and index buffers),
// uniform buffers, texture units and samplers by what changed, and the
// fixed-function state through the state cache.
#include <array>
#include <memory>

#include "platform/d3d11/devicecore.h"
#include "platform/d3d11/drawstate.h"

namespace kd3d11 {

class DrawPipeline {
 public:
  // Makes its OpenGL objects; the device's context must be current.
  explicit DrawPipeline(std::shared_ptr<DeviceCore> core);
  ~DrawPipeline();
  DrawPipeline(const DrawPipeline&) = delete;
  DrawPipeline& operator=(const DrawPipeline&) = delete;

  // Applies what the draw needs; false when it cannot draw (no vertex
  // shader, nothing to draw into), which is logged once. colorTargets: bit
  // i when render target i is bound.
  bool Apply(DrawState& state, GLuint outputFramebuffer, uint32_t colorTargets, bool hasDepthStencil);

 private:
  void ApplyShaders(const DrawState& s);
  void ApplyInputLayout(const DrawState& s);
  void ApplyVertexBuffers(const DrawState& s);
  void ApplyIndexBuffer(const DrawState& s);
  void ApplyBindings(const DrawState& s);
  // The fixed-function state, each part only when its state object or
  // values changed or something else set the state cache since.
  void ApplyFixedFunction(const DrawState& s, uint32_t colorTargets);
  void ApplyRasterizer(const DrawState& s);
  void ApplyDepthStencil(const DrawState& s);
  // Blend and colour mask only for the draw buffers that have a target:
  // the others write nothing.
  void ApplyBlend(const DrawState& s, uint32_t colorTargets);

  std::shared_ptr<DeviceCore> m_core;
  GLuint m_vertexArray = 0;
  GLuint m_pipeline = 0;
  GLuint m_defaultSampler = 0;
  uint32_t m_generation = 0;
  // The state cache's revision when the fixed-function state was last
  // applied, and the targets the blend state was applied for.
  uint32_t m_fixedRevision = 0;
  bool m_fixedKnown = false;
  uint32_t m_blendTargets = 0;
  // The vertex array's attribute formats and slot divisors as last set.
  static constexpr UINT kLocations = 16;
  std::array<VertexAttribute, kLocations> m_attributes{};
  uint32_t m_enabledLocations = 0;
  std::array<GLuint, kVertexBufferSlots> m_divisors{};
  bool m_vertexArrayKnown = false;
  bool m_warnedNoShader = false;
  bool m_warnedNoTarget = false;
};

}  // namespace kd3d11
