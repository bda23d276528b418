#pragma once
// The tests' font, drawn in code: a 6 x 8 bitmap per code, scaled to size
// records of line height 12, 16 and 24 (1.5, 2 and 3 times), every glyph as
// wide as its advance (9, 12, 18) with no offset, each record on a page of
// its own.
#include <cstdint>

#include "tools/makefont/fontcells.h"

namespace fontmaker {

constexpr int32_t kTestGlyphColumns = 6;
constexpr int32_t kTestGlyphRows = 8;
// The records' line heights and advances.
constexpr int32_t kTestLineHeights[3] = {12, 16, 24};
constexpr int32_t kTestAdvances[3] = {9, 12, 18};

// Whether the code's bitmap has its pixel at (column, row). Space is
// empty; codes outside 32..127 have none.
bool TestGlyphPixel(int32_t code, int32_t column, int32_t row);
std::vector<SizeCells> TestFontCells();
FontFiles TestFontFiles();

}  // namespace fontmaker
