// Compiled on its own: its helpers share names with other tests of the folder.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "gk/gimage.h"
#include "tests/gk/imagefiletest.h"
#include "tests/gk/imagefixtures.h"

namespace {

using Texel = std::array<uint8_t, 4>;
using Bytes = std::vector<uint8_t>;

constexpr int kW = 4, kH = 3;

struct TgaCase {
  const char* name;
  uint8_t type, depth, descriptor, mapBits;
};

// The stored value of file texel i (file order): distinct values, with
// texels 5-9 equal so that run-length packets can repeat across a row end.
Bytes StoredValue(int depth, int i) {
  const int v = (i >= 5 && i <= 9) ? 5 : i;
  const uint8_t a = static_cast<uint8_t>(16 + 20 * v);
  switch (depth) {
    case 32:
      return {a, static_cast<uint8_t>(a + 1), static_cast<uint8_t>(a + 2), static_cast<uint8_t>(a + 3)};
    case 24:
      return {a, static_cast<uint8_t>(a + 1), static_cast<uint8_t>(a + 2)};
    case 15:
    case 16:
      return {a, static_cast<uint8_t>(0x80 | v)};
    default:
      return {static_cast<uint8_t>(v)};  // a palette index or grey level
  }
}

// A colour map entry for index i, as stored and as the expected texel.
Bytes MapEntry(int bits, int i) {
  if (bits == 16) return {static_cast<uint8_t>(0x21 * (i + 1)), static_cast<uint8_t>(0x0C + i)};
  return {static_cast<uint8_t>(100 + i), static_cast<uint8_t>(150 + i), static_cast<uint8_t>(200 + i)};
}
Texel MapTexel(int bits, int i) {
  const Bytes e = MapEntry(bits, i);
  if (bits == 16) {
    const unsigned v = e[0] | e[1] << 8;
    return {static_cast<uint8_t>((v & 0x1F) << 3), static_cast<uint8_t>((v >> 2) & 0xF8),
            static_cast<uint8_t>((v >> 7) & 0xF8), 255};
  }
  return {e[0], e[1], e[2], 255};
}

// The texel (in the image's own layout) that stored value i becomes.
Bytes Expected(const TgaCase& c, int i) {
  const Bytes s = StoredValue(c.depth, i);
  switch (c.depth) {
    case 32:
      return s;
    case 24:
      return {s[0], s[1], s[2], 255};
    case 15:
    case 16:
      return s;
    default: {
      if (c.mapBits) {
        const Texel t = MapTexel(c.mapBits, s[0]);
        return {t.begin(), t.end()};
      }
      return {s[0], s[0], s[0], 255};
    }
  }
}

std::string MakeTga(const TgaCase& c, bool truncate = false) {
  Bytes f(18, 0);
  f[0] = 3;  // an ID field of three bytes, skipped
  f[1] = c.mapBits ? 1 : 0;
  f[2] = c.type;
  const int mapLength = c.mapBits ? 12 : 0;
  f[5] = static_cast<uint8_t>(mapLength);
  f[7] = c.mapBits;
  f[12] = kW;
  f[14] = kH;
  f[16] = c.depth;
  f[17] = c.descriptor;
  f.insert(f.end(), {'i', 'd', '!'});
  for (int i = 0; i < mapLength; ++i) {
    const Bytes e = MapEntry(c.mapBits, i);
    f.insert(f.end(), e.begin(), e.end());
  }
  if (!(c.type & 8)) {
    for (int i = 0; i < kW * kH; ++i) {
      const Bytes v = StoredValue(c.depth, i);
      f.insert(f.end(), v.begin(), v.end());
    }
  } else {
    // A raw packet of 5 (crossing from row 0 into row 1), a repeated value
    // 5 times (crossing into row 2), a raw packet of 2.
    f.push_back(0x04);
    for (int i = 0; i < 5; ++i) {
      const Bytes v = StoredValue(c.depth, i);
      f.insert(f.end(), v.begin(), v.end());
    }
    f.push_back(0x84);
    const Bytes rep = StoredValue(c.depth, 5);
    f.insert(f.end(), rep.begin(), rep.end());
    f.push_back(0x01);
    for (int i = 10; i < 12; ++i) {
      const Bytes v = StoredValue(c.depth, i);
      f.insert(f.end(), v.begin(), v.end());
    }
  }
  if (truncate) f.resize(f.size() - 3);
  return imgtest::AsString(f);
}

using TgaFiles = imgtest::ImageFileTest;

TEST_F(TgaFiles, EveryTypeDepthAndOrder) {
  const TgaCase cases[] = {
      {"true colour 32 with alpha bits", 2, 32, 0x08, 0},
      {"true colour 32, top-down", 2, 32, 0x20, 0},
      {"true colour 32, right to left", 2, 32, 0x10, 0},
      {"true colour 24", 2, 24, 0x00, 0},
      {"true colour 24, top-down right to left", 2, 24, 0x30, 0},
      {"true colour 16 with alpha bit", 2, 16, 0x01, 0},
      {"true colour 15", 2, 15, 0x20, 0},
      {"grey 8", 3, 8, 0x00, 0},
      {"mapped 8, 24-bit map", 1, 8, 0x20, 24},
      {"mapped 8, 16-bit map", 1, 8, 0x10, 16},
      {"RLE true colour 32", 10, 32, 0x28, 0},
      {"RLE true colour 24, bottom-up", 10, 24, 0x00, 0},
      {"RLE true colour 16 fills from the left", 10, 16, 0x10, 0},
      {"RLE grey 8", 11, 8, 0x20, 0},
      {"RLE mapped 8, 24-bit map", 9, 8, 0x00, 24},
  };
  for (const TgaCase& c : cases) {
    SCOPED_TRACE(c.name);
    GImage img;
    ASSERT_EQ(Load(img, "t.tga", MakeTga(c)), 0) << m_out;
    const bool alpha = (c.descriptor & 0x0F) != 0;
    int32_t format = GIMAGE_888, bpp = 24, bytes = 4;
    if (c.depth == 32) format = alpha ? GIMAGE_8888 : GIMAGE_888, bpp = 32;
    if (c.depth == 15 || c.depth == 16) format = alpha ? GIMAGE_1555 : GIMAGE_555, bpp = 16, bytes = 2;
    EXPECT_EQ(img.format, format);
    EXPECT_EQ(img.bitsPerPixel, bpp);
    EXPECT_EQ(img.shift, bytes == 4 ? 2 : 1);
    ASSERT_EQ(img.width, kW);
    ASSERT_EQ(img.height, kH);
    const bool topDown = c.descriptor & 0x20;
    const bool rightToLeft = (c.descriptor & 0x10) && !(c.type & 8);
    for (int i = 0; i < kW * kH; ++i) {
      const int fileRow = i / kW, fileCol = i % kW;
      const int y = topDown ? fileRow : kH - 1 - fileRow;
      const int x = rightToLeft ? kW - 1 - fileCol : fileCol;
      const auto* p = static_cast<const uint8_t*>(img.ptr) + (y * kW + x) * bytes;
      EXPECT_EQ(Bytes(p, p + bytes), Expected(c, i)) << "file texel " << i;
    }
  }
}

TEST_F(TgaFiles, RefusedTypesAndTruncation) {
  for (uint8_t type : {0, 4, 8, 12, 32}) {
    GImage img;
    EXPECT_EQ(Load(img, "t.tga", MakeTga({"", type, 24, 0, 0})), -1) << int(type);
  }
  // A file cut short still loads; single bytes past the end read as 255.
  GImage cut;
  ASSERT_EQ(Load(cut, "t.tga", MakeTga({"", 11, 8, 0x20, 0}, true)), 0);
  const auto* last = static_cast<const uint8_t*>(cut.ptr) + (kW * kH - 1) * 4;
  EXPECT_EQ(Bytes(last, last + 4), (Bytes{255, 255, 255, 255}));
}

TEST_F(TgaFiles, UnreadableColourMapIsAllZeroAndPassedOver) {
  // A 32-bit colour map: no entry is read, every index gives zero texels,
  // and the texels are still read from after the map.
  Bytes f(18, 0);
  f[1] = 1;
  f[2] = 1;
  f[5] = 2;
  f[7] = 32;
  f[12] = 2;
  f[14] = 1;
  f[16] = 8;
  f[17] = 0x20;
  f.insert(f.end(), 8, 0xEE);  // two 4-byte entries
  f.insert(f.end(), {0, 1});
  GImage img;
  ASSERT_EQ(Load(img, "t.tga", imgtest::AsString(f)), 0);
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(img.ptr), static_cast<uint8_t*>(img.ptr) + 8), Bytes(8, 0));
}

