// The block decoders BC1 to BC7 on raw blocks, each into a destination of
// exactly the texels it may write (levels under 4 texels store fewer).
#include <memory>

#include "fuzz/support/fuzzsupport.h"
#include "gk/bcblock.h"
#include "gk/bptc.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: a mode byte (decoder, and the stored columns and rows), then blocks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const uint8_t mode = in.U8();
  const int decoder = mode % 8;
  const int cols = 1 + ((mode >> 3) & 3);
  const int rows = 1 + ((mode >> 5) & 3);
  const size_t blockBytes = (decoder == 0 || decoder == 3) ? 8 : 16;
  while (in.Remaining() >= blockBytes) {
    std::string_view block = in.Take(blockBytes);
    std::unique_ptr<uint8_t[]> copy(new uint8_t[blockBytes]);
    std::copy(block.begin(), block.end(), copy.get());
    const uint8_t* b = copy.get();
    if (decoder >= 5) {
      std::unique_ptr<uint8_t[]> out(new uint8_t[decoder == 7 ? 64 : 128]);
      if (decoder == 7)
        DecodeBC7Block(b, out.get());
      else
        DecodeBC6HBlock(b, decoder == 6, out.get());
      continue;
    }
    // Rows pitch bytes apart, only cols x rows texels of 4 bytes written.
    const size_t pitch = static_cast<size_t>(cols) * 4;
    std::unique_ptr<uint8_t[]> out(new uint8_t[pitch * rows]);
    switch (decoder) {
      case 0:
        DecodeBC1Block(b, out.get(), pitch, cols, rows);
        break;
      case 1:
        DecodeBC2Block(b, out.get(), pitch, cols, rows);
        break;
      case 2:
        DecodeBC3Block(b, out.get(), pitch, cols, rows);
        break;
      case 3:
        DecodeBC4Block(b, out.get(), pitch, cols, rows);
        break;
      default:
        DecodeBC5Block(b, out.get(), pitch, cols, rows);
        break;
    }
  }
  return 0;
}
