// PNG reading through the file layer and PNG writing for screenshots. libpng
// reports errors through its error handler, which prints and jumps back to
// the reader (the reader's code 125); no error escapes these functions.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "gk/gimage.h"
#include "gk/gkmalloc.h"
#include "gk/imagereaders.h"
#include "platform/files.h"

namespace {

constexpr unsigned kPngErrorCode = 125;

// A short read is an error, as in libpng's own file reader: libpng has no
// other way to learn that the file ended, and would go on with stale bytes.
void PngReadFromVfs(png_structp png, png_bytep data, size_t length) {
  if (VfsRead(data, length, static_cast<VfsFile*>(png_get_io_ptr(png))) != length) png_error(png, "Read Error");
}

[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  std::printf("Failed to load png: %s\nthrowing %u.\n", message, kPngErrorCode);
  png_longjmp(png, static_cast<int>(kPngErrorCode));
}

// What the reader holds across libpng calls, so the error path can release
// it after the jump.
struct PngReadState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_bytep* rows = nullptr;
};

// The most libpng may take in one allocation while reading a file: a
// chunk's length comes from the file, and libpng takes (and clears) what an
// ancillary chunk claims before reading any of it, so a few bytes could ask
// for gigabytes. No chunk is longer than its file; rows and the
// decompressor's buffers stay far below the floor.
constexpr int64_t kMinPngAllocation = int64_t{1} << 20;
constexpr int64_t kMaxPngAllocation = int64_t{64} << 20;

// libpng's allocator for one read: refuses anything over the read's limit
// (libpng then skips an ancillary chunk, or fails the image).
png_voidp PngAllocate(png_structp png, png_alloc_size_t size) {
  const auto* limit = static_cast<const png_alloc_size_t*>(png_get_mem_ptr(png));
  return limit && size > *limit ? nullptr : std::malloc(size);
}

void PngRelease(png_structp, png_voidp p) { std::free(p); }

int ReadPng(GImage& image, VfsFile* file, PngReadState& st) {
  png_set_read_fn(st.png, file, PngReadFromVfs);
  png_read_info(st.png, st.info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0;
  png_get_IHDR(st.png, st.info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
  image.width = static_cast<int32_t>(width);
  image.height = static_cast<int32_t>(height);
  image.shift = 2;

  const bool trns = png_get_valid(st.png, st.info, PNG_INFO_tRNS) != 0;
  switch (colourType) {
    case PNG_COLOR_TYPE_RGB_ALPHA:
      image.format = GIMAGE_8888;
      image.bitsPerPixel = 32;
      break;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_PALETTE:
      image.format = trns ? GIMAGE_8888 : GIMAGE_888;
      image.bitsPerPixel = trns ? 32 : 24;
      png_set_filler(st.png, 255, PNG_FILLER_AFTER);
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      png_set_gray_to_rgb(st.png);
      image.format = GIMAGE_8888;
      image.bitsPerPixel = 32;
      break;
    default:  // grey
      png_set_gray_to_rgb(st.png);
      png_set_filler(st.png, 255, PNG_FILLER_AFTER);
      image.format = GIMAGE_888;
      image.bitsPerPixel = 24;
      break;
  }
  png_set_strip_16(st.png);
  png_set_packing(st.png);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(st.png);
  if (colourType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(st.png);
  if (trns) png_set_tRNS_to_alpha(st.png);
  png_set_bgr(st.png);

  if (!AllocateTexels(image, "LoadPNG", width, height, 4)) return -1;
  st.rows = static_cast<png_bytep*>(gkmalloc(sizeof(png_bytep) * height));
  auto* base = static_cast<png_bytep>(image.ptr);
  for (png_uint_32 i = 0; i < height; ++i) st.rows[i] = base + static_cast<size_t>(i) * width * 4;
  png_read_image(st.png, st.rows);
  png_read_end(st.png, nullptr);
  return 0;
}

}  // namespace

int LoadPNG(GImage& image, VfsFile* file) {
  PngReadState st;
  png_alloc_size_t limit =
      static_cast<png_alloc_size_t>(std::clamp(VfsSize(file), kMinPngAllocation, kMaxPngAllocation));
  st.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngError, nullptr, &limit, PngAllocate, PngRelease);
  if (!st.png) return -1;
  st.info = png_create_info_struct(st.png);
  if (!st.info) {
    png_destroy_read_struct(&st.png, nullptr, nullptr);
    return -1;
  }
  int result = -1;
  const int code = setjmp(png_jmpbuf(st.png));
  if (code == 0) {
    result = ReadPng(image, file, st);
  } else {
    std::printf("caught %u\n", static_cast<unsigned>(code));
    result = -1;
  }
  std::free(st.rows);
  png_destroy_read_struct(&st.png, &st.info, nullptr);
  return result;
}

namespace {

struct PngWriteState {
  FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_bytep* rows = nullptr;
};

void WritePng(PngWriteState& st, int32_t width, int32_t height, int32_t pitch, const void* pixels, int flip) {
  png_init_io(st.png, st.file);
  png_set_IHDR(st.png, st.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color_8 sig{};
  sig.red = sig.green = sig.blue = sig.alpha = 8;
  png_set_sBIT(st.png, st.info, &sig);
  png_write_info(st.png, st.info);
  png_set_invert_mono(st.png);
  png_set_shift(st.png, &sig);
  png_set_filler(st.png, 0, PNG_FILLER_AFTER);
  png_set_bgr(st.png);
  if (height > 0x1FFFFFFF) png_error(st.png, "Image is too tall to process in memory");
  st.rows = static_cast<png_bytep*>(gkmalloc(sizeof(png_bytep) * static_cast<size_t>(height)));
  auto* base = static_cast<png_bytep>(const_cast<void*>(pixels));
  for (int32_t i = 0; i < height; ++i) {
    const int32_t row = flip ? height - 1 - i : i;
    st.rows[row] = base + static_cast<ptrdiff_t>(i) * pitch;
  }
  png_write_image(st.png, st.rows);
  png_write_end(st.png, nullptr);
}

// Writes the picture into an open file; the result as SavePNG answers it.
// The file's own errors (a full disk) are left for the caller's close to
// find: libpng's end flush does not report them.
int WritePngFile(FILE* file, int32_t width, int32_t height, int32_t pitch, const void* pixels, int flip) {
  PngWriteState st;
  st.file = file;
  st.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!st.png) return -1;
  st.info = png_create_info_struct(st.png);
  if (!st.info) {
    png_destroy_write_struct(&st.png, nullptr);
    return -2;
  }
  int result = 1;
  if (setjmp(png_jmpbuf(st.png)) == 0)
    WritePng(st, width, height, pitch, pixels, flip);
  else
    result = -3;
  std::free(st.rows);
  png_destroy_write_struct(&st.png, &st.info);
  return result;
}

}  // namespace

int GImage::SavePNG(const char* fileName, int32_t width, int32_t height, int32_t pitch, const void* pixels, int flip) {
  // Written beside the name and put in its place only once every byte has
  // reached the disk: a shot that fails (a full disk) leaves the picture
  // that stood at the name whole, and no cut one.
  int result = 0;
  const bool written = plat::ReplaceRegularFile(fileName ? fileName : "", [&](FILE* file) {
    result = WritePngFile(file, width, height, pitch, pixels, flip);
    return result == 1;
  });
  if (written) return 1;
  // A picture whose last bytes could not be written failed while writing.
  return result == 1 ? -3 : result;
}
