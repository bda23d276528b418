#pragma once
// The compiled bundles of the driver's built-in effects, embedded at build
// time from tools/shaders (the generated builtinbundles.cpp holds them).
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

}  // namespace rastermill
