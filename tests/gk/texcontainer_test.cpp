/*
 * Feeds hand-built DDS, KTX, PVR and ASTC files to the image loader and checks that the record
 * ends up holding the file's own bytes, still encoded, with format, size and level count taken
 * from the header. Each test builds a byte vector, passes it through the fixture's Load and
 * compares the GImage fields. The level count is kept in flags shifted left by one, so one level
 * reads as 2. Headers the loader does not accept must make Load return -1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gk/ddschain.h"
#include "gk/gimage.h"
#include "tests/gk/imagefiletest.h"
#include "tests/gk/imagefixtures.h"

namespace {

using imgtest::AsString;
using imgtest::ChainBlocks;
using imgtest::GetLe32;
using imgtest::MakeDDS;
using imgtest::PutLe32;
using Bytes = std::vector<uint8_t>;

class Containers : public imgtest::ImageFileTest {
 protected:
  using ImageFileTest::Load;
  // The using declaration above keeps the base overload visible. Without it this Load would hide
  // that one, and the call in the body, which passes a string, would not compile.
  int Load(GImage& img, const std::string& name, const Bytes& bytes) { return Load(img, name, AsString(bytes)); }
};

void ExpectHoldsFile(const GImage& img, int32_t format, const Bytes& file) {
  EXPECT_EQ(img.format, format);
  EXPECT_EQ(img.bitsPerPixel, 24);
  EXPECT_EQ(img.shift, 2);
  // Stops here on a mismatch, because the memcmp below reads file.size() bytes and would run past
  // a shorter copy.
  ASSERT_EQ(img.count, static_cast<int32_t>(file.size()));
  EXPECT_EQ(0, std::memcmp(img.ptr, file.data(), file.size()));
}

TEST_F(Containers, DDSKeepsTheLowFourBitsOfTheLevelCount) {
  struct Case {
    uint32_t levels;
    uint32_t flagBits;
  };
  // 17 is binary 10001, so its low four bits leave 1, while 9 fits and passes whole. Shifted by
  // one, they give flags of 2 and 18.
  for (const Case& c : {Case{0, 0}, Case{9, 9u << 1}, Case{17, 1u << 1}}) {
    const Bytes file = MakeDDS(256, 128, c.levels, "DXT1", 0, ChainBlocks({3}, 8, 1));
    GImage img;
    ASSERT_EQ(Load(img, "a.dds", file), 0);
    ExpectHoldsFile(img, GIMAGE_DDS, file);
    EXPECT_EQ(img.width, 256);
    EXPECT_EQ(img.height, 128);
    EXPECT_EQ(img.flags, c.flagBits) << c.levels;
  }
  GImage bad;
  EXPECT_EQ(Load(bad, "b.dds", Bytes(200, 'x')), -1);
}

TEST_F(Containers, TruncatedDDSLoadsShortAndStaysUndecoded) {
  const Bytes whole = MakeDDS(8, 8, 1, "DXT5", 0, ChainBlocks({4}, 16, 2));
  // An 8 x 8 DXT5 level is four 16-byte blocks, 64 bytes. Keeping 44 after the 128-byte header
  // cuts the third block at 12 bytes.
  const Bytes file(whole.begin(), whole.begin() + 128 + 44);
  GImage img;
  ASSERT_EQ(Load(img, "short.dds", file), 0);
  EXPECT_EQ(img.count, static_cast<int32_t>(file.size()));
  img.DecompressDDS();  // reads nothing past count (the sanitizer would see it)
  EXPECT_EQ(img.format, GIMAGE_DDS);
}

TEST_F(Containers, KTXWrittenBigEndianIsHeldInHostOrder) {
  Bytes file(64 + 8, 0);
  const uint8_t magic[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
  std::memcpy(file.data(), magic, 12);
  auto putBe = [&](size_t at, uint32_t v) {
    // Highest byte first: 300, which is 0x012C, is stored as 00 00 01 2C.
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  putBe(12, 0x04030201u);  // as written by a big-endian machine
  putBe(36, 300);          // pixel width
  putBe(40, 200);          // pixel height
  putBe(56, 18);           // mip levels
  for (int i = 0; i < 8; ++i) file[64 + i] = static_cast<uint8_t>(i + 1);
  GImage img;
  ASSERT_EQ(Load(img, "be.ktx", file), 0);
  EXPECT_EQ(img.format, GIMAGE_KTX);
  EXPECT_EQ(img.width, 300);
  EXPECT_EQ(img.height, 200);
  // The file says 18 levels, binary 10010, and the low four bits leave 2.
  EXPECT_EQ(img.flags, 2u << 1);
  const auto* held = static_cast<const uint8_t*>(img.ptr);
  EXPECT_EQ(GetLe32(held + 36), 300u);                        // header words swapped in the copy
  EXPECT_EQ(0, std::memcmp(held + 12, file.data() + 12, 4));  // the endianness word as stored
  EXPECT_EQ(held[64], 1);                                     // the data untouched
  EXPECT_EQ(held[71], 8);

  Bytes little(64, 0);
  std::memcpy(little.data(), magic, 12);
  PutLe32(little, 12, 0x04030201u);
  PutLe32(little, 36, 5);
  PutLe32(little, 40, 6);
  GImage le;
  ASSERT_EQ(Load(le, "le.ktx", little), 0);
  ExpectHoldsFile(le, GIMAGE_KTX, little);
  EXPECT_EQ(le.width, 5);
}

TEST_F(Containers, OnlyTheSystemsPVRIsAccepted) {
  Bytes own(52 + 4, 0);
  std::memcpy(own.data(), "PVR!", 4);
  PutLe32(own, 4, 64);  // height
  PutLe32(own, 8, 32);  // width
  PutLe32(own, 12, 7);  // levels
  GImage img;
  ASSERT_EQ(Load(img, "a.pvr", own), 0);
  ExpectHoldsFile(img, GIMAGE_PVR, own);
  EXPECT_EQ(img.width, 32);
  EXPECT_EQ(img.height, 64);
  EXPECT_EQ(img.flags, 7u << 1);

  Bytes standard(52 + 4, 0);
  PutLe32(standard, 0, 52);  // a standard PVR begins with its header size
  GImage refused;
  EXPECT_EQ(Load(refused, "b.pvr", standard), -1);
  EXPECT_NE(m_out.find("Failed to load image"), std::string::npos);
}

TEST_F(Containers, ASTCHeaderChecks) {
  auto astc = [](uint8_t bw, uint8_t bh, uint8_t bd) {
    // After the magic and the block size come three 3-byte sizes, low byte first: 2C 01 00 is 300,
    // C8 00 00 is 200 and 01 00 00 is a depth of 1.
    Bytes f = {0x13, 0xAB, 0xA1, 0x5C, bw, bh, bd, 0x2C, 0x01, 0x00, 0xC8, 0x00, 0x00, 1, 0, 0};
    f.insert(f.end(), 16, 0x55);
    return f;
  };
  GImage img;
  const Bytes good = astc(6, 6, 1);
  ASSERT_EQ(Load(img, "a.astc", good), 0);
  ExpectHoldsFile(img, GIMAGE_ASTC, good);
  EXPECT_EQ(img.width, 300);
  EXPECT_EQ(img.height, 200);
  EXPECT_EQ(img.flags, 1u << 1);
  for (const Bytes& bad : {astc(2, 6, 1), astc(6, 13, 1), astc(6, 6, 2), astc(12, 12, 0)}) {
    GImage refused;
    EXPECT_EQ(Load(refused, "b.astc", bad), -1);
  }
}

}  // namespace
