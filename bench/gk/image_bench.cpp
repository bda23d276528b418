// Image decoding: a 2048 x 2048 PNG and JPEG read through the file layer by
// GImage::loadfile beside libpng and libjpeg decoding the same bytes straight
// from memory (time_vs_library), and BC1, BC3 and BC7 mip-chain decoding of a
// 1024 x 1024 texture in texels per second beside a memcpy of the decoded
// bytes (time_vs_memcpy).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "gk/ddschain.h"
#include "gk/gimage.h"
#include "tests/gk/imagefixtures.h"

namespace {

// Both reference decoders use this constant for row count and row stride, so any picture handed to
// them must be exactly this many pixels on each side.
constexpr uint32_t kSide = 2048;

// Gradients with four bits of noise on top, from a fixed seed so that each run encodes the same
// picture. Sums wrap at 256: at x = 2047 with n = 15, red is 255 + 15 = 270 and is stored as 14.
std::vector<uint8_t> Picture() {
  std::vector<uint8_t> rgb(static_cast<size_t>(kSide) * kSide * 3);
  std::mt19937 rng(7);
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * kSide + x) * 3];
      const uint32_t n = rng() & 15;
      p[0] = static_cast<uint8_t>(x / 8 + n);
      p[1] = static_cast<uint8_t>(y / 8 + n);
      p[2] = static_cast<uint8_t>((x + y) / 16 + n);
    }
  return rgb;
}

// Keeps each encoded picture both on disk and in memory, so GImage and the reference library
// decode identical bytes. The destructor removes the directory and everything in it.
struct Files {
  std::string dir, png, jpg;
  std::string pngBytes, jpgBytes;
  Files() {
    // mkdtemp overwrites the X characters in place, so it needs a writable string, and dir can be
    // copied only after the call.
    std::string tmpl = (std::filesystem::temp_directory_path() / "kesbench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    dir = tmpl;
    const auto rgb = Picture();
    pngBytes = imgtest::EncodePng({kSide, kSide, PNG_COLOR_TYPE_RGB, 8, rgb, {}, {}});
    jpgBytes = imgtest::EncodeJpeg(kSide, kSide, 3, rgb, 90);
    png = dir + "/big.png";
    jpg = dir + "/big.jpg";
    // The pairs hold pointers, which spares copying the encoded strings into the initializer list.
    for (auto [path, bytes] : {std::pair{&png, &pngBytes}, std::pair{&jpg, &jpgBytes}}) {
      FILE* f = std::fopen(path->c_str(), "wb");
      if (!f || std::fwrite(bytes->data(), 1, bytes->size(), f) != bytes->size()) std::abort();
      std::fclose(f);
    }
  }
  ~Files() { std::filesystem::remove_all(dir); }
};

// Built on first use and then shared by the PNG and JPEG benchmarks, so encoding happens once and
// outside their timed lambdas.
Files& Fixture() {
  static Files files;
  return files;
}

struct MemoryReader {
  const std::string* bytes;
  size_t at;
};

// Writes four bytes a pixel, so out must already hold kSide * kSide * 4 bytes. A libpng error
// jumps back to the setjmp and aborts the run.
void PngFromMemory(const std::string& bytes, std::vector<uint8_t>& out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{&bytes, 0};
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_set_read_fn(png, &reader, [](png_structp p, png_bytep data, size_t n) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(p));
    std::memcpy(data, r->bytes->data() + r->at, n);
    r->at += n;
  });
  png_read_info(png, info);
  // The transforms must be set between reading the header and reading the rows. They turn each RGB
  // pixel into B, G, R, 255, which is why a row takes 2048 * 4 = 8192 bytes.
  png_set_filler(png, 255, PNG_FILLER_AFTER);
  png_set_bgr(png);
  std::vector<png_bytep> rows(kSide);
  for (uint32_t y = 0; y < kSide; ++y) rows[y] = out.data() + static_cast<size_t>(y) * kSide * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
}

