/*
 * Turns a primitive into a flat run of vertex numbers. ListOrder picks a loop by kind and hands
 * one point, line or triangle at a time to a Collector, which appends it whole or counts it as
 * refused. ShapeOf covers the same kinds and tells how to group the numbers, while IndicesInRange
 * looks at the indices alone.
 */
#include "drivers64/rastermill/primlists.h"

#include <initializer_list>

namespace rastermill {
namespace {

constexpr uint16_t kRestart = 0xFFFF;

// Collects shapes, keeping those whose vertices are all usable.
struct Collector {
  const std::vector<uint8_t>& usable;
  std::vector<uint32_t>& order;
  uint32_t refused = 0;

  // Checks every vertex before inserting, so order never holds part of a shape. A refused shape
  // counts once, however many of its vertices are bad.
  void Add(std::initializer_list<uint32_t> vertices) {
    for (const uint32_t v : vertices) {
      if (v >= usable.size() || !usable[v]) {
        ++refused;
        return;
      }
    }
    order.insert(order.end(), vertices);
  }
};

}  // namespace

ListShape ShapeOf(int32_t kind) {
  switch (kind) {
    case kPrimPoints:
      return ListShape::kPoints;
    case kPrimLineStrip:
    case kPrimLineList:
      return ListShape::kLines;
    case kPrimTriangleArrays:
    case kPrimTriangleStrip:
    case kPrimIndexedTriangleList:
    case kPrimIndexedTriangleStrip:
      return ListShape::kTriangles;
    default:
      return ListShape::kNone;
  }
}

uint32_t ListOrder(const GKPrimitive& p, const std::vector<uint8_t>& usable, std::vector<uint32_t>& order) {
  Collector c{usable, order};
  // Negative counts become 0 before the cast, which would otherwise make them huge loop bounds.
  const auto n = static_cast<uint32_t>(p.count > 0 ? p.count : 0);
  const auto indexCount = static_cast<uint32_t>(p.IsIndexed() && p.indices && p.indexCount > 0 ? p.indexCount : 0);
  switch (p.Kind()) {
    case kPrimPoints:
      for (uint32_t i = 0; i < n; ++i) c.Add({i});
      break;
    case kPrimLineStrip:
      // Written as i + 1 < n because n - 1 would wrap around when n is 0.
      for (uint32_t i = 0; i + 1 < n; ++i) c.Add({i, i + 1});
      break;
    case kPrimLineList:
      for (uint32_t i = 0; i + 1 < n; i += 2) c.Add({i, i + 1});
      break;
    case kPrimTriangleArrays:
      for (uint32_t i = 1; i + 1 < n; ++i) c.Add({0, i, i + 1});
      break;
    case kPrimTriangleStrip:
      for (uint32_t k = 0; k + 2 < n; ++k) {
        // Odd triangles swap their first two vertices to keep the winding: k = 1 gives 2, 1, 3.
        if (k % 2 == 0)
          c.Add({k, k + 1, k + 2});
        else
          c.Add({k + 1, k, k + 2});
      }
      break;
    case kPrimIndexedTriangleList:
      for (uint32_t i = 0; i + 2 < indexCount; i += 3) c.Add({p.indices[i], p.indices[i + 1], p.indices[i + 2]});
      break;
    case kPrimIndexedTriangleStrip: {
      uint32_t start = 0;  // where the current run of the strip began
      for (uint32_t i = 0; i < indexCount; ++i) {
        if (p.indices[i] == kRestart) {
          start = i + 1;
          continue;
        }
        // A run needs three indices before it yields a triangle. With 0, 1, 2, restart, 3, 4, 5,
        // start becomes 4 and the next triangle comes at i = 6.
        if (i < start + 2) continue;
        const uint32_t a = p.indices[i - 2], b = p.indices[i - 1], v = p.indices[i];
        if ((i - start) % 2 == 0)
          c.Add({a, b, v});
        else
          c.Add({b, a, v});
      }
      break;
    }
    default:
      break;
  }
  return c.refused;
}

bool IndicesInRange(const GKPrimitive& p) {
  if (!p.IsIndexed() || !p.indices || p.indexCount <= 0) return true;
  const bool strip = p.Kind() == kPrimIndexedTriangleStrip;
  for (int32_t i = 0; i < p.indexCount; ++i) {
    const uint16_t v = p.indices[i];
    // In an indexed list 0xFFFF is an ordinary index and must be in range.
    if (v >= p.count && !(strip && v == kRestart)) return false;
  }
  return true;
}

}  // namespace rastermill
