/*
 * Checks how DDS files with several mip levels are decoded, through DecodeDDSMipChain and through
 * GImage::DecompressDDS. Files are put together in memory, and the expected texels come from the
 * single-block decoders, applied at the offsets where the blocks must lie. Output buffers are
 * filled with 0xCD beforehand where a test has to show that bytes were left untouched.
 */
#include "gk/ddschain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "gk/bcblock.h"
#include "gk/bptc.h"
#include "gk/gimage.h"
#include "tests/gk/imagefixtures.h"

namespace {

using imgtest::ChainBlocks;
using imgtest::MakeDDS;

// Decodes one block as a reference: w x h texels at 4 bytes.
std::vector<uint8_t> RefBlock(void (*decode)(const uint8_t*, uint8_t*, size_t, int, int), const uint8_t* block, int w,
                              int h) {
  // Rows are packed without padding, as the levels are in the chain's output, so the two can be
  // compared directly.
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  decode(block, out.data(), static_cast<size_t>(w) * 4, w, h);
  return out;
}

TEST(DDSChain, SecondLevelFollowsTheFirstBlocks) {
  const auto blocks = ChainBlocks({1, 1}, 8, 1);
  const auto file = MakeDDS(4, 4, 2, "DXT1", 0, blocks);
  // 4 x 4 and 2 x 2 make 20 texels of 4 bytes, and four more bytes serve as a guard. GIMAGE_888
  // also takes 4 bytes per texel here.
  std::vector<uint8_t> out(20 * 4 + 4, 0xCD);
  ASSERT_EQ(DecodeDDSMipChain(file.data(), file.size(), out.data(), 4, 4, 2, 0), GIMAGE_888);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 64), RefBlock(DecodeBC1Block, file.data() + 128, 4, 4));
  // The header takes 128 bytes and the first DXT1 block 8, so the second level starts at 136. Only
  // 2 x 2 texels of its block are kept.
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 64, out.begin() + 80),
            RefBlock(DecodeBC1Block, file.data() + 136, 2, 2));
  EXPECT_EQ(out[80], 0xCD);  // 16 + 4 texels, nothing more

  // Starting at level 1 passes the first level over.
  std::vector<uint8_t> second(16, 0);
  // The level asked for lands at the start of the output, not at its offset in the full chain.
  ASSERT_EQ(DecodeDDSMipChain(file.data(), file.size(), second.data(), 4, 4, 2, 1), GIMAGE_888);
  EXPECT_EQ(second, RefBlock(DecodeBC1Block, file.data() + 136, 2, 2));
}

TEST(DDSChain, FormatsByFourCCAndDXGI) {
  struct Case {
    const char* fourcc;
    uint32_t dxgi;
    size_t blockBytes;
    int32_t result;
  };
  // GIMAGE_DDS as the result means that the format is not decoded. Neighbouring numbers can
  // differ: 71 is decoded and 72 is not, yet 98 and 99 both are.
  const Case cases[] = {
      {"DXT1", 0, 8, GIMAGE_888},   {"DXT2", 0, 16, GIMAGE_8888}, {"DXT3", 0, 16, GIMAGE_8888},
      {"DXT4", 0, 16, GIMAGE_8888}, {"DXT5", 0, 16, GIMAGE_8888}, {"ATI1", 0, 8, GIMAGE_8888},
      {"BC4U", 0, 8, GIMAGE_8888},  {"ATI2", 0, 16, GIMAGE_8888}, {"RGBA", 0, 16, GIMAGE_DDS},
      {"", 71, 8, GIMAGE_888},      {"", 72, 8, GIMAGE_DDS},      {"", 74, 16, GIMAGE_8888},
      {"", 75, 16, GIMAGE_DDS},     {"", 77, 16, GIMAGE_8888},    {"", 78, 16, GIMAGE_DDS},
      {"", 80, 8, GIMAGE_8888},     {"", 81, 8, GIMAGE_DDS},      {"", 83, 16, GIMAGE_8888},
      {"", 84, 16, GIMAGE_DDS},     {"", 95, 16, GIMAGE_DDS},     {"", 96, 16, GIMAGE_DDS},
      {"", 98, 16, GIMAGE_8888},    {"", 99, 16, GIMAGE_8888},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fourcc << " " << c.dxgi);
    const auto file = MakeDDS(8, 4, 1, c.fourcc, c.dxgi, ChainBlocks({2}, c.blockBytes, 3));
    std::vector<uint8_t> out(8 * 4 * 4, 0xCD);
    EXPECT_EQ(DecodeDDSMipChain(file.data(), file.size(), out.data(), 8, 4, 1, 0), c.result);
    if (c.result == GIMAGE_DDS) {
      for (uint8_t b : out) ASSERT_EQ(b, 0xCD);  // nothing written
    }
  }
}

