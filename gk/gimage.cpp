/*
 * Manages the memory behind picture records and the operations that replace it. The format field
 * decides how ptr is released, as a plain block or as an array of records with a hidden length, so
 * an array must be released before its format is overwritten. Size calculations feed both
 * allocation and copying, using the level count kept in flags. Resize and DecompressDDS build
 * their result in a new buffer and swap it in only at the end, so a refusal leaves the record as
 * it was.
 */
#include "gk/gimage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gk/ddschain.h"
#include "gk/gkassert.h"
#include "gk/gkmalloc.h"

namespace {

// An allocation whose failure is reported as the record's own and is fatal.
void* ImageAlloc(size_t bytes, unsigned line) {
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) {
    GKAssertReport(__FILE__, line, "img.ptr");
    throw kFatalOutOfMemory;
  }
  return p;
}

bool IsContainer(int32_t format) {
  return format == GIMAGE_DDS || format == GIMAGE_PVR || format == GIMAGE_KTX || format == GIMAGE_ASTC;
}

// Releases ptr as the record's format says it was made.
void ReleasePixels(GImage& image) {
  if (image.format == GIMAGE_ARRAY)
    DeleteGImageArray(static_cast<GImage*>(image.ptr));
  else
    std::free(image.ptr);
  image.ptr = nullptr;
}

void CopyHeader(GImage& dest, const GImage& source) {
  dest.format = source.format;
  dest.bitsPerPixel = source.bitsPerPixel;
  dest.shift = source.shift;
  dest.width = source.width;
  dest.height = source.height;
  dest.gtxValue = source.gtxValue;
  dest.flags = source.flags;
  dest.quality = source.quality;
  dest.count = source.count;
}

// Bytes set aside before element 0 for the int32 length; 16 rather than 4 keeps the elements
// aligned for GImage.
constexpr size_t kArrayHeader = 16;

std::atomic<int32_t> g_imageSideLimit{kMaxImageSide};
static_assert(kArrayHeader % alignof(GImage) == 0);

}  // namespace

int32_t ImageSideLimit() { return g_imageSideLimit.load(std::memory_order_relaxed); }

void SetImageSideLimitForTests(int32_t side) {
  g_imageSideLimit.store(side >= 1 && side <= kMaxImageSide ? side : kMaxImageSide, std::memory_order_relaxed);
}

bool GImageChainTexels(int32_t width, int32_t height, int32_t levels, uint64_t* texels) {
  *texels = 0;
  const int32_t limit = ImageSideLimit();
  if (width < 1 || height < 1 || width > limit || height > limit) return false;
  // Capping at 16 levels keeps the shifts below the width of an int32; sides stop at 1, so 8 x 4
  // over 4 levels gives 32 + 8 + 2 + 1 = 43.
  levels = std::clamp<int32_t>(levels, 1, 16);
  uint64_t sum = 0;
  for (int32_t i = 0; i < levels; ++i)
    sum += static_cast<uint64_t>(std::max(1, width >> i)) * static_cast<uint64_t>(std::max(1, height >> i));
  *texels = sum;
  return true;
}

uint64_t GImagePixelBytes(const GImage& image) {
  if (IsContainer(image.format)) return image.count > 0 ? static_cast<uint64_t>(image.count) : 0;
  if (image.width < 1 || image.height < 1) return 0;
  const int32_t levels = GImageLevelCount(image.flags);
  uint64_t total = 0;
  for (int32_t i = 0; i < levels; ++i) {
    uint64_t t = 0;
    if (!GImageChainTexels(std::max(1, image.width >> i), std::max(1, image.height >> i), 1, &t)) return 0;
    // Each level is rounded up to whole bytes on its own: 3 x 3 texels at 4 bits are 36 bits, so 5
    // bytes.
    if (image.format == GIMAGE_4bit)
      total += (t * static_cast<uint64_t>(std::max(image.bitsPerPixel, 0)) + 7) / 8;
    else if (image.shift >= 0 && image.shift <= 3)
      total += t << image.shift;
    else
      return 0;
  }
  return total;
}

// A negative length counts as 0 and still yields an array with a header, to be released by
// DeleteGImageArray.
GImage* NewGImageArray(int32_t length) {
  length = std::max<int32_t>(length, 0);
  auto* raw = static_cast<uint8_t*>(gkmalloc(kArrayHeader + sizeof(GImage) * static_cast<size_t>(length)));
  std::memcpy(raw, &length, sizeof(length));
  auto* items = reinterpret_cast<GImage*>(raw + kArrayHeader);
  for (int32_t i = 0; i < length; ++i) new (items + i) GImage();
  return items;
}

int32_t GImageArrayLength(const GImage* array) {
  if (!array) return 0;
  int32_t length;
  std::memcpy(&length, reinterpret_cast<const uint8_t*>(array) - kArrayHeader, sizeof(length));
  return length;
}

// The array pointer lies 16 bytes into its block, so freeing it directly would be invalid. The
// destructors run first and release each element's own pixels, nested arrays included.
void DeleteGImageArray(GImage* array) {
  if (!array) return;
  const int32_t length = GImageArrayLength(array);
  for (int32_t i = 0; i < length; ++i) array[i].~GImage();
  std::free(reinterpret_cast<uint8_t*>(array) - kArrayHeader);
}

// Texels of this format take 4 bytes (shift 2) though only 24 bits count. ptr, palette and flags
// keep their values.
void GImage::SetEmpty888(int32_t newWidth, int32_t newHeight) {
  bitsPerPixel = 24;
  shift = 2;
  width = newWidth;
  height = newHeight;
  format = GIMAGE_888;
}

void GImage::Free() {
  ReleasePixels(*this);
  std::free(palette);
  palette = nullptr;
}

