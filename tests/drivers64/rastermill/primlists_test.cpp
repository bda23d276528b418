// Immediate primitives as plain lists: fans and strips unrolled with each
// triangle facing as the strip draws it, an indexed strip restarting at the
// largest index, and the shapes that name a refused vertex or an index past
// the vertices left out.
#include "drivers64/rastermill/primlists.h"

#include <gtest/gtest.h>

#include <vector>

namespace rmtest {
namespace {

using rastermill::IndicesInRange;
using rastermill::ListOrder;
using rastermill::ListShape;
using rastermill::ShapeOf;

TEST(PrimLists, ShapesUnrollInListOrderLeavingOutWhatTheyCannotDraw) {
  const struct Case {
    const char* name;
    int32_t type;
    int32_t count;
    std::vector<uint16_t> indices;
    std::vector<uint8_t> refusedVertices;
    std::vector<uint32_t> order;
    uint32_t refused;
    bool indicesInRange;
  } cases[] = {
      {"points", kPrimPoints, 4, {}, {2}, {0, 1, 3}, 1, true},
      {"a line strip", kPrimLineStrip, 4, {}, {}, {0, 1, 1, 2, 2, 3}, 0, true},
      {"a line list with an odd vertex", kPrimLineList, 5, {}, {0}, {2, 3}, 1, true},
      {"a fan", kPrimTriangleArrays, 5, {}, {3}, {0, 1, 2}, 2, true},
      // The second triangle of a strip turns back: (2, 1, 3) faces as (0, 1, 2).
      {"a strip", kPrimTriangleStrip, 5, {}, {}, {0, 1, 2, 2, 1, 3, 2, 3, 4}, 0, true},
      {"a strip with a refused vertex", kPrimTriangleStrip, 6, {}, {4}, {0, 1, 2, 2, 1, 3}, 2, true},
      {"an indexed list with an index past the vertices",
       kPrimIndexedTriangleList,
       4,
       {0, 1, 2, 3, 2, 7, 1, 3, 2, 0},
       {},
       {0, 1, 2, 1, 3, 2},
       1,
       false},
      {"an indexed strip restarting at the largest index",
       kPrimIndexedTriangleStrip,
       6,
       {0, 1, 2, 3, 0xFFFF, 4, 5, 1, 2},
       {},
       {0, 1, 2, 2, 1, 3, 4, 5, 1, 1, 5, 2},
       0,
       true},
      {"sprites are no list", kPrimSprites, 3, {}, {}, {}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GKPrimitive p;
    p.type = c.type;
    p.count = c.count;
    std::vector<uint16_t> indices = c.indices;
    if (!indices.empty()) {
      p.indices = indices.data();
      p.indexCount = static_cast<int32_t>(indices.size());
    }
    std::vector<uint8_t> usable(static_cast<size_t>(c.count), 1);
    for (const uint8_t v : c.refusedVertices) usable[v] = 0;
    std::vector<uint32_t> order;
    EXPECT_EQ(ListOrder(p, usable, order), c.refused);
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(IndicesInRange(p), c.indicesInRange);
    p.indices = nullptr;
  }
  EXPECT_EQ(ShapeOf(kPrimLineStrip), ListShape::kLines);
  EXPECT_EQ(ShapeOf(kPrimIndexedTriangleStrip), ListShape::kTriangles);
  EXPECT_EQ(ShapeOf(kPrimSpriteArrays), ListShape::kNone);
}

}  // namespace
}  // namespace rmtest