void JpegFromMemory(const std::string& bytes, std::vector<uint8_t>& out) {
  jpeg_decompress_struct c;
  jpeg_error_mgr err;
  // The error manager has to be in place before jpeg_create_decompress, which may already report
  // through it.
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&c, TRUE);
  jpeg_start_decompress(&c);
  // jpeg_read_scanlines advances output_scanline, so the row pointer is worked out afresh on each
  // pass. All rows must be read before jpeg_finish_decompress.
  while (c.output_scanline < c.output_height) {
    JSAMPROW row = out.data() + static_cast<size_t>(c.output_scanline) * kSide * 3;
    jpeg_read_scanlines(&c, &row, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
}

void BM_LoadPng(benchmark::State& state) {
  Files& f = Fixture();
  std::vector<uint8_t> out(static_cast<size_t>(kSide) * kSide * 4);
  kesbench::RunWithRatio(
      state, "time_vs_library",
      [&] {
        // The image is constructed and destroyed inside the timed lambda, so that cost counts
        // towards our side, while the reference reuses one output buffer.
        GImage img;
        if (img.loadfile(f.png.c_str()) != 0) std::abort();
        benchmark::DoNotOptimize(img.ptr);
      },
      [&] { PngFromMemory(f.pngBytes, out); });
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_LoadPng)->Unit(benchmark::kMillisecond);

void BM_LoadJpeg(benchmark::State& state) {
  Files& f = Fixture();
  std::vector<uint8_t> out(static_cast<size_t>(kSide) * kSide * 3);
  kesbench::RunWithRatio(
      state, "time_vs_library",
      [&] {
        GImage img;
        if (img.loadfile(f.jpg.c_str()) != 0) std::abort();
        benchmark::DoNotOptimize(img.ptr);
      },
      [&] { JpegFromMemory(f.jpgBytes, out); });
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond);

// Random blocks: every BC1/BC3 block is valid; BC7 blocks get a mode bit.
void BM_DecodeChain(benchmark::State& state, const char* fourcc, uint32_t dxgi, size_t blockBytes) {
  constexpr int kTex = 1024;
  std::mt19937 rng(11);
  // One entry per 4 x 4 block: 256 * 256 = 65536 blocks, or 524288 bytes at 8 bytes a block and
  // twice that at 16.
  std::vector<uint8_t> blocks(static_cast<size_t>(kTex / 4) * (kTex / 4) * blockBytes);
  for (auto& b : blocks) b = static_cast<uint8_t>(rng());
  // The lowest set bit of a BC7 block's first byte selects its mode, and a zero byte selects none.
  // The next byte picks a bit to set: 0x0B & 7 = 3 turns a first byte of 0x10 into 0x18, giving
  // mode 3.
  if (dxgi == 98)
    for (size_t i = 0; i < blocks.size(); i += 16) blocks[i] |= static_cast<uint8_t>(1u << (blocks[i + 1] & 7));
  const auto file = imgtest::MakeDDS(kTex, kTex, 1, fourcc, dxgi, blocks);
  std::vector<uint8_t> out(static_cast<size_t>(kTex) * kTex * 4), copy(out.size());
  kesbench::RunWithRatio(
      state, "time_vs_memcpy",
      [&] {
        if (DecodeDDSMipChain(file.data(), file.size(), out.data(), kTex, kTex, 1, 0) == GIMAGE_DDS) std::abort();
        benchmark::ClobberMemory();
      },
      [&] {
        // Copies the 4 MiB of decoded texels, not the smaller compressed input, so the ratio
        // compares equal amounts of output.
        std::memcpy(copy.data(), out.data(), out.size());
        benchmark::ClobberMemory();
      });
  state.SetItemsProcessed(state.iterations() * kTex * kTex);
}
// The last argument is the size of one block in bytes and must suit the format. A dxgi of 0 leaves
// the mode-bit step out.
BENCHMARK_CAPTURE(BM_DecodeChain, BC1, "DXT1", 0, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeChain, BC3, "DXT5", 0, 16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeChain, BC7, "", 98, 16)->Unit(benchmark::kMillisecond);

}  // namespace
