#pragma once
// Where a frame's glow picture can be lit: the boxes its source pass may
// have drawn light into, each grown by the blur's reach, kept as tiles of
// the glow target and handed out as disjoint rectangles. The blur steps and
// the composite draw only those; outside them every texel of both glow
// targets is black, so the picture is the one the whole target would give.
// Each blur step carries light only so far, so an early step's rectangles
// can be those of a shorter reach.
#include <cstdint>
#include <vector>

// A rectangle of whole pixels; the right and bottom edges are outside it.
struct PixelRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  bool operator==(const PixelRect&) const = default;
};

class GlowRegions {
 public:
  // The side of a tile in texels.
  static constexpr int32_t kTile = 8;

  // A frame's start: a target of width x height texels, every box grown by
  // reach texels on each side; nothing lit.
  void Reset(int32_t width, int32_t height, int32_t reach);
  // Light may lie in the box (texel coordinates of the target, fractions
  // allowed: every texel it touches counts). A box that is not a number
  // makes the whole target lit.
  void AddBox(float left, float top, float right, float bottom);
  // Light may lie anywhere.
  void SetWhole() {
    m_whole = true;
    m_rectsValid = false;
  }

  bool Whole() const { return m_whole; }
  bool Empty() const { return !m_whole && !m_lit; }
  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }

  // The lit tiles as disjoint rectangles of texels (the whole target when
  // Whole, none when Empty); valid until the next change or call.
  const std::vector<PixelRect>& Rects() { return Rects(m_reach); }
  // The same, had every box been grown by reach texels instead (at most
  // the reach given to Reset; rectangles that only a longer reach gives
  // are left out).
  const std::vector<PixelRect>& Rects(int32_t reach);
  // The pixels of a frame of width x height over which the target is drawn
  // stretched whose filtered sample of it can reach a lit texel: one
  // rectangle for each of Rects, disjoint as they are. Lit texels must lie
  // at least one texel inside Rects (the reach given to Reset sees to it).
  void FrameRects(int32_t frameWidth, int32_t frameHeight, std::vector<PixelRect>& out);

 private:
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_reach = 0;
  int32_t m_columns = 0;
  int32_t m_rows = 0;
  bool m_whole = false;
  bool m_lit = false;
  bool m_rectsValid = false;
  int32_t m_rectsReach = 0;  // the reach m_rects are for
  // The boxes in whole texels, not yet grown; only those the whole reach
  // brings onto the target.
  std::vector<PixelRect> m_boxes;
  std::vector<uint8_t> m_tiles;  // m_rows x m_columns, 1 = lit
  std::vector<PixelRect> m_rects;
  std::vector<PixelRect> m_open;  // Rects' rows still growing downwards
};
