#pragma once
// The text of a font description: size records, each a header line
// ("headerA headerB lineHeight") and up to 96 glyph lines ("page x y advance
// left width") for the codes 32 to 127. Lines starting with "#" are comments
// in place of a header. The glyphs' texture rectangles come out in pixels.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gk/widgets/gkfont.h"

struct VfsFile;

struct FontDescription {
  std::vector<FontSizeRecord> records;
  // The highest page a kept glyph names; 0 at least.
  int32_t highestPage = 0;
  // What was skipped or cut, one line each, for the log.
  std::vector<std::string> problems;
};

// The longest line; the rest of a longer one reads as the next line.
constexpr size_t kFontDescriptionLineBytes = 1024;
// Descriptions are read up to this size.
constexpr size_t kMaxFontDescriptionBytes = 4u << 20;

FontDescription ParseFontDescription(const char* data, size_t size);
// The file's bytes up to kMaxFontDescriptionBytes; false when it was longer.
bool ReadFontDescriptionFile(VfsFile* file, std::string* text);
