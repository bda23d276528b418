// The graphics plug-in's screen-space primitives made safe for the device:
// any kind, vertex count, coordinates (infinities, not-a-numbers, far-off
// values) and indices, cut at a band around a target of any size. Every
// vertex handed on must be finite and within the band, no point, line or
// triangle may give more pieces than cutting can make, and no piece may
// reach beyond the band's area.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "drivers64/rastermill/guardband.h"
#include "drivers64/rastermill/primlists.h"
#include "fuzz/support/fuzzsupport.h"

namespace {

constexpr uint32_t kMaxVertices = 64;
constexpr uint32_t kMaxIndices = 96;

[[noreturn]] void Fail(const char* what) { kesfuzz::Fault("screenpieces: %s", what); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: the kind and the vertex count (a byte each), the target's width
// and height (16 bits each), then of each vertex x and y (32-bit floats)
// and its colour (32 bits), then for the indexed kinds an index count (a
// byte) and the indices (16 bits each).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rastermill;
  kesfuzz::Input in(data, size);
  GKPrimitive p;
  p.type = (in.U8() & 0x0F) | kPrimScreenSpace;
  p.count = static_cast<int32_t>(in.U8() % (kMaxVertices + 1));
  const float width = std::max<float>(1, in.U16()), height = std::max<float>(1, in.U16());
  std::vector<ScreenVertex> vertices(static_cast<size_t>(p.count));
  for (ScreenVertex& v : vertices) {
    v.x = in.F32();
    v.y = in.F32();
    v.rhw = 1;
    v.colour = in.U32();
    v.u = v.x / width;
    v.v = v.y / height;
  }
  std::vector<uint16_t> indices;
  if (p.IsIndexed()) {
    indices.resize(in.U8() % (kMaxIndices + 1));
    for (uint16_t& i : indices) i = in.U16();
    p.indices = indices.data();
    p.indexCount = static_cast<int32_t>(indices.size());
  }

  const GuardBand band = GuardBand::Around(width, height);
  std::vector<uint8_t> usable;
  std::vector<uint32_t> order;
  std::vector<ScreenVertex> out;
  const PieceCounts counts = ScreenPieces(p, vertices, band, usable, order, out);

  // The shapes there are: every one listed or refused.
  std::vector<uint8_t> all(vertices.size(), 1);
  std::vector<uint32_t> every;
  const uint32_t strays = ListOrder(p, all, every);
  const ListShape shape = ShapeOf(p.Kind());
  const size_t corners = shape == ListShape::kTriangles ? 3 : shape == ListShape::kLines ? 2 : 1;
  if (order.size() % corners || every.size() % corners) Fail("a shape lost a corner");
  if (order.size() / corners + counts.refused != every.size() / corners + strays) Fail("shapes were lost");
  if (counts.clipped > order.size() / corners) Fail("more shapes cut than listed");

  // Cutting a triangle at four edges leaves at most a heptagon: five pieces.
  const size_t most = shape == ListShape::kTriangles ? 15 * (order.size() / 3) : order.size();
  if (out.size() > most || out.size() % corners) Fail("more pieces than cutting makes");
  const double slack = 1e-5 * (std::fabs(band.x1) + std::fabs(band.y1)) + 1e-3;
  for (const ScreenVertex& v : out) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) Fail("a vertex that is not finite");
    if (v.x < band.x0 - slack || v.x > band.x1 + slack || v.y < band.y0 - slack || v.y > band.y1 + slack) {
      for (const ScreenVertex& w : vertices) std::fprintf(stderr, "  in %.9g %.9g\n", w.x, w.y);
      kesfuzz::Fault("screenpieces: a vertex beyond the band: %.9g %.9g, band %g %g %g %g", v.x, v.y, band.x0, band.y0,
                     band.x1, band.y1);
    }
  }
  if (shape == ListShape::kTriangles) {
    const double bandArea = (double{band.x1} - band.x0) * (double{band.y1} - band.y0);
    for (size_t k = 0; k + 2 < out.size(); k += 3) {
      const ScreenVertex &a = out[k], &b = out[k + 1], &c = out[k + 2];
      const double area =
          std::fabs((double{b.x} - a.x) * (double{c.y} - a.y) - (double{c.x} - a.x) * (double{b.y} - a.y)) / 2;
      if (area > bandArea * (1 + 1e-3)) Fail("a piece larger than the band");
    }
  }
  return 0;
}
