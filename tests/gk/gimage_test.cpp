/*
 * Checks the image record that owns its texels and palette: how it is copied, moved, resized and
 * released. What ptr holds depends on format: plain texels, the bytes of a container file, or an
 * array of further records. The meaning of count changes with it, from palette entries to
 * container bytes, so the tests pair formats with counts that would mislead a careless copy.
 * Buffers come from malloc because the record releases them itself. Size checks share one side
 * limit, which the last test lowers and restores.
 */
#include "gk/gimage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "gk/imagereaders.h"

namespace {

// Gives an image texels copied from bytes.
void SetPixels(GImage& img, const std::vector<uint8_t>& bytes) {
  // The old block is freed as plain memory, so img must not hold an array here: its elements would
  // not be released. The caller sets format and size to match the bytes.
  std::free(img.ptr);
  img.ptr = std::malloc(bytes.size());
  std::memcpy(img.ptr, bytes.data(), bytes.size());
}

std::vector<uint8_t> Pixels(const GImage& img, size_t n) {
  // n must not exceed the bytes held in ptr, as nothing here checks it.
  const auto* p = static_cast<const uint8_t*>(img.ptr);
  return std::vector<uint8_t>(p, p + n);
}

TEST(GImage, FreshRecordDefaults) {
  GImage img;
  EXPECT_EQ(img.ptr, nullptr);
  EXPECT_EQ(img.palette, nullptr);
  // Or-ing the fields gives 0 only if each of them is 0.
  EXPECT_EQ(img.bitsPerPixel | img.shift | img.width | img.height | img.format | img.count | img.quality, 0);
  EXPECT_EQ(img.flags, 0u);
  EXPECT_EQ(img.gtxValue, 1.0f);
  EXPECT_EQ(GImageLevelCount(0), 1);
  // A level count of 17 reads back as one level, just like flags of 0. The sRGB bit shares the
  // word with the count and must not disturb it.
  EXPECT_EQ(GImageLevelCount(GImageLevelFlags(17)), 1);
  EXPECT_EQ(GImageLevelCount(GImageLevelFlags(9) | kGImageSRGB), 9);
}

TEST(GImage, CopyFromSizesByFormat) {
  struct Case {
    const char* name;
    int32_t format, shift, bpp, width, height, levels, count;
    size_t bytes;
  };
  // The expected bytes are the texels of the whole chain scaled by the format. 8 x 8 over four
  // levels is 64 + 16 + 4 + 1 = 85 texels, shifted left by 2 = 340. 3 x 5 shifted by 1 is 30. 5 x
  // 3 at 4 bits is 60 bits, rounded up to 8 bytes. The container ignores its width, height and
  // levels.
  const Case cases[] = {
      {"container copies count bytes", GIMAGE_DDS, 2, 24, 256, 256, 9, 1000, 1000},
      {"8888 over four levels", GIMAGE_8888, 2, 32, 8, 8, 4, 0, 340},
      {"L8A8", GIMAGE_L8A8, 1, 16, 3, 5, 1, 0, 30},
      {"4-bit from its bits per pixel", GIMAGE_4bit, 0, 4, 5, 3, 1, 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GImage src;
    src.format = c.format;
    src.shift = c.shift;
    src.bitsPerPixel = c.bpp;
    src.width = c.width;
    src.height = c.height;
    src.flags = GImageLevelFlags(static_cast<uint32_t>(c.levels)) | kGImageSRGB;
    src.count = c.count;
    src.gtxValue = 0.25f;
    src.quality = 3;
    std::vector<uint8_t> bytes(c.bytes);
    // Steps of 7 don't repeat within 256 bytes, so a shifted or partly copied block shows.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    SetPixels(src, bytes);
    // Must hold before the copy is read, since Pixels below reads c.bytes from it.
    ASSERT_EQ(GImagePixelBytes(src), c.bytes);

    GImage dst;
    dst.palette = static_cast<uint8_t*>(std::malloc(6));  // the old palette is released
    dst.CopyFrom(src);
    EXPECT_EQ(dst.format, c.format);
    EXPECT_EQ(dst.width, c.width);
    EXPECT_EQ(dst.flags, src.flags);
    EXPECT_EQ(dst.gtxValue, 0.25f);
    EXPECT_EQ(dst.quality, 3);
    EXPECT_EQ(dst.count, c.count);
    EXPECT_EQ(dst.palette, nullptr);
    ASSERT_NE(dst.ptr, src.ptr);
    EXPECT_EQ(Pixels(dst, c.bytes), bytes);
  }
}

TEST(GImage, CopyFromCopiesThePalette) {
  GImage src;
  src.format = GIMAGE_8bit;
  src.shift = 0;
  src.width = src.height = 2;
  // Two entries of three bytes each make the 6 palette bytes.
  src.count = 2;
  src.palette = static_cast<uint8_t*>(std::malloc(6));
  std::memcpy(src.palette, "abcdef", 6);
  SetPixels(src, {0, 1, 1, 0});
  GImage dst;
  dst.CopyFrom(src);
  ASSERT_NE(dst.palette, nullptr);
  EXPECT_NE(dst.palette, src.palette);
  EXPECT_EQ(0, std::memcmp(dst.palette, "abcdef", 6));
}

TEST(GImage, CopyFromTakesNoPaletteWhereTheCountIsNoEntryCount) {
  // Records reused for a container file or an array may still carry a small
  // palette from earlier; their count is no number of palette entries.
  for (int32_t format : {GIMAGE_DDS, GIMAGE_KTX, GIMAGE_ARRAY}) {
    SCOPED_TRACE(format);
    GImage src;
    src.format = format;
    src.count = 64;
    if (format == GIMAGE_ARRAY) {
      src.count = 2;
      src.ptr = NewGImageArray(2);
    } else {
      SetPixels(src, std::vector<uint8_t>(64, 9));
    }
    // One entry of three bytes. Taking count as the number of entries would read 192 bytes, or 6
    // for the array, and run past this block.
    src.palette = static_cast<uint8_t*>(std::malloc(3));
    std::memcpy(src.palette, "abc", 3);
    GImage dst;
    dst.CopyFrom(src);
    EXPECT_EQ(dst.palette, nullptr);
    EXPECT_EQ(dst.count, src.count);
  }
}

TEST(GImage, CopyFromIntoAnArrayDoesNothing) {
  GImage dst;
  dst.format = GIMAGE_ARRAY;
  dst.ptr = NewGImageArray(2);
  void* array = dst.ptr;
  GImage src;
  src.format = GIMAGE_888;
  src.width = 4;
  dst.CopyFrom(src);
  EXPECT_EQ(dst.format, GIMAGE_ARRAY);
  EXPECT_EQ(dst.ptr, array);
  // The width stays 0 although src has 4, so the refusal comes before any field is copied.
  EXPECT_EQ(dst.width, 0);
}

TEST(GImage, CopyFromAnArrayCopiesEveryElement) {
  GImage src;
  src.format = GIMAGE_ARRAY;
  // Deliberately less than the array's length of 2: the copy must follow the array's own length,
  // yet carry count over as it is.
  src.count = 1;
  auto* items = NewGImageArray(2);
  src.ptr = items;
  items[0].format = GIMAGE_L8;
  items[0].width = items[0].height = 2;
  SetPixels(items[0], {1, 2, 3, 4});
  // This element has no texels, so the copy must also cope with a null ptr inside an array.
  items[1].gtxValue = 0.5f;
  GImage dst;
  dst.CopyFrom(src);
  ASSERT_EQ(dst.format, GIMAGE_ARRAY);
  auto* copy = static_cast<GImage*>(dst.ptr);
  ASSERT_NE(copy, items);
  ASSERT_EQ(GImageArrayLength(copy), 2);
  ASSERT_NE(copy[0].ptr, items[0].ptr);  // both records can be freed on their own
  EXPECT_EQ(Pixels(copy[0], 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(copy[1].gtxValue, 0.5f);
  EXPECT_EQ(dst.count, 1);
}

TEST(GImage, TakeFromMovesTheData) {
  GImage src;
  src.format = GIMAGE_888;
  src.shift = 2;
  src.width = 1;
  src.height = 1;
  src.gtxValue = 0.5f;
  SetPixels(src, {1, 2, 3, 4});
  src.palette = static_cast<uint8_t*>(std::malloc(3));
  void* texels = src.ptr;
  uint8_t* pal = src.palette;
  GImage dst;
  // Gives the destination a block of its own, which the move has to replace.
  SetPixels(dst, {9});
  dst.TakeFrom(src);
  EXPECT_EQ(dst.ptr, texels);
  EXPECT_EQ(dst.palette, pal);
  EXPECT_EQ(dst.gtxValue, 0.5f);
  // The source must let go of both pointers, or the two records would release the same blocks.
  EXPECT_EQ(src.ptr, nullptr);
  EXPECT_EQ(src.palette, nullptr);
}

TEST(GImage, ResizeSamplesBilinearly) {
  GImage row;
  row.format = GIMAGE_L8;
  row.width = 4;
  row.height = 1;
  // Claims three levels while only the first level's 4 bytes exist, so Resize may read no further
  // than the first. It then clears the level field, as the result has one level.
  row.flags = GImageLevelFlags(3);
  SetPixels(row, {10, 20, 30, 40});
  ASSERT_EQ(row.Resize(2, 1), 0);
  // Column i samples position i x old width / new width, with no half-texel offset: columns 0 and
  // 1 read positions 0 and 2.
  EXPECT_EQ(Pixels(row, 2), (std::vector<uint8_t>{10, 30}));
  EXPECT_EQ(row.flags & kGImageLevelMask, 0u);

  // Upscaling a 2 x 1 row interpolates and holds the last column.
  GImage up;
  up.format = GIMAGE_L8;
  up.width = 2;
  up.height = 1;
  SetPixels(up, {0, 100});
  ASSERT_EQ(up.Resize(4, 1), 0);
  // The positions are 0, 0.5, 1 and 1.5; the last lies beyond column 1 and holds its value.
  EXPECT_EQ(Pixels(up, 4), (std::vector<uint8_t>{0, 50, 100, 100}));

  // Every byte of a 4-byte texel, to 10 x 30.
  GImage img;
  img.format = GIMAGE_8888;
  img.shift = 2;
  img.width = 2;
  img.height = 2;
  SetPixels(img, {0, 0, 0, 0, 200, 200, 200, 200, 0, 0, 0, 0, 200, 200, 200, 200});
  ASSERT_EQ(img.Resize(10, 30), 0);
  EXPECT_EQ(img.width, 10);
  EXPECT_EQ(img.height, 30);
  const auto px = Pixels(img, 10 * 30 * 4);
  EXPECT_EQ(px[0], 0);
  // The fourth byte of texel 3: 0.6 x 200 = 120. Looking at the last byte shows that the whole
  // texel is interpolated, not only its first channel.
  EXPECT_EQ(px[3 * 4 + 3], 120);     // column 3 samples position 0.6
  // Rows are 40 bytes long, so this is row 29, column 9. Truncation may turn 200 into 199.
  EXPECT_GE(px[29 * 40 + 36], 199);  // the last column holds the last texel (truncated float sums)
  EXPECT_EQ(img.Resize(10, 30), 0);  // already that size
}

TEST(GImage, ResizeRefusals) {
  GImage dds;
  dds.format = GIMAGE_DDS;
  dds.width = dds.height = 4;
  dds.count = 4;
  SetPixels(dds, {1, 2, 3, 4});
  void* before = dds.ptr;
  EXPECT_EQ(dds.Resize(2, 2), -1);
  // A refused resize must leave the old texels and size in place.
  EXPECT_EQ(dds.ptr, before);
  EXPECT_EQ(dds.width, 4);

  GImage l8;
  l8.format = GIMAGE_L8;
  l8.width = l8.height = 1;
  SetPixels(l8, {5});
  // The oversized case is only one texel high, so it is the side that is refused, not the total.
  for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-3, 2}, std::pair{kMaxImageSide + 1, 1}})
    EXPECT_EQ(l8.Resize(w, h), -1) << w << " x " << h;
  EXPECT_EQ(l8.width, 1);
}

TEST(GImage, FreeReleasesArrayElements) {
  GImage img;
  img.format = GIMAGE_ARRAY;
  auto* items = NewGImageArray(2);
  img.ptr = items;
  img.count = 1;  // the array's own length decides what is released
  SetPixels(items[0], {1});
  SetPixels(items[1], {2});
  img.palette = static_cast<uint8_t*>(std::malloc(3));
  // The elements own texels too, so freeing only the array block would leak them.
  img.Free();  // the leak checker sees anything left behind
  EXPECT_EQ(img.ptr, nullptr);
  EXPECT_EQ(img.palette, nullptr);
  img.Free();  // a second release is harmless
}

TEST(GImage, ChainTexelsAreCapped) {
  uint64_t t = 0;
  EXPECT_TRUE(GImageChainTexels(256, 128, 9, &t));
  // 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 2 + 1 = 43691. A side that has reached 1 stays 1,
  // so the last two levels are 2 x 1 and 1 x 1.
  EXPECT_EQ(t, 43691u);
  // The limit itself is still allowed; one more is not.
  EXPECT_TRUE(GImageChainTexels(kMaxImageSide, kMaxImageSide, 1, &t));
  EXPECT_FALSE(GImageChainTexels(kMaxImageSide + 1, 1, 1, &t));
  EXPECT_FALSE(GImageChainTexels(0, 4, 1, &t));
}

// Fuzzing lowers the side limit so that a tiny file declaring a huge image
// stays fast; the readers' allocations and the chain sizes follow it.
TEST(GImage, SideLimitATestLowersAppliesToEveryAllocation) {
  SetImageSideLimitForTests(64);
  EXPECT_EQ(ImageSideLimit(), 64);
  GImage img;
  EXPECT_TRUE(AllocateTexels(img, "test", 64, 64, 4));
  EXPECT_FALSE(AllocateTexels(img, "test", 65, 1, 4));
  uint64_t t = 0;
  EXPECT_FALSE(GImageChainTexels(1, 65, 1, &t));
  // Describes the 64 x 64 texels of 4 bytes allocated above, so that Resize has a valid source.
  img.format = GIMAGE_8888;
  img.width = img.height = 64;
  img.shift = 2;
  EXPECT_EQ(img.Resize(65, 64), -1);
  // Zero brings back the normal limit. It outlives this test's objects, so leaving it at 64 would
  // make later tests refuse larger images.
  SetImageSideLimitForTests(0);
  EXPECT_EQ(ImageSideLimit(), kMaxImageSide);
  EXPECT_TRUE(GImageChainTexels(1, 65, 1, &t));
  // The same call was refused under the lowered limit, so the limit alone made the difference.
  EXPECT_EQ(img.Resize(65, 64), 0);
}

}  // namespace
