#pragma once
// GImage: the one record through which every picture travels, from the file
// readers to the graphics driver. The driver plug-in reads the record through
// GKGL::CreateTexture, so its field order and widths are fixed (checked below).
#include <cstddef>
#include <cstdint>

enum GImageFormat : int32_t {
  GIMAGE_565 = 0,
  GIMAGE_555 = 1,
  GIMAGE_1555 = 2,
  GIMAGE_4444 = 3,
  GIMAGE_888 = 4,  // blue, green, red and a fourth byte that is not alpha
  GIMAGE_8888 = 5,
  GIMAGE_8bit = 6,
  GIMAGE_4bit = 7,
  GIMAGE_L8 = 8,
  GIMAGE_L8A8 = 9,
  GIMAGE_BUMPU8V8 = 10,
  GIMAGE_BUMPU5V5L6 = 11,
  GIMAGE_BUMPU8V8L8 = 12,
  GIMAGE_DDS = 13,  // whole file
  GIMAGE_PVR = 14,  // whole file
  GIMAGE_KTX = 15,  // whole file, header words in host order
  GIMAGE_ARRAY = 16,
  GIMAGE_ASTC = 26,  // whole file
};

// The largest side an image may have; larger or overflowing sizes fail.
constexpr int32_t kMaxImageSide = 16384;

// The largest side the readers allocate texels for: kMaxImageSide, unless a
// test has lowered it. A tiny file may rightly declare a huge image that it
// then lacks the data for, so fuzzing lowers the limit to keep each input fast.
int32_t ImageSideLimit();
// A side from 1 to kMaxImageSide lowers the limit; anything else restores it.
void SetImageSideLimitForTests(int32_t side);

struct GImage {
  void* ptr = nullptr;  // texels; a container's whole file; an array's records
  int32_t bitsPerPixel = 0;
  int32_t shift = 0;  // log2 of the bytes per texel in ptr
  int32_t width = 0;
  int32_t height = 0;
  int32_t format = 0;
  int32_t count = 0;           // palette entries, container bytes, or array elements filled
  uint8_t* palette = nullptr;  // count entries of 3 bytes
  float gtxValue = 1.0f;
  int32_t quality = 0;
  uint32_t flags = 0;  // bit 0 sRGB; bits 1-4 mip levels stored in ptr

  GImage() = default;
  ~GImage() { Free(); }
  GImage(const GImage&) = delete;
  GImage& operator=(const GImage&) = delete;

  // Describes an empty 24-bit image of that size, without texels: what a
  // render target is made from.
  void SetEmpty888(int32_t newWidth, int32_t newHeight);
  // Picks the reader by extension and reads through the archive file layer.
  // 0 on success, negative on failure (the record then holds no texels).
  int loadfile(const char* name);
  // Releases the texels (an array's elements first) and the palette.
  void Free();
  // Deep copy; a destination array image is left unchanged.
  void CopyFrom(const GImage& source);
  // Moves the palette and texels of source here, leaving source empty.
  void TakeFrom(GImage& source);
  // Bilinear rescale in place of an 888, 8888 or L8 image: 0, or -1 unchanged.
  int Resize(int32_t newWidth, int32_t newHeight);
  // Decodes a DDS image's whole mip chain into texels; returns 1. A file the
  // decoders cannot read (or one too large) leaves the image as it was.
  int DecompressDDS();

  // Writes 4-byte blue-green-red texels (the fourth byte dropped) as an RGB
  // PNG; flip means the first row in memory is the picture's bottom row.
  // 1 written; 0 the file cannot be created; -1, -2 libpng's records cannot
  // be made; -3 libpng failed while writing.
  static int SavePNG(const char* fileName, int32_t width, int32_t height, int32_t pitch, const void* pixels, int flip);
};

static_assert(offsetof(GImage, ptr) == 0);
static_assert(offsetof(GImage, bitsPerPixel) == 8);
static_assert(offsetof(GImage, shift) == 12);
static_assert(offsetof(GImage, width) == 16);
static_assert(offsetof(GImage, height) == 20);
static_assert(offsetof(GImage, format) == 24);
static_assert(offsetof(GImage, count) == 28);
static_assert(offsetof(GImage, palette) == 32);
static_assert(offsetof(GImage, gtxValue) == 40);
static_assert(offsetof(GImage, quality) == 44);
static_assert(offsetof(GImage, flags) == 48);
static_assert(sizeof(GImage) == 56);

constexpr uint32_t kGImageSRGB = 1u;
constexpr uint32_t kGImageLevelMask = 0x1Eu;

// The mip levels a flags word records (bits 1-4; 0 counts as 1).
inline int32_t GImageLevelCount(uint32_t flags) {
  int32_t n = static_cast<int32_t>((flags >> 1) & 15u);
  return n ? n : 1;
}
inline uint32_t GImageLevelFlags(uint32_t levels) { return (levels & 15u) << 1; }

// Texels in levels 0..levels-1 of a width x height chain, each level half the
// one before, not below 1. False when a side is outside 1..ImageSideLimit().
bool GImageChainTexels(int32_t width, int32_t height, int32_t levels, uint64_t* texels);

// The bytes of an image's texels over its stored levels (containers: count;
// 4-bit images by their bits per pixel). 0 for an empty or invalid record.
uint64_t GImagePixelBytes(const GImage& image);

// Arrays of records that remember their own length, for GIMAGE_ARRAY.
GImage* NewGImageArray(int32_t length);
int32_t GImageArrayLength(const GImage* array);
void DeleteGImageArray(GImage* array);