void GImage::CopyFrom(const GImage& source) {
  // An array destination is refused because the plain free of ptr below would not release its
  // elements; copying a record onto itself would free the data about to be read.
  if (format == GIMAGE_ARRAY || &source == this) return;
  CopyHeader(*this, source);
  std::free(palette);
  palette = nullptr;
  // A container's count is its file size and an array's its elements, so a
  // palette left on such a record from earlier use is not count entries long.
  if (count > 0 && source.palette && !IsContainer(format) && format != GIMAGE_ARRAY) {
    palette = static_cast<uint8_t*>(ImageAlloc(static_cast<size_t>(count) * 3, 172));
    std::memcpy(palette, source.palette, static_cast<size_t>(count) * 3);
  }
  std::free(ptr);
  ptr = nullptr;
  if (!source.ptr) return;
  if (source.format == GIMAGE_ARRAY) {
    // Each element is copied, so the two arrays never share texels.
    const auto* from = static_cast<const GImage*>(source.ptr);
    const int32_t length = GImageArrayLength(from);
    GImage* to = NewGImageArray(length);
    for (int32_t i = 0; i < length; ++i) to[i].CopyFrom(from[i]);
    ptr = to;
    return;
  }
  const uint64_t bytes = GImagePixelBytes(source);
  if (bytes == 0) return;
  ptr = ImageAlloc(bytes, 172);
  std::memcpy(ptr, source.ptr, bytes);
}

void GImage::TakeFrom(GImage& source) {
  if (&source == this) return;
  // Must precede CopyHeader, since the release goes by the old format. The source keeps its header
  // and loses only its pointers.
  Free();
  CopyHeader(*this, source);
  palette = source.palette;
  ptr = source.ptr;
  source.palette = nullptr;
  source.ptr = nullptr;
}

int GImage::Resize(int32_t newWidth, int32_t newHeight) {
  if (format != GIMAGE_888 && format != GIMAGE_8888 && format != GIMAGE_L8) return -1;
  const int32_t limit = ImageSideLimit();
  if (newWidth <= 0 || newHeight <= 0 || newWidth > limit || newHeight > limit) return -1;
  if (newWidth == width && newHeight == height) return 0;
  if (!ptr || width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return -1;
  const int bpt = format == GIMAGE_L8 ? 1 : 4;
  const auto* src = static_cast<const uint8_t*>(ptr);
  auto* out = static_cast<uint8_t*>(gkmalloc(static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight) * bpt));
  // Source texels per output texel: 4 to 8 wide steps by 0.5, so output 3 reads 1.5, an even blend
  // of texels 1 and 2. Shrinking 8 to 4 steps by 2 and reads texels 0, 2, 4 and 6 without
  // averaging in the rest.
  const float stepX = static_cast<float>(width) / static_cast<float>(newWidth);
  const float stepY = static_cast<float>(height) / static_cast<float>(newHeight);
  const size_t pitch = static_cast<size_t>(width) * bpt;
  float py = 0.0f;
  uint8_t* dst = out;
  for (int32_t y = 0; y < newHeight; ++y, py += stepY) {
    // Repeated float additions may drift past the last row, so the index is held inside; the last
    // row blends with itself.
    const int32_t iy = std::min(static_cast<int32_t>(std::floor(py)), height - 1);
    const float fy = py - std::floor(py);
    const int32_t iy1 = iy >= height - 1 ? iy : iy + 1;
    const uint8_t* row0 = src + static_cast<size_t>(iy) * pitch;
    const uint8_t* row1 = src + static_cast<size_t>(iy1) * pitch;
    float px = 0.0f;
    for (int32_t x = 0; x < newWidth; ++x, px += stepX) {
      const int32_t ix = std::min(static_cast<int32_t>(std::floor(px)), width - 1);
      const float fx = px - std::floor(px);
      const int32_t ix1 = ix >= width - 1 ? ix : ix + 1;
      for (int c = 0; c < bpt; ++c) {
        const float tl = row0[ix * bpt + c], tr = row0[ix1 * bpt + c];
        const float bl = row1[ix * bpt + c], br = row1[ix1 * bpt + c];
        const float v = tl * (1 - fx) * (1 - fy) + tr * fx * (1 - fy) + bl * (1 - fx) * fy + br * fx * fy;
        *dst++ = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
      }
    }
  }
  std::free(ptr);
  ptr = out;
  width = newWidth;
  height = newHeight;
  // Only the first level was rescaled, so the level bits go; 0 reads as one level, and the sRGB
  // bit stays.
  flags &= ~kGImageLevelMask;
  return 0;
}

int GImage::DecompressDDS() {
  if (format != GIMAGE_DDS || !ptr || count <= 0) return 1;
  const int32_t w = std::max(width, 1), h = std::max(height, 1);
  const int32_t levels = GImageLevelCount(flags);
  uint64_t texels = 0;
  if (!GImageChainTexels(w, h, levels, &texels)) return 1;
  auto* out = static_cast<uint8_t*>(gkmalloc(texels * 4));
  const int32_t decoded =
      DecodeDDSMipChain(static_cast<const uint8_t*>(ptr), static_cast<size_t>(count), out, w, h, levels, 0);
  // The container format as the answer means nothing was decoded; the record still owns its file
  // bytes then.
  if (decoded == GIMAGE_DDS) {
    std::free(out);
    return 1;
  }
  std::free(ptr);
  ptr = out;
  shift = 2;
  // count held the file size; in a texel format it would be taken for palette entries, which
  // CopyFrom multiplies by 3.
  count = 0;
  format = decoded;
  if (decoded == GIMAGE_8888) bitsPerPixel = 32;
  width = w;
  height = h;
  return 1;
}
