#pragma once
// The vertex layouts of the immediate rings and the colour packing they use.
#include <cmath>
#include <cstdint>

#include "include/gkprimitive.h"

namespace rastermill {

// A colour channel as a byte: scaled by 255, truncated toward zero, and only
// the low 8 bits kept (no clamping).
inline uint32_t PackChannel(float c) {
  const double v = static_cast<double>(c) * 255.0;
  if (!std::isfinite(v) || v >= 9.2e18 || v <= -9.2e18) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(v)) & 0xffu;
}

// R8G8B8A8_UNORM: red in the lowest byte.
inline uint32_t PackColour(const float* rgba) {
  return PackChannel(rgba[0]) | PackChannel(rgba[1]) << 8 | PackChannel(rgba[2]) << 16 | PackChannel(rgba[3]) << 24;
}

struct ScreenVertex {  // ring 1
  float x, y, z, rhw;
  uint32_t colour, specular;
  float u, v;
};
// Where a screen-space primitive's positions go in the viewport in force:
// a position (px, py) lands on the pixel (width px + x, height py + y).
struct ScreenPlacement {
  float width, height;
  float x, y;
};
struct ColourTexVertex {  // ring 2
  float x, y, z;
  uint32_t colour;
  float u, v;
};
struct ColourVertex {  // ring 3
  float x, y, z;
  uint32_t colour;
};
struct NormalTexVertex {  // ring 4
  float x, y, z, nx, ny, nz, u, v;
};
struct NormalTex2Vertex {  // ring 5
  float x, y, z, nx, ny, nz, u0, v0, u1, v1;
};
struct ColourTex2Vertex {  // ring 6
  float x, y, z;
  uint32_t colour;
  float u0, v0, u1, v1;
};
static_assert(sizeof(ScreenVertex) == 32 && sizeof(ColourTexVertex) == 24 && sizeof(ColourVertex) == 16 &&
              sizeof(NormalTexVertex) == 32 && sizeof(NormalTex2Vertex) == 40 && sizeof(ColourTex2Vertex) == 32);

}  // namespace rastermill
