#pragma once
// An immediate primitive's points, lines or triangles as plain lists: fans
// and strips unrolled (each triangle of a strip keeps the facing the strip
// gives it), indices followed (an indexed strip restarts at the largest
// index, as the device does), and every point, line or triangle left out
// that names a vertex the caller refuses or an index past the vertices.
#include <cstdint>
#include <vector>

#include "include/gkprimitive.h"

namespace rastermill {

enum class ListShape : uint8_t { kNone, kPoints, kLines, kTriangles };

// What the primitive's kind is made of; kNone for sprites and unknown kinds.
ListShape ShapeOf(int32_t kind);

// Appends the vertex numbers of the primitive's points, lines or triangles
// to order, in list order, leaving out each one with a vertex v for which
// usable[v] is 0 (usable holds one entry per vertex); answers how many were
// left out.
uint32_t ListOrder(const GKPrimitive& p, const std::vector<uint8_t>& usable, std::vector<uint32_t>& order);

// Whether every index of an indexed primitive names one of its vertices (a
// strip's restart index aside); true for the other kinds.
bool IndicesInRange(const GKPrimitive& p);

}  // namespace rastermill
