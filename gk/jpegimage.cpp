// JPEG reading through the file layer. libjpeg's fatal errors and an empty
// file end in a jump back to the reader (codes 124 and 123); a file cut short
// decodes to its end with a warning.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "gk/gimage.h"
#include "gk/imagereaders.h"

namespace {

// Decodes a JPEG from a VfsFile into texels of one byte for grey or four for colour. LoadJPEG sets
// the jump point and calls DecodeJpeg, which attaches the source, reads the header, sizes the
// image and then pulls rows, while libjpeg calls back into FillInput and SkipInput whenever it
// needs bytes. One JpegContext on LoadJPEG's stack serves both the error callbacks and the source,
// so a fatal error deep inside libjpeg lands back in LoadJPEG, which then releases the decoder.
constexpr unsigned kJpegErrorCode = 124;
constexpr unsigned kJpegEmptyCode = 123;
constexpr size_t kSourceBuffer = 4096;

struct JpegContext {
  jpeg_error_mgr err;  // first, so libjpeg's error record leads to the context
  std::jmp_buf jump;
};

// pub must stay first: libjpeg keeps only a jpeg_source_mgr pointer, and the callbacks cast it
// back to VfsSource.
struct VfsSource {
  jpeg_source_mgr pub;
  VfsFile* file;
  JOCTET* buffer;
  bool startOfFile;
  JpegContext* context;
};

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr cinfo) { reinterpret_cast<VfsSource*>(cinfo->src)->startOfFile = true; }

boolean FillInput(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<VfsSource*>(cinfo->src);
  size_t n = VfsRead(src->buffer, kSourceBuffer, src->file);
  if (n == 0) {
    // Only a first read of zero bytes jumps. This path leaves the decoder standing, for LoadJPEG
    // to destroy.
    if (src->startOfFile) std::longjmp(src->context->jump, static_cast<int>(kJpegEmptyCode));
    std::printf("JWRN_JPEG_EOF\n");
    // Later on, a zero read supplies an end-of-image marker, again on each further call, so
    // libjpeg can finish instead of waiting for bytes.
    std::memcpy(src->buffer, kEndOfImage, 2);
    n = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  src->startOfFile = false;
  return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  auto* src = reinterpret_cast<VfsSource*>(cinfo->src);
  // A skip may span several buffers: with 4096 bytes left and a count of 5000, the first pass
  // leaves 904, refills, and the pointer then moves 904 into the new data.
  while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
    count -= static_cast<long>(src->pub.bytes_in_buffer);
    FillInput(cinfo);
  }
  src->pub.next_input_byte += count;
  src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

void OutputMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  std::printf("%s\n", text);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  std::printf("jpg error exit: msg=%d, ", cinfo->err->msg_code);
  for (int i = 0; i < 8; ++i) std::printf(" 0x%08x", static_cast<unsigned>(cinfo->err->msg_parm.i[i]));
  std::printf("\n");
  auto* context = reinterpret_cast<JpegContext*>(cinfo->err);
  // Frees libjpeg's pools, the source and its buffer among them; the context lies outside them, so
  // its jump buffer still holds.
  jpeg_destroy(cinfo);
  std::printf("throwing %u.\n", kJpegErrorCode);
  std::longjmp(context->jump, static_cast<int>(kJpegErrorCode));
}

void UseVfsSource(j_decompress_ptr cinfo, VfsFile* file, JpegContext* context) {
  if (!cinfo->src) {
    auto* src = static_cast<VfsSource*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(VfsSource)));
    // The permanent pool keeps the buffer until the decoder is destroyed, so nothing here frees it
    // by hand.
    src->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kSourceBuffer));
    cinfo->src = &src->pub;
  }
  auto* src = reinterpret_cast<VfsSource*>(cinfo->src);
  src->pub.init_source = InitSource;
  src->pub.fill_input_buffer = FillInput;
  src->pub.skip_input_data = SkipInput;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = TermSource;
  // An empty buffer makes libjpeg call FillInput for its first byte.
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
  src->file = file;
  src->context = context;
  src->startOfFile = true;
}

