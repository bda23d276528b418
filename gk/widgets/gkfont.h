#pragma once
// Stand-in for the window toolkit's bitmap fonts: the default font reads no
// description file, so it has no size records and no page textures until
// code (a test, for one) adds them. The glyph and size records have their
// real layout. The window toolkit replaces this header.
#include <cstdint>
#include <vector>

#include "gk/standins.h"

struct SuperTexture;

// One glyph of a size record: page index, pen advance, cell offset from the
// pen and cell width in pixels, then the cell's texture rectangle (0..1
// units once the pages are loaded).
struct FontGlyph {
  int8_t page = 0;
  int8_t advance = 0;
  int8_t left = 0;
  int8_t width = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};
static_assert(sizeof(FontGlyph) == 20);

// The codes a size record holds glyphs for: 32 to 159.
constexpr int32_t kFontFirstCode = 32;
constexpr int32_t kFontGlyphCount = 128;

// One size of a font: the header numbers, the cell height (also the line
// advance), the highest code defined and the glyphs of codes 32 to 159.
struct FontSizeRecord {
  int16_t headerA = 0;
  int16_t headerB = 0;
  int16_t lineHeight = 0;
  int16_t lastCode = 127;
  FontGlyph glyphs[kFontGlyphCount] = {};

  // The glyph drawn for a code: codes below 32 or above lastCode draw 127.
  const FontGlyph& GlyphFor(int32_t code) const {
    if (code < kFontFirstCode || code > lastCode || code >= kFontFirstCode + kFontGlyphCount) code = 127;
    return glyphs[code - kFontFirstCode];
  }
};

class GKFont {
 public:
  // The size records in file order.
  std::vector<FontSizeRecord> m_sizeRecords;
  // The page textures, page index = position; the font holds one reference
  // on each (its adder's).
  std::vector<SuperTexture*> m_pageTextures;
};

// The default font, made on first request.
inline GKFont* GetDefaultFont() {
  static GKFont font;
  return &font;
}

// Frees the font cache's two arrays.
inline void FreeFontCache() { NoteStandInCall("FreeFontCache"); }
