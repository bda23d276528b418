#pragma once
// The compiled bundles of the driver's built-in effects (from tools/shaders,
// in the generated builtinbundles.cpp) and of its built-in material programs
// (from materialprograms/, in the generated materialbundles.cpp), embedded at
// build time.
#include <cstddef>
#include <cstdint>

namespace rastermill {

struct EmbeddedBundle {
  const uint8_t* data;
  size_t size;
};

// simplevs_2d, simplevs_3d_PC, simplevs_3d_PT, simplevs_3d_PCT, simpleps,
// simpleps_PC.
constexpr int kEmbeddedBundleCount = 6;
extern const EmbeddedBundle kEmbeddedBundles[kEmbeddedBundleCount];

// The vertex programs of slots 0-7, 10, 11, 14 and 15 (slots 8, 9, 12 and 13
// have none), then the pixel programs 0-21.
constexpr int kMaterialVertexBundleCount = 12;
constexpr int kMaterialPixelBundleCount = 22;
constexpr int kMaterialBundleCount = kMaterialVertexBundleCount + kMaterialPixelBundleCount;
extern const EmbeddedBundle kMaterialBundles[kMaterialBundleCount];

}  // namespace rastermill
