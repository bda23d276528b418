/*
 * Builds a font whose pixels follow from the character code alone. TestGlyphPixel decides one
 * pixel of the small bitmap, TestFontCells enlarges those bitmaps into coverage cells for three
 * sizes, and TestFontFiles hands the cells to MakeFontFiles. No state is kept between calls, so
 * the cells come out the same each time.
 */
#include "tools/makefont/testfont.h"

#include <cstring>

namespace fontmaker {

namespace {

// Glyphs drawn by hand, row by row from the top; the others get a pattern
// of their own code.
struct Drawn {
  int32_t code;
  const char* rows[kTestGlyphRows];
};

const Drawn kDrawn[] = {
    {'H', {"#...#.", "#...#.", "#...#.", "#####.", "#...#.", "#...#.", "#...#.", "......"}},
    {'I', {".###..", "..#...", "..#...", "..#...", "..#...", "..#...", ".###..", "......"}},
    {'-', {"......", "......", "......", "#####.", "......", "......", "......", "......"}},
    {'_', {"......", "......", "......", "......", "......", "......", "......", "######"}},
    {127, {"######", "#....#", "#....#", "#....#", "#....#", "#....#", "#....#", "######"}},
};

}  // namespace

bool TestGlyphPixel(int32_t code, int32_t column, int32_t row) {
  if (code <= kFirstCode || code >= kFirstCode + kCodeCount) return false;
  if (column < 0 || column >= kTestGlyphColumns || row < 0 || row >= kTestGlyphRows) return false;
  // The drawn glyphs are looked up before the five by seven limit below, because '_' and 127 also
  // use the sixth column and the last row.
  for (const Drawn& d : kDrawn) {
    if (d.code == code) return d.rows[row][column] == '#';
  }
  // Five columns of seven rows from the bits of a hash of the code.
  if (column >= 5 || row >= 7) return false;
  // The shift runs from 20 at the top left to 6 * 5 + 4 + 20 = 54 at the bottom right, inside the
  // 64 bits.
  const uint64_t bits = static_cast<uint64_t>(static_cast<uint32_t>(code)) * 0x9E3779B97F4A7C15ull;
  return ((bits >> (row * 5 + column + 20)) & 1u) != 0;
}

std::vector<SizeCells> TestFontCells() {
  std::vector<SizeCells> records;
  for (int r = 0; r < 3; ++r) {
    SizeCells record;
    record.lineHeight = kTestLineHeights[r];
    record.headerA = kTestLineHeights[r];
    record.headerB = 0;
    const int32_t cellWidth = kTestAdvances[r];
    for (int32_t code = kFirstCode; code < kFirstCode + kCodeCount; ++code) {
      GlyphCell glyph;
      glyph.advance = cellWidth;
      glyph.left = 0;
      glyph.width = cellWidth;
      glyph.coverage.assign(static_cast<size_t>(cellWidth) * static_cast<size_t>(record.lineHeight), 0);
      for (int32_t y = 0; y < record.lineHeight; ++y) {
        // At width 9, x from 0 to 8 reads columns 0 0 1 2 2 3 4 4 5, so columns come out two and
        // one pixels wide in turn; at 12 and 18 they are evenly two and three wide.
        for (int32_t x = 0; x < cellWidth; ++x) {
          // Nearest pixel of the bitmap.
          const int32_t column = x * kTestGlyphColumns / cellWidth, row = y * kTestGlyphRows / record.lineHeight;
          if (TestGlyphPixel(code, column, row))
            glyph.coverage[static_cast<size_t>(y) * static_cast<size_t>(cellWidth) + static_cast<size_t>(x)] = 255;
        }
      }
      record.glyphs.push_back(std::move(glyph));
    }
    records.push_back(std::move(record));
  }
  return records;
}

FontFiles TestFontFiles() {
  PageLayout layout;
  layout.pagePerRecord = true;
  return MakeFontFiles(TestFontCells(), layout, nullptr);
}

}  // namespace fontmaker
