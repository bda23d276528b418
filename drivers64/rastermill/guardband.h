#pragma once
// Screen-space vertices kept within a band around the target before they
// reach the device: the device takes coordinates it can rasterise exactly
// only within bounds, and a point, line or triangle reaching far beyond the
// target shows nothing there. Pieces are cut at the band's edges with their
// colours and texture coordinates interpolated, so what lies inside the
// target is drawn as it was.
#include <cstdint>
#include <vector>

#include "drivers64/rastermill/primlists.h"
#include "drivers64/rastermill/primvertex.h"

namespace rastermill {

struct GuardBand {
  float x0, y0, x1, y1;
  // The target's rectangle (its origin at 0, 0) and as much again on every
  // side.
  static GuardBand Around(float width, float height) { return {-width, -height, 2 * width, 2 * height}; }
  // Finite and within the band.
  bool Holds(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// What ScreenPieces left out (a vertex not finite, an index past the
// vertices) and cut.
struct PieceCounts {
  uint32_t refused = 0;
  uint32_t clipped = 0;
};

// The usable parts of a screen primitive whose vertices (in pixels, one per
// vertex of p) are given: its points, lines or triangles with finite
// vertices, in list order, cut at the band, as a list of the shape
// ShapeOf(p.Kind()) gives, in out (cleared first). usable and order are
// scratch.
PieceCounts ScreenPieces(const GKPrimitive& p, const std::vector<ScreenVertex>& vertices, const GuardBand& band,
                         std::vector<uint8_t>& usable, std::vector<uint32_t>& order, std::vector<ScreenVertex>& out);

}  // namespace rastermill