TEST(DDSChain, BC7LevelsAreRedFirstAndClipped) {
  const auto file = MakeDDS(2, 1, 1, "", 99, ChainBlocks({1}, 16, 9));
  uint8_t ref[64];
  // With the 20-byte DX10 extension behind the header, the blocks start at 148.
  DecodeBC7Block(file.data() + 148, ref);
  std::vector<uint8_t> out(2 * 4, 0);
  ASSERT_EQ(DecodeDDSMipChain(file.data(), file.size(), out.data(), 2, 1, 1, 0), GIMAGE_8888);
  // The image is 2 x 1, so only the first two texels of the block's top row remain.
  EXPECT_EQ(out, std::vector<uint8_t>(ref, ref + 8));
}

TEST(DDSChain, ShortFileIsNotDecoded) {
  // 8 x 8 with three levels needs 4 + 1 + 1 blocks; give one byte less.
  auto file = MakeDDS(8, 8, 3, "DXT5", 0, ChainBlocks({4, 1, 1}, 16, 5));
  // Six blocks of 16 bytes after the header make 224 bytes, and this copy has 223.
  std::vector<uint8_t> exact(file.begin(), file.end() - 1);  // sized exactly, so an over-read is caught
  std::vector<uint8_t> out((64 + 16 + 4) * 4, 0xCD);
  EXPECT_EQ(DecodeDDSMipChain(exact.data(), exact.size(), out.data(), 8, 8, 3, 0), GIMAGE_DDS);
  EXPECT_EQ(DecodeDDSMipChain(file.data(), 100, out.data(), 8, 8, 3, 0), GIMAGE_DDS);  // not even a header
  const auto dx10 = MakeDDS(4, 4, 1, "", 71, {});
  // 140 bytes hold the header but end inside the extension, which reaches to 148.
  EXPECT_EQ(DecodeDDSMipChain(dx10.data(), 140, out.data(), 4, 4, 1, 0), GIMAGE_DDS);  // extension cut short
  EXPECT_EQ(out[0], 0xCD);
  // The full file decodes with the same arguments, so the missing byte alone caused the refusal
  // above.
  EXPECT_EQ(DecodeDDSMipChain(file.data(), file.size(), out.data(), 8, 8, 3, 0), GIMAGE_8888);
}

TEST(DDSChain, DecompressDDSMatchesThePerLevelDecode) {
  const auto file = MakeDDS(8, 8, 3, "DXT5", 0, ChainBlocks({4, 1, 1}, 16, 11));
  GImage img;
  img.format = GIMAGE_DDS;
  img.width = 8;
  img.height = 8;
  // Differs from the 32 expected afterwards, so the check shows that the field is updated.
  img.bitsPerPixel = 24;
  img.shift = 2;
  img.flags = GImageLevelFlags(3);
  img.count = static_cast<int32_t>(file.size());
  img.ptr = std::malloc(file.size());
  std::memcpy(img.ptr, file.data(), file.size());
  // The return value is 1 for an undecoded file as well; only the format tells whether decoding
  // took place.
  EXPECT_EQ(img.DecompressDDS(), 1);
  EXPECT_EQ(img.format, GIMAGE_8888);
  EXPECT_EQ(img.bitsPerPixel, 32);
  EXPECT_EQ(img.shift, 2);
  EXPECT_EQ(img.count, 0);

  std::vector<uint8_t> want;
  const uint8_t* block = file.data() + 128;
  std::vector<uint8_t> level0(8 * 8 * 4);
  // A row of the 8-texel level is 32 bytes. Each block row moves down 4 * 32 bytes and each block
  // column right by 16, so the last block starts at byte 144.
  for (int by = 0; by < 2; ++by)
    for (int bx = 0; bx < 2; ++bx, block += 16) DecodeBC3Block(block, level0.data() + by * 4 * 32 + bx * 16, 32);
  want = level0;
  // The 4 x 4 and 2 x 2 levels take one whole block each, although the smaller one uses just a
  // quarter of it.
  for (int side : {4, 2}) {
    const auto lvl = RefBlock(DecodeBC3Block, block, side, side);
    want.insert(want.end(), lvl.begin(), lvl.end());
    block += 16;
  }
  // 256 + 64 + 16 = 336 bytes for the three levels.
  ASSERT_EQ(GImagePixelBytes(img), want.size());
  EXPECT_EQ(0, std::memcmp(img.ptr, want.data(), want.size()));
}

TEST(DDSChain, DecompressDDSLeavesAnUndecodedFileAlone) {
  const auto file = MakeDDS(4, 4, 1, "", 95, ChainBlocks({1}, 16, 1));
  GImage img;
  img.format = GIMAGE_DDS;
  img.width = img.height = 4;
  img.count = static_cast<int32_t>(file.size());
  img.ptr = std::malloc(file.size());
  std::memcpy(img.ptr, file.data(), file.size());
  EXPECT_EQ(img.DecompressDDS(), 1);
  EXPECT_EQ(img.format, GIMAGE_DDS);
  // The count still gives the file's size, where a decoded image has 0.
  EXPECT_EQ(img.count, static_cast<int32_t>(file.size()));
  EXPECT_EQ(0, std::memcmp(img.ptr, file.data(), file.size()));
}

}  // namespace
