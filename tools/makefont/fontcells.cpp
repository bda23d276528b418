/*
 * Turns size records of glyph coverage into a text description and PNG pages, then hands both to
 * the file layer or writes them to disk. MakeFontFiles checks all records first, then walks the
 * glyphs in code order, giving each a box on the newest page, copying its coverage there and
 * adding its line of text. The finished alpha pages are widened to RGBA and encoded by libpng in
 * memory. An empty result marks failure throughout, and the page numbers in the text match the
 * ones PageName puts in the file names.
 */
#include "tools/makefont/fontcells.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "gk/vfs.h"
#include "platform/files.h"

namespace fontmaker {

namespace {

constexpr int32_t kGridColumns = 16;
constexpr int32_t kGridRows = kCodeCount / kGridColumns;
// Page numbers run from 0 to 127 at most.
constexpr size_t kMaxPages = 128;

struct Page {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> alpha;
};

// Range of a signed byte; the width test adds its own lower limit of 0.
bool FitsByte(int32_t v) { return v >= -128 && v <= 127; }

// Pages are powers of two on each side, which every graphics device takes
// as they are.
int32_t PowerOfTwo(int32_t v) {
  // Starting at 1 makes 1 the result for zero or less; 78 gives 128, and 64 stays 64.
  int32_t p = 1;
  while (p < v) p *= 2;
  return p;
}

// Copies coverage over what is there, without blending. Pixels outside the page are skipped, and a
// coverage array shorter than width x lineHeight ends the copy early, leaving the rest of the box
// transparent.
void Blit(Page& page, const GlyphCell& glyph, int32_t lineHeight, int32_t x, int32_t y) {
  for (int32_t row = 0; row < lineHeight; ++row) {
    for (int32_t col = 0; col < glyph.width; ++col) {
      const size_t from = static_cast<size_t>(row) * static_cast<size_t>(glyph.width) + static_cast<size_t>(col);
      if (from >= glyph.coverage.size()) return;
      const int32_t px = x + col, py = y + row;
      if (px < 0 || py < 0 || px >= page.width || py >= page.height) continue;
      page.alpha[static_cast<size_t>(py) * static_cast<size_t>(page.width) + static_cast<size_t>(px)] =
          glyph.coverage[from];
    }
  }
}

// The sides may come out larger than asked, and the alpha starts at 0, so padding and unused space
// stay transparent.
Page NewPage(int32_t width, int32_t height) {
  Page p;
  p.width = PowerOfTwo(width);
  p.height = PowerOfTwo(height);
  p.alpha.assign(static_cast<size_t>(p.width) * static_cast<size_t>(p.height), 0);
  return p;
}

// libpng hands over the encoded bytes in pieces; the io pointer is the string given to
// png_set_write_fn.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

// Nothing to flush for a string, but a null here would make libpng fall back on its own flush,
// which treats the io pointer as a FILE.
void PngFlush(png_structp) {}

// The writer's state stays out of the function that calls setjmp.
bool EncodeInto(std::string* out, int32_t width, int32_t height, const uint8_t* rgba) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // A libpng error in any call below jumps back here with a nonzero value, so this one branch
  // frees both structs. The string may already hold part of a PNG by then; EncodePngRgba clears
  // it.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, PngWrite, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgba + static_cast<size_t>(y) * static_cast<size_t>(width) * 4));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

// Needs at least width x height x 4 bytes and ignores any beyond that. An empty string means bad
// dimensions, too little data or an encoder error.
std::string EncodePngRgba(int32_t width, int32_t height, const std::vector<uint8_t>& rgba) {
  std::string out;
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
    return out;
  if (!EncodeInto(&out, width, height, rgba.data())) out.clear();
  return out;
}

// A null error is allowed. With no records the result is a description of the heading line alone
// and no pages, so callers that count this as failure must test the records themselves.
FontFiles MakeFontFiles(const std::vector<SizeCells>& records, const PageLayout& layout, std::string* error) {
  std::string ignored;
  std::string& why = error ? *error : ignored;
  const int32_t pad = std::max(layout.padding, 0);
  int32_t widest = 0, tallest = 0;
  for (size_t r = 0; r < records.size(); ++r) {
    const SizeCells& record = records[r];
    if (record.lineHeight < 1 || record.lineHeight > 32767) {
      why = "size record " + std::to_string(r) + " has line height " + std::to_string(record.lineHeight);
      return {};
    }
    // The packing loop indexes glyphs by code without a check, so the count has to be settled
    // here.
    if (record.glyphs.size() != static_cast<size_t>(kCodeCount)) {
      why = "size record " + std::to_string(r) + " has " + std::to_string(record.glyphs.size()) + " glyphs, not 96";
      return {};
    }
    for (size_t g = 0; g < record.glyphs.size(); ++g) {
      const GlyphCell& glyph = record.glyphs[g];
      if (!FitsByte(glyph.advance) || !FitsByte(glyph.left) || glyph.width < 0 || !FitsByte(glyph.width)) {
        why = "code " + std::to_string(kFirstCode + static_cast<int32_t>(g)) + " of size record " +
              std::to_string(r) + " does not fit a byte (advance " + std::to_string(glyph.advance) + ", left " +
              std::to_string(glyph.left) + ", width " + std::to_string(glyph.width) + ")";
        return {};
      }
      widest = std::max(widest, glyph.width);
    }
    tallest = std::max(tallest, record.lineHeight);
  }

  std::vector<Page> pages;
  std::ostringstream text;
  text << "# " << records.size() << " size records of \"em baseline lineheight\", each followed by the codes 32 to "
       << "127 as \"page x y advance left width\"\n";
  // Records sharing pages are packed in shelves, left to right.
  const int32_t side = std::max({layout.pageSide, widest + pad, tallest + pad, 1});
  // Shelf position carries over from one record to the next, so small sizes fill up a page
  // together. The limit is side, not the rounded page: a side of 600 gives a page of 1024, of
  // which 600 are packed.
  int32_t shelfX = 0, shelfY = 0, shelfHeight = 0;
  for (const SizeCells& record : records) {
    text << record.headerA << ' ' << record.headerB << ' ' << record.lineHeight << '\n';
    int32_t boxWidth = 0;
    // The grid box takes the record's widest glyph. With a widest of 9, a line height of 12 and
    // padding 1, boxes are 10 x 13, the grid needs 160 x 78 and the page becomes 256 x 128.
    if (layout.pagePerRecord) {
      for (const GlyphCell& glyph : record.glyphs) boxWidth = std::max(boxWidth, glyph.width);
      boxWidth += pad;
      pages.push_back(NewPage(kGridColumns * boxWidth, kGridRows * (record.lineHeight + pad)));
    }
    for (int32_t g = 0; g < kCodeCount; ++g) {
      const GlyphCell& glyph = record.glyphs[static_cast<size_t>(g)];
      // The box is where the bitmap lands, while the text gives the pen's x: a box at 40 with left
      // 2 is written as 38. In the first column a positive left makes that x negative.
      int32_t boxX = 0, boxY = 0;
      if (layout.pagePerRecord) {
        boxX = (g % kGridColumns) * boxWidth;
        boxY = (g / kGridColumns) * (record.lineHeight + pad);
      } else {
        if (pages.empty()) pages.push_back(NewPage(side, side));
        // The width test must come before the height test, since starting a new shelf moves shelfY
        // and may push it past the page. Padding is left out of both tests because a cell at the
        // edge has no neighbour there.
        if (shelfX + glyph.width > side) {
          shelfX = 0;
          shelfY += shelfHeight;
          shelfHeight = 0;
        }
        if (shelfY + record.lineHeight > side) {
          pages.push_back(NewPage(side, side));
          shelfX = shelfY = shelfHeight = 0;
        }
        boxX = shelfX;
        boxY = shelfY;
        shelfX += glyph.width + pad;
        // Records of different line heights can share a shelf, so the tallest one decides where
        // the next shelf starts.
        shelfHeight = std::max(shelfHeight, record.lineHeight + pad);
      }
      if (pages.size() > kMaxPages) {
        why = "more than " + std::to_string(kMaxPages) + " pages";
        return {};
      }
      Page& page = pages.back();
      Blit(page, glyph, record.lineHeight, boxX, boxY);
      // The cell's x is the pen's place: the bitmap starts left pixels on.
      text << pages.size() - 1 << ' ' << boxX - glyph.left << ' ' << boxY << ' ' << glyph.advance << ' '
           << glyph.left << ' ' << glyph.width << '\n';
    }
  }

  FontFiles files;
  files.description = text.str();
  for (const Page& page : pages) {
    // Filled with 255 for white; only the fourth byte of each pixel is replaced, so alpha i goes
    // to byte 4 * i + 3.
    std::vector<uint8_t> rgba(page.alpha.size() * 4, 255);
    for (size_t i = 0; i < page.alpha.size(); ++i) rgba[4 * i + 3] = page.alpha[i];
    files.pages.push_back(EncodePngRgba(page.width, page.height, rgba));
    // One failed page drops the whole font, as the description refers to pages by number.
    if (files.pages.back().empty()) {
      why = "a page could not be encoded";
      return {};
    }
  }
  return files;
}

std::string DescriptionName(const std::string& font) { return "fonts/" + font + ".txt"; }

std::string PageName(const std::string& font, size_t page) {
  return "fonts/" + font + "_" + std::to_string(page) + ".png";
}

void InstallFontFiles(const std::string& font, const FontFiles& files) {
  VfsAddMemoryFile(DescriptionName(font).c_str(), files.description.data(), files.description.size());
  for (size_t i = 0; i < files.pages.size(); ++i)
    VfsAddMemoryFile(PageName(font, i).c_str(), files.pages[i].data(), files.pages[i].size());
}

bool WriteFontFiles(const std::string& folder, const std::string& font, const FontFiles& files) {
  std::error_code ec;
  // The error code is tested instead of the return value, which is also false when the folder
  // already exists.
  std::filesystem::create_directories(std::filesystem::path(folder) / "fonts", ec);
  if (ec) return false;
  // The names are the tool's own below the folder, never a destination its
  // user chose: only nothing or a regular file there gives way.
  const auto write = [&folder](const std::string& name, const std::string& bytes) {
    // The callback reports success only if all bytes were taken, so a short write counts as a
    // failure.
    return plat::ReplaceRegularFile((std::filesystem::path(folder) / name).string(), [&bytes](FILE* f) {
      return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    });
  };
  // Files go out one at a time, description first; a failure stops there, with the earlier ones
  // already in place.
  if (!write(DescriptionName(font), files.description)) return false;
  for (size_t i = 0; i < files.pages.size(); ++i)
    if (!write(PageName(font, i), files.pages[i])) return false;
  return true;
}

}  // namespace fontmaker
