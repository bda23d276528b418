#pragma once
// The fixed-function style state the driver keeps for its callers: six
// matrix stacks, the camera and the view, the projection and its
// parameters, the viewport and scissor fractions, fog, the ambient colour
// and eight light slots. It lives as long as the driver object and outlasts
// every device; the drawing code reads it when it sets shader constants.
#include <cstdint>

#include "drivers64/rastermill/transformmath.h"
#include "platform/d3d11/d3d11.h"

class GKLight;

namespace rastermill {

// Sixteen matrices and the index of the top; the identity on top at first.
class alignas(16) MatrixStack {
 public:
  static constexpr int32_t kLevels = 16;

  MatrixStack() { m_levels[0] = RowMatrix::Identity(); }

  RowMatrix& Top() { return m_levels[m_depth]; }
  const RowMatrix& Top() const { return m_levels[m_depth]; }
  int32_t Depth() const { return m_depth; }
  // A copy of the top one level deeper. The callers never go deeper than
  // the sixteen levels; a push on the last level is ignored.
  void Push() {
    if (m_depth + 1 >= kLevels) return;
    m_levels[m_depth + 1] = m_levels[m_depth];
    ++m_depth;
  }
  // The first level stays.
  void Pop() {
    if (m_depth > 0) --m_depth;
  }

 private:
  RowMatrix m_levels[kLevels];
  int32_t m_depth = 0;
};

// Fog flag bits.
constexpr uint32_t kFogEnabled = 1;
constexpr uint32_t kFogColourSet = 2;

struct LightSlot {
  GKLight* light = nullptr;  // the caller's; empty when null
  int32_t on = 0;
};

struct TransformState {
  static constexpr int32_t kStacks = 6;
  static constexpr int32_t kLights = 8;

  // Stack 0 is the model stack.
  MatrixStack stacks[kStacks];
  int32_t selectedStack = 0;

  // All zero until first computed.
  RowMatrix view;
  RowMatrix projection;
  RowMatrix viewProjection;

  // The camera; the direction becomes the view's z axis unchanged.
  Float3 eye{0, 0, 0};
  Float3 direction{0, 0, 1};
  Float3 up{0, 1, 0};

  float fieldOfView = 1.0471976f;  // radians (60 degrees)
  float nearPlane = 1.0f;
  float farPlane = 20000.0f;
  float aspect = 1.0f;  // height / width of the pixel viewport

  // Fractions of the render size, and the origin in pixels.
  float viewport[4] = {0, 0, 1, 1};
  float viewportOrigin[2] = {0, 0};
  D3D11_VIEWPORT pixelViewport{0, 0, 0, 0, 0, 1.0f};
  float scissor[4] = {0, 0, 0, 0};
  D3D11_RECT scissorRect{0, 0, 0, 0};

  uint32_t fogFlags = 0;
  float fogDensity = 1.0f;
  float fogStart = 1.0f;
  float fogEnd = 1000.0f;
  float fogColour[4] = {0, 0, 0, 0};

  float ambient[4] = {0.3f, 0.3f, 0.3f, 0};

  LightSlot lights[kLights];

  MatrixStack& Selected() { return stacks[selectedStack]; }
  void UpdateProduct() { viewProjection = Multiply(view, projection); }
};

}  // namespace rastermill
