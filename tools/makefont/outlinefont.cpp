/*
 * Renders the glyphs of an outline font into size records for MakeFontFiles. The font is opened
 * once, and for each line height the em size is lowered until the font's extent fits; the glyphs
 * are then rendered at that size and copied into cells as tall as the line. FreeType keeps the
 * current size and the last glyph in the face, so the size must be set before loading, and each
 * bitmap copied before the next load.
 */
#include "tools/makefont/outlinefont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace fontmaker {

namespace {

// Owns the FreeType library and one face, released on every return path. The face goes first
// because it belongs to the library; copying is disabled since two owners would release both
// twice. Face() stays valid only as long as this object.
class Library {
 public:
  Library() { m_ok = FT_Init_FreeType(&m_library) == 0; }
  ~Library() {
    if (m_face) FT_Done_Face(m_face);
    if (m_ok) FT_Done_FreeType(m_library);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  bool Open(const std::string& path) { return m_ok && FT_New_Face(m_library, path.c_str(), 0, &m_face) == 0; }
  FT_Face Face() const { return m_face; }

 private:
  FT_Library m_library = nullptr;
  FT_Face m_face = nullptr;
  bool m_ok = false;
};

// Pixels above and below the baseline at an em size.
void Extent(FT_Face face, int32_t em, int32_t* above, int32_t* below) {
  // FreeType's descender is normally negative, so it is negated. Each part is rounded up on its
  // own: 2048 units per em, ascender 1900 and descender -500 at em 16 give 15 above and 4 below.
  const double perUnit = static_cast<double>(em) / face->units_per_EM;
  *above = static_cast<int32_t>(std::ceil(face->ascender * perUnit));
  *below = static_cast<int32_t>(std::ceil(-face->descender * perUnit));
}

}  // namespace

std::vector<SizeCells> RasteriseOutlineFont(const std::string& path, const std::vector<int32_t>& lineHeights,
                                            std::string* error) {
  std::string ignored;
  std::string& why = error ? *error : ignored;
  Library library;
  if (!library.Open(path)) {
    why = "cannot read the outline font " + path;
    return {};
  }
  FT_Face face = library.Face();
  // Extent divides by units_per_EM, so zero must be refused before it runs.
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
    why = path + " is not a scalable font";
    return {};
  }
  std::vector<SizeCells> records;
  for (int32_t lineHeight : lineHeights) {
    if (lineHeight < 4 || lineHeight > 120) {
      why = "line height " + std::to_string(lineHeight) + " is outside 4..120";
      return {};
    }
    int32_t em = lineHeight, above = 0, below = 0;
    // With the metrics above and a line height of 16, em 16 needs 19 pixels and em 13 needs 17; em
    // 12 needs 12 + 3 = 15 and is taken.
    for (; em > 1; --em) {
      Extent(face, em, &above, &below);
      if (above + below <= lineHeight) break;
    }
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) != 0) {
      why = "cannot set the size " + std::to_string(em);
      return {};
    }
    // Spare pixels are halved, an odd one going below: 12 + (16 - 15) / 2 = 12.
    const int32_t baseline = above + (lineHeight - above - below) / 2;
    SizeCells record;
    record.headerA = em;
    record.headerB = baseline;
    record.lineHeight = lineHeight;
    for (int32_t code = kFirstCode; code < kFirstCode + kCodeCount; ++code) {
      GlyphCell glyph;
      // Code 127 is drawn for every character the font does not hold.
      const FT_ULong character = code == 127 ? 0x25A1 : static_cast<FT_ULong>(code);
      FT_UInt index = FT_Get_Char_Index(face, character);
      // Index 0 is the font's missing-glyph picture. Code 127 tries '?' before settling for it;
      // other absent codes load it directly.
      if (index == 0 && code == 127) index = FT_Get_Char_Index(face, '?');
      if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) {
        why = "cannot render code " + std::to_string(code) + " at " + std::to_string(em);
        return {};
      }
      const FT_GlyphSlot slot = face->glyph;
      const FT_Bitmap& bitmap = slot->bitmap;
      // The advance is in 64ths of a pixel, so adding 32 rounds to the nearest: 480, or 7.5
      // pixels, gives 8.
      glyph.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
      glyph.left = slot->bitmap_left;
      glyph.width = static_cast<int32_t>(bitmap.width);
      glyph.coverage.assign(static_cast<size_t>(glyph.width) * static_cast<size_t>(lineHeight), 0);
      // bitmap_top counts up from the baseline: baseline 12 and top 9 start the bitmap at row 3.
      // Rows outside the line are cut off.
      const int32_t top = baseline - slot->bitmap_top;
      for (int32_t row = 0; row < static_cast<int32_t>(bitmap.rows); ++row) {
        const int32_t y = top + row;
        if (y < 0 || y >= lineHeight) continue;
        // Rows are pitch bytes apart, which can be more than the width.
        const unsigned char* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        for (int32_t col = 0; col < glyph.width; ++col)
          glyph.coverage[static_cast<size_t>(y) * static_cast<size_t>(glyph.width) + static_cast<size_t>(col)] =
              source[col];
      }
      record.glyphs.push_back(std::move(glyph));
    }
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace fontmaker
