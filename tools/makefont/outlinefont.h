#pragma once
// Size records rasterised from an outline font file with FreeType: for each
// wanted line height, the largest em size whose ascender and descender fit
// it, the glyphs of codes 32 to 127 anti-aliased with the baseline centred
// in the line. Only the makefont tool uses it; the client reads the result.
#include <string>
#include <vector>

#include "tools/makefont/fontcells.h"

namespace fontmaker {

// Empty, with the reason in *error, when the file cannot be read or a size
// cannot be set.
std::vector<SizeCells> RasteriseOutlineFont(const std::string& path, const std::vector<int32_t>& lineHeights,
                                            std::string* error);

}  // namespace fontmaker