// Keep locals that need destructors out of this function: a longjmp from libjpeg leaves it without
// running them.
int DecodeJpeg(GImage& image, jpeg_decompress_struct& cinfo, VfsFile* file, JpegContext& context) {
  jpeg_create_decompress(&cinfo);
  UseVfsSource(&cinfo, file, &context);
  jpeg_read_header(&cinfo, TRUE);
  // Gives the output size and component count before decompression starts, so the texels can be
  // allocated first.
  jpeg_calc_output_dimensions(&cinfo);
  const int components = cinfo.output_components;
  const bool grey = components == 1;
  image.format = grey ? GIMAGE_L8 : GIMAGE_888;
  image.bitsPerPixel = grey ? 8 : 24;
  image.shift = grey ? 0 : 2;
  image.width = static_cast<int32_t>(cinfo.output_width);
  image.height = static_cast<int32_t>(cinfo.output_height);
  if (components == 2 || components < 1) {
    std::printf("LoadJPEG: %d output components are not read.\n", components);
    return -1;
  }
  if (!AllocateTexels(image, "LoadJPEG", cinfo.output_width, cinfo.output_height, grey ? 1 : 4)) return -1;
  // Colour comes out as the texels want it (blue, green, red, 255) straight
  // from libjpeg where it can write that order, grey as it is; anything else
  // through one row buffer, converted a row at a time.
  bool direct = grey;
#ifdef JCS_EXTENSIONS
  if (components == 3 && cinfo.out_color_space == JCS_RGB) {
    // Must come before jpeg_start_decompress, which settles the output layout. libjpeg then writes
    // four bytes a texel, although components still holds 3.
    cinfo.out_color_space = JCS_EXT_BGRA;
    direct = true;
  }
#endif
  jpeg_start_decompress(&cinfo);
  auto* out = static_cast<uint8_t*>(image.ptr);
  const size_t width = cinfo.output_width;
  const size_t texelBytes = grey ? 1 : 4;
  if (direct) {
    constexpr JDIMENSION kRows = 16;
    JSAMPROW rows[kRows];
    while (cinfo.output_scanline < cinfo.output_height) {
      const JDIMENSION y = cinfo.output_scanline;
      // A height of 40 asks for 16, 16 and 8 rows; libjpeg may deliver fewer, so each pass starts
      // again from output_scanline.
      const JDIMENSION n = std::min(kRows, cinfo.output_height - y);
      for (JDIMENSION i = 0; i < n; ++i) rows[i] = out + (static_cast<size_t>(y) + i) * width * texelBytes;
      if (jpeg_read_scanlines(&cinfo, rows, n) == 0) break;
    }
  } else {
    const JDIMENSION rowBytes = cinfo.output_width * static_cast<JDIMENSION>(cinfo.output_components);
    JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, rowBytes, 1);
    while (cinfo.output_scanline < cinfo.output_height) {
      const JDIMENSION y = cinfo.output_scanline;
      if (jpeg_read_scanlines(&cinfo, line, 1) != 1) break;
      const JSAMPLE* in = line[0];
      uint8_t* texel = out + static_cast<size_t>(y) * width * 4;
      const int stride = components;  // three colour bytes lead each texel
      for (size_t x = 0; x < width; ++x, texel += 4, in += stride) {
        // Swaps the colour order: 10, 20, 30 read becomes 30, 20, 10, 255.
        texel[0] = in[2];
        texel[1] = in[1];
        texel[2] = in[0];
        texel[3] = 255;
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  return 0;
}

}  // namespace

int LoadJPEG(GImage& image, VfsFile* file) {
  JpegContext context;
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof(cinfo));
  cinfo.err = jpeg_std_error(&context.err);
  context.err.error_exit = ErrorExit;
  context.err.output_message = OutputMessage;
  int result = -1;
  // Has to run before DecodeJpeg, whose callbacks may jump here; zero means the direct call,
  // anything else the error code.
  const int code = setjmp(context.jump);
  if (code == 0) {
    result = DecodeJpeg(image, cinfo, file, context);
  } else {
    std::printf("caught %u\n", static_cast<unsigned>(code));
    result = -1;
  }
  jpeg_destroy_decompress(&cinfo);  // a no-op once the error exit has released it
  return result;
}
