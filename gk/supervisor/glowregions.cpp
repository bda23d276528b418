#include "gk/supervisor/glowregions.h"

#include <algorithm>
#include <cmath>

namespace {

// Boxes far outside any target are cut here, before they become integers.
constexpr float kFar = 1.0e6f;

int32_t FloorToInt(float v) { return static_cast<int32_t>(std::floor(std::clamp(v, -kFar, kFar))); }
int32_t CeilToInt(float v) { return static_cast<int32_t>(std::ceil(std::clamp(v, -kFar, kFar))); }

// The first frame pixel whose centre, carried onto the target, lies at or
// right of texel edge a: the smallest x with (x + 1/2) * size / frame >= a.
int32_t FirstPixelFrom(int32_t a, int32_t size, int32_t frame) {
  const int64_t numerator = 2 * int64_t{a} * frame - size;
  const int64_t denominator = 2 * int64_t{size};
  int64_t x = numerator / denominator;
  if (numerator % denominator != 0 && numerator > 0) ++x;
  return static_cast<int32_t>(std::clamp<int64_t>(x, 0, frame));
}

}  // namespace

void GlowRegions::Reset(int32_t width, int32_t height, int32_t reach) {
  m_width = std::max(width, 0);
  m_height = std::max(height, 0);
  m_reach = std::max(reach, 0);
  m_columns = (m_width + kTile - 1) / kTile;
  m_rows = (m_height + kTile - 1) / kTile;
  m_boxes.clear();
  m_whole = false;
  m_lit = false;
  m_rectsValid = false;
}

void GlowRegions::AddBox(float left, float top, float right, float bottom) {
  if (m_whole) return;
  if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) {
    SetWhole();
    return;
  }
  const PixelRect box{FloorToInt(left), FloorToInt(top), CeilToInt(right), CeilToInt(bottom)};
  // Far outside, or empty, even grown by the whole reach: nothing to draw.
  if (std::max(box.left - m_reach, 0) >= std::min(box.right + m_reach, m_width) ||
      std::max(box.top - m_reach, 0) >= std::min(box.bottom + m_reach, m_height))
    return;
  m_boxes.push_back(box);
  m_lit = true;
  m_rectsValid = false;
}

const std::vector<PixelRect>& GlowRegions::Rects(int32_t reach) {
  reach = std::clamp(reach, 0, m_reach);
  if (m_rectsValid && (m_whole || m_rectsReach == reach)) return m_rects;
  m_rects.clear();
  m_rectsValid = true;
  m_rectsReach = reach;
  if (m_whole) {
    m_rects.push_back({0, 0, m_width, m_height});
    return m_rects;
  }
  if (!m_lit) return m_rects;
  m_tiles.assign(static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows), 0);
  for (const PixelRect& box : m_boxes) {
    const int32_t x0 = std::max(box.left - reach, 0);
    const int32_t y0 = std::max(box.top - reach, 0);
    const int32_t x1 = std::min(box.right + reach, m_width);
    const int32_t y1 = std::min(box.bottom + reach, m_height);
    if (x1 <= x0 || y1 <= y0) continue;
    const int32_t c1 = (x1 + kTile - 1) / kTile;
    const int32_t r1 = (y1 + kTile - 1) / kTile;
    for (int32_t r = y0 / kTile; r < r1; ++r)
      std::fill_n(m_tiles.begin() + static_cast<ptrdiff_t>(r) * m_columns + x0 / kTile, c1 - x0 / kTile, uint8_t{1});
  }
  // Runs of lit tiles, row by row; a run under one of the same extent
  // lengthens that rectangle, any other starts one. Rows of rectangles in
  // tile units until the end, sorted by their left edge.
  m_open.clear();
  std::vector<PixelRect> next;
  for (int32_t r = 0; r <= m_rows; ++r) {
    next.clear();
    size_t o = 0;
    const uint8_t* row =
        r < m_rows ? m_tiles.data() + static_cast<size_t>(r) * static_cast<size_t>(m_columns) : nullptr;
    for (int32_t c = 0; row && c < m_columns;) {
      if (!row[c]) {
        ++c;
        continue;
      }
      const int32_t start = c;
      while (c < m_columns && row[c]) ++c;
      while (o < m_open.size() && m_open[o].left < start) m_rects.push_back(m_open[o++]);
      if (o < m_open.size() && m_open[o].left == start && m_open[o].right == c) {
        PixelRect grown = m_open[o++];
        grown.bottom = r + 1;
        next.push_back(grown);
      } else {
        next.push_back({start, r, c, r + 1});
      }
    }
    while (o < m_open.size()) m_rects.push_back(m_open[o++]);
    m_open.swap(next);
  }
  for (PixelRect& rect : m_rects) {
    rect.left *= kTile;
    rect.top *= kTile;
    rect.right = std::min(rect.right * kTile, m_width);
    rect.bottom = std::min(rect.bottom * kTile, m_height);
  }
  return m_rects;
}

void GlowRegions::FrameRects(int32_t frameWidth, int32_t frameHeight, std::vector<PixelRect>& out) {
  out.clear();
  if (frameWidth <= 0 || frameHeight <= 0 || m_width <= 0 || m_height <= 0) return;
  // A frame pixel's sample reaches the texel its centre falls in and the
  // two beside it; the lit texels lie a texel inside the rectangles, so the
  // pixels whose centres fall in a rectangle are all that can take light.
  for (const PixelRect& rect : Rects()) {
    const PixelRect frame{
        FirstPixelFrom(rect.left, m_width, frameWidth), FirstPixelFrom(rect.top, m_height, frameHeight),
        FirstPixelFrom(rect.right, m_width, frameWidth), FirstPixelFrom(rect.bottom, m_height, frameHeight)};
    if (frame.right > frame.left && frame.bottom > frame.top) out.push_back(frame);
  }
}
