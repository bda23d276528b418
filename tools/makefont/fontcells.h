#pragma once
// Fonts as the client reads them, made from glyph cells: each size record
// holds a coverage bitmap per code 32 to 127, packed here onto page images
// and described in the text format of "fonts/<name>.txt". Used by the
// makefont tool and by the tests, which make their fonts in memory.
#include <cstdint>
#include <string>
#include <vector>

namespace fontmaker {

// One glyph: how far the pen moves, where its bitmap starts from the pen,
// and its coverage (width x rows, 0..255), rows from the top of the line.
struct GlyphCell {
  int32_t advance = 0;
  int32_t left = 0;
  int32_t width = 0;
  std::vector<uint8_t> coverage;  // width x the record's line height
};

// The glyphs of codes 32 to 127 at one size. headerA and headerB are the
// header's first two numbers (the tool writes the em size and the
// baseline; the client keeps them unread).
struct SizeCells {
  int32_t headerA = 0;
  int32_t headerB = 0;
  int32_t lineHeight = 0;
  std::vector<GlyphCell> glyphs;  // 96: codes 32 to 127
};

constexpr int32_t kFirstCode = 32;
constexpr int32_t kCodeCount = 96;

// A description and its pages as PNG files (RGB white, the coverage as
// alpha).
struct FontFiles {
  std::string description;
  std::vector<std::string> pages;
};

struct PageLayout {
  // The side of a page when records share pages (square, grown for a
  // glyph that would not fit).
  int32_t pageSide = 512;
  // Each record on pages of its own, cells in a grid of 16 columns.
  bool pagePerRecord = false;
  // Empty pixels between cells, so filtering never reads a neighbour.
  int32_t padding = 1;
};

// Empty when a value does not fit the format (an advance, offset or width
// outside -128..127, a line height outside 1..32767, more than 128 pages);
// the reason goes to *error.
FontFiles MakeFontFiles(const std::vector<SizeCells>& records, const PageLayout& layout, std::string* error);

// RGBA rows, top first, as PNG bytes.
std::string EncodePngRgba(int32_t width, int32_t height, const std::vector<uint8_t>& rgba);

// Names of the files in the client's file layer.
std::string DescriptionName(const std::string& font);
std::string PageName(const std::string& font, size_t page);

// Hands the files to the file layer as memory files under their names.
void InstallFontFiles(const std::string& font, const FontFiles& files);
// Writes them under folder (folder/fonts/...), each made whole and renamed
// into place; false on a write failure, and for a link, a device, a pipe or
// a folder at one of the names, which is left alone.
bool WriteFontFiles(const std::string& folder, const std::string& font, const FontFiles& files);

}  // namespace fontmaker