TEST_F(TgaFiles, ExistingBufferIsReusedOnlyWhenItFits) {
  const std::string tga = MakeTga({"", 2, 24, 0x20, 0});
  GImage small;  // 1 x 1 of 2-byte texels: too small for 4-byte ones
  small.format = GIMAGE_555;
  small.shift = 1;
  small.width = small.height = 1;
  small.ptr = std::malloc(2);
  ASSERT_EQ(Load(small, "t.tga", tga), 0);
  EXPECT_EQ(small.width, kW);  // a new buffer at the header's size
  EXPECT_EQ(small.height, kH);

  GImage big;  // 2 x 2 of 4-byte texels: kept, with its own size
  big.format = GIMAGE_8888;
  big.shift = 2;
  big.width = big.height = 2;
  big.ptr = std::malloc(16);
  void* before = big.ptr;
  ASSERT_EQ(Load(big, "t.tga", tga), 0);
  EXPECT_EQ(big.ptr, before);
  EXPECT_EQ(big.width, 2);
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(big.ptr), static_cast<uint8_t*>(big.ptr) + 4), Expected({"", 2, 24, 0, 0}, 0));
}

TEST_F(TgaFiles, FreedRecordReloadsWithOneLevel) {
  GImage img;  // a freed record keeps its fields, a level count among them
  img.flags = GImageLevelFlags(3) | kGImageSRGB;
  ASSERT_EQ(Load(img, "t.tga", MakeTga({"", 2, 24, 0x20, 0})), 0);
  EXPECT_EQ(img.flags, kGImageSRGB);
  EXPECT_EQ(GImagePixelBytes(img), static_cast<uint64_t>(kW * kH * 4));
  GImage copy;
  copy.CopyFrom(img);  // reads no further than the texels the reader stored
  EXPECT_EQ(0, std::memcmp(copy.ptr, img.ptr, kW * kH * 4));
}

TEST_F(TgaFiles, RawFillsOnlyASizedRecord) {
  GImage img;
  img.format = GIMAGE_888;
  img.shift = 2;
  img.width = 2;
  img.height = 1;
  img.ptr = std::malloc(8);
  ASSERT_EQ(Load(img, "r.raw", "\x01\x02\x03\x04\x05\x06"), 0);
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(img.ptr), static_cast<uint8_t*>(img.ptr) + 8), (Bytes{3, 2, 1, 0, 6, 5, 4, 0}));
}

}  // namespace
