#pragma once
// Bitmap fonts: a text description ("fonts/<name>.txt") of one or more size
// records of glyph metrics, and page images ("fonts/<name>_<page>.png")
// holding the glyph cells. Fonts are shared by name through a cache and live
// for the whole session; scripts may add pages and glyphs at any time.
// Game thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gk/logrepeats.h"

struct SuperTexture;
class QuadBatch;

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

// The codes a size record holds glyphs for: 32 to 159. A description defines
// 32 to 127; scripts add the rest one by one.
constexpr int32_t kFontFirstCode = 32;
constexpr int32_t kFontGlyphCount = 128;
constexpr int32_t kFontLoadedLastCode = 127;
constexpr int32_t kFontMaxCode = kFontFirstCode + kFontGlyphCount - 1;
// The glyph drawn for codes the record lacks.
constexpr int32_t kFontMissingCode = 127;

// One size of a font: the header numbers, the cell height (also the line
// advance), the highest code defined and the glyphs of codes 32 to 159.
struct FontSizeRecord {
  int16_t headerA = 0;
  int16_t headerB = 0;
  int16_t lineHeight = 0;
  int16_t lastCode = kFontLoadedLastCode;
  FontGlyph glyphs[kFontGlyphCount] = {};

  // The glyph drawn for a code: codes below 32 or above lastCode draw 127.
  const FontGlyph& GlyphFor(int32_t code) const {
    if (code < kFontFirstCode || code > lastCode || code > kFontMaxCode) code = kFontMissingCode;
    return glyphs[code - kFontFirstCode];
  }
};

// Where a line of wrapped text ends (FontScale::FindLineBreak).
struct LineBreak {
  enum EscapeState : int32_t { kNoEscape = 0, kRestoreEscape = 2, kColorEscape = 7 };
  int32_t end = 0;    // one past the line's last byte
  int32_t start = 0;  // its first byte (leading spaces skipped)
  int32_t escapeIndex = -1;  // the colour escape in effect at the end, -1 none
  int32_t escapeState = kNoEscape;
  int32_t spaces = 0;
  float width = 0;
};

// The text escapes: DEL and six hex digits set the colour, DEL "o" restores
// the one before.
constexpr uint8_t kTextEscape = 127;
constexpr int32_t kColorEscapeBytes = 7;
constexpr int32_t kRestoreEscapeBytes = 2;

// A size record chosen for a wanted height, and the scale it is drawn at.
struct FontScale {
  const FontSizeRecord* record = nullptr;
  float scale = 1.0f;
  int32_t snap = 0;

  // The glyph's advance times the scale; codes the record lacks use 127.
  float Advance(int32_t code) const;
  // The sum of the advances of every byte, control and escape bytes too.
  float RawWidth(const char* bytes, size_t length) const;
  float LineHeight() const { return static_cast<float>(record->lineHeight) * scale; }
  // Four advances of "A" (of glyph 127 when the record has no "A").
  float TabWidth() const;
  // The next tab stop after w, stops counted from 0.
  float NextTabStop(float w) const;
  // The end of the line starting at text (or after its leading spaces, with
  // skip) that fits in maximum; at least one byte when a byte is left.
  LineBreak FindLineBreak(const char* text, int32_t length, float maximum, bool skip) const;
};

class GKFont {
 public:
  GKFont() = default;
  GKFont(const GKFont&) = delete;
  GKFont& operator=(const GKFont&) = delete;
  // Releases the page textures while the render core lives.
  ~GKFont();

  // Reads "fonts/<name>.txt" (retried in lower case) and its pages. False,
  // the font unchanged, when the description cannot be opened or yields no
  // size record.
  bool LoadFont(const char* name);
  // The record for a wanted height; a font without records answers an empty
  // one of height 16.
  FontScale SelectSize(float height, int32_t snap) const;
  // Moves the batch's pen by the glyph's advance and, unless the code is a
  // space or measureOnly is set, adds its quad (and, underlined, the quad of
  // "_" under it) in the colour. A glyph on a page without texture draws
  // nothing.
  void AddGlyphQuad(QuadBatch* batch, const FontScale& scale, int32_t code, const float* colour, bool underline,
                    bool measureOnly) const;
  // The index of the page of that texture name, loading and appending it
  // when no page has it. A texture that cannot be loaded takes an empty
  // slot.
  int32_t AddPageTexture(const char* textureName);
  // Appends the glyph as the next code of every record in order, stopping at
  // the first full one; the new code of the last record extended, 0 when
  // none was.
  int32_t AddGlyph(const FontGlyph& glyph);
  // The page's texture, or null for an empty, negative or missing page.
  SuperTexture* PageTexture(int32_t page) const;
  const char* Name() const { return m_name; }
  // Lines that its users' texts can repeat without end, such as a byte no
  // record holds in a chat line a label shows: held for the font's life,
  // which is the session's, so the log takes the first and a count a minute.
  GKLogRepeats& HeldLines() { return m_heldLines; }

  // The size records in file order.
  std::vector<FontSizeRecord> m_sizeRecords;
  // The page textures, page index = position; the font holds one reference
  // on each. An entry is null when its texture could not be loaded.
  std::vector<SuperTexture*> m_pageTextures;

 private:
  void ReleasePages();
  char m_name[128] = {};
  GKLogRepeats m_heldLines;
};

// The texture load flags of font pages.
constexpr int32_t kFontPageFlags = 0x8000110;
// At most this many size records are read from a description.
constexpr size_t kMaxFontSizeRecords = 64;
// The font asked for when config.ini names none, and the last resort.
constexpr const char* kPreferredFontName = "Play-Bold";
constexpr const char* kReallyDefaultFontName = "default";

// The named font from the cache, loaded on first use; the default font when
// it cannot be loaded (remembered: a missing font is tried once).
GKFont* GetFont(const char* name);
// Made once: config.ini [Kessaran] "font", then "Play-Bold", then "default";
// when none loads, the report and an empty font (one record of height 16,
// no advances).
GKFont* GetDefaultFont();
// Ends the session's fonts: the cache and the default font with their page
// references. A later request starts afresh.
void FreeFontCache();
