#include "gk/normalmapdds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gk/bcblock.h"
#include "gk/gimage.h"
#include "tests/gk/imagefixtures.h"

namespace {

using imgtest::GetLe32;

struct Built {
  uint8_t* file = nullptr;
  size_t size = 0;
  ~Built() { std::free(file); }
};

// xGxR texels of a smooth normal map: x in alpha, y in green (and red, blue).
std::vector<uint8_t> NormalTexels(int32_t w, int32_t h, int32_t levels) {
  std::vector<uint8_t> t;
  for (int32_t l = 0; l < levels; ++l) {
    const int32_t lw = std::max(1, w >> l), lh = std::max(1, h >> l);
    for (int32_t y = 0; y < lh; ++y)
      for (int32_t x = 0; x < lw; ++x) {
        const auto g = static_cast<uint8_t>(64 + (y * 128) / lh);
        t.insert(t.end(), {g, g, g, static_cast<uint8_t>(32 + (x * 192) / lw)});
      }
  }
  return t;
}

TEST(NormalMapDDS, HeaderOfTheSmallestFile) {
  for (int32_t levels : {1, 0}) {  // a count of 0 is one level
    const auto texels = NormalTexels(4, 4, 1);
    Built b;
    b.file = BuildNormalMapDDS(4, 4, texels.data(), levels, &b.size);
    ASSERT_NE(b.file, nullptr);
    EXPECT_EQ(b.size, 144u);
    EXPECT_EQ(GetLe32(b.file + 28), 1u);
    EXPECT_EQ(0, std::memcmp(b.file + 84, "DXT5", 4));
    EXPECT_EQ(0, std::memcmp(b.file + 88, "xGxR", 4));
  }
}

TEST(NormalMapDDS, NineLevelsRoundTripThroughBC3) {
  const int32_t w = 256, h = 128, levels = 9;
  const auto texels = NormalTexels(w, h, levels);
  Built b;
  b.file = BuildNormalMapDDS(w, h, texels.data(), levels, &b.size);
  ASSERT_NE(b.file, nullptr);
  ASSERT_EQ(b.size, 43856u);
  struct Field {
    size_t offset;
    uint32_t value;
  };
  for (const Field& f : {Field{4, 124}, Field{8, 0x000A1007}, Field{12, 128}, Field{16, 256}, Field{20, 32768},
                         Field{24, 0}, Field{28, 9}, Field{76, 32}, Field{80, 4}, Field{108, 0x00401008}})
    EXPECT_EQ(GetLe32(b.file + f.offset), f.value) << "offset " << f.offset;
  for (size_t i : {32u, 72u, 92u, 104u, 112u, 124u}) EXPECT_EQ(GetLe32(b.file + i), 0u) << i;

  // Decode every level with the BC3 decoder; green and alpha stay close.
  const uint8_t* block = b.file + 128;
  const uint8_t* level = texels.data();
  int worst = 0;
  for (int32_t l = 0; l < levels; ++l) {
    const int32_t lw = std::max(1, w >> l), lh = std::max(1, h >> l);
    std::vector<uint8_t> out(static_cast<size_t>(lw) * lh * 4);
    for (int32_t by = 0; by < std::max(1, (lh + 3) / 4); ++by)
      for (int32_t bx = 0; bx < std::max(1, (lw + 3) / 4); ++bx, block += 16)
        DecodeBC3Block(block, out.data() + (static_cast<size_t>(by) * 4 * lw + bx * 4) * 4, static_cast<size_t>(lw) * 4,
                       std::min(4, lw - bx * 4), std::min(4, lh - by * 4));
    for (size_t i = 0; i < out.size(); i += 4) {
      worst = std::max(worst, std::abs(out[i + 1] - level[i + 1]));
      worst = std::max(worst, std::abs(out[i + 3] - level[i + 3]));
    }
    level += out.size();
  }
  EXPECT_EQ(block, b.file + b.size);  // 4 x 2, 2 x 1 and 1 x 1 took one block each
  EXPECT_LE(worst, 8);
}

TEST(NormalMapDDS, SmallLevelsKeepTheirTexelsInTheCorner) {
  // 2 x 2 then 1 x 1: the block's rows are (t0 t1 t1 t1) (t2 t3 t3 t3) and
  // that last row again twice, so a sampler finds the level top-left.
  const std::vector<uint8_t> texels = {40,  40,  40,  40,  80,  80, 80, 100, 120, 120,
                                       120, 140, 160, 160, 160, 70, 77, 77,  77,  177};
  Built b;
  b.file = BuildNormalMapDDS(2, 2, texels.data(), 2, &b.size);
  ASSERT_EQ(b.size, 128u + 32u);
  uint8_t out[64];
  DecodeBC3Block(b.file + 128, out, 16);
  auto texel = [&](int x, int y) { return std::vector<uint8_t>(out + (y * 4 + x) * 4, out + (y * 4 + x) * 4 + 4); };
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(texel(x, y), texel(std::min(x, 1), std::min(y, 1))) << x << "," << y;
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(texel(k % 2, k / 2)[1], texels[4 * k + 1], 8) << k;  // y in green
    EXPECT_NEAR(texel(k % 2, k / 2)[3], texels[4 * k + 3], 8) << k;  // x in alpha
  }

  DecodeBC3Block(b.file + 144, out, 16);  // the 1 x 1 level: one solid block
  for (int k = 1; k < 16; ++k) EXPECT_EQ(0, std::memcmp(out, out + 4 * k, 4));
  EXPECT_NEAR(out[1], 77, 4);
  EXPECT_NEAR(out[3], 177, 4);
}

TEST(NormalMapDDS, RefusesSizesOutOfRange) {
  size_t size = 99;
  const uint8_t t[4] = {};
  EXPECT_EQ(BuildNormalMapDDS(0, 4, t, 1, &size), nullptr);
  EXPECT_EQ(BuildNormalMapDDS(4, kMaxImageSide + 1, t, 1, &size), nullptr);
}

}  // namespace
