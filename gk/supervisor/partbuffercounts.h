#pragma once
// What the effects that build a mesh part's driver buffers read of its
// primitive: the counts, checked against caps no mesh part reaches (nothing
// is allocated from a larger one), and its arrays, a missing one read as
// zeros.
#include <cstddef>
#include <cstdint>

#include "include/gkprimitive.h"

namespace partbuffers {

constexpr int32_t kMaxVertices = 1 << 20;
constexpr int32_t kMaxIndices = 1 << 22;

// The vertex count, 0 when out of range.
inline int32_t VertexCount(const GKPrimitive& p) { return p.count >= 0 && p.count <= kMaxVertices ? p.count : 0; }

// The index count of an indexed kind (the others have none), 0 when out of
// range or without indices.
inline int32_t IndexCount(const GKPrimitive& p) {
  return p.IsIndexed() && p.indices && p.indexCount > 0 && p.indexCount <= kMaxIndices ? p.indexCount : 0;
}

// n floats of vertex i of the array, or zeros without the array.
inline void CopyFloats(float* out, const float* array, int32_t i, int n) {
  for (int k = 0; k < n; ++k) out[k] = array ? array[static_cast<size_t>(i) * n + k] : 0.0f;
}

}  // namespace partbuffers
