#pragma once
// Image files built in memory for the image tests, PNG and JPEG ones with
// the libraries' own writers.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gk/bytes.h"
#include "tests/support/ddsfile.h"

namespace imgtest {

inline void PutLe32(std::vector<uint8_t>& v, size_t at, uint32_t x) { gkbytes::StoreLE32(v.data() + at, x); }
inline uint32_t GetLe32(const uint8_t* p) { return gkbytes::LoadLE32(p); }

using kestest::MakeDDS;

// Block bytes of a chain: blocksPerLevel[i] blocks of blockBytes each, the
// bytes counting up from seed so every block differs.
inline std::vector<uint8_t> ChainBlocks(const std::vector<int>& blocksPerLevel, size_t blockBytes, uint8_t seed) {
  std::vector<uint8_t> out;
  uint8_t v = seed;
  for (int n : blocksPerLevel)
    for (size_t i = 0; i < static_cast<size_t>(n) * blockBytes; ++i)
      out.push_back(v = static_cast<uint8_t>(v * 13 + 7));
  return out;
}

struct PngLayout {
  uint32_t width = 0, height = 0;
  int colourType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  std::vector<uint8_t> rows;          // packed rows as libpng takes them
  std::vector<png_color> palette;     // colour type 3
  std::vector<uint8_t> transparency;  // tRNS alpha per palette entry
};

inline void PngToString(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}
inline void PngNoFlush(png_structp) {}

// A PNG file's bytes; empty when libpng fails.
inline std::string EncodePng(const PngLayout& layout) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows(layout.height);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, PngToString, PngNoFlush);
  png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!layout.palette.empty()) png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
  if (!layout.transparency.empty())
    png_set_tRNS(png, info, layout.transparency.data(), static_cast<int>(layout.transparency.size()), nullptr);
  png_write_info(png, info);
  const size_t pitch = layout.rows.size() / layout.height;
  for (uint32_t y = 0; y < layout.height; ++y) rows[y] = const_cast<png_bytep>(layout.rows.data()) + y * pitch;
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A baseline JPEG of the given samples (1 or 3 components a pixel).
inline std::string EncodeJpeg(uint32_t width, uint32_t height, int components, const std::vector<uint8_t>& samples,
                              int quality = 95) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + c.next_scanline * width * components);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<const char*>(mem), size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

inline std::string AsString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace imgtest
