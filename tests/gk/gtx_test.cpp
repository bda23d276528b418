#include "gk/gtx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gk/bcblock.h"
#include "gk/ddschain.h"
#include "gk/gimage.h"
#include "tests/gk/imagefiletest.h"
#include "tests/gk/imagefixtures.h"
#include "tests/support/buildpaths.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdata.h"

namespace {

using Bytes = std::vector<uint8_t>;
using imgtest::AsString;

// A "Kr4d" file: the five header words, the palette, then the texel bytes.
std::string Kr4d(uint32_t encoding, uint32_t w, uint32_t h, uint32_t format, const Bytes& texels,
                 const Bytes& palette = {}) {
  Bytes f(24, 0);
  std::memcpy(f.data(), "Kr4d", 4);
  imgtest::PutLe32(f, 4, encoding);
  imgtest::PutLe32(f, 8, w);
  imgtest::PutLe32(f, 12, h);
  imgtest::PutLe32(f, 16, format);
  imgtest::PutLe32(f, 20, static_cast<uint32_t>(palette.size() / 3));
  f.insert(f.end(), palette.begin(), palette.end());
  f.insert(f.end(), texels.begin(), texels.end());
  return AsString(f);
}

Bytes PixelBytes(const GImage& img, size_t n) {
  const auto* p = static_cast<const uint8_t*>(img.ptr);
  return p ? Bytes(p, p + n) : Bytes();
}

class Gtx : public imgtest::ImageFileTest {
 protected:
  using ImageFileTest::Load;
  // Writes a component and returns the path a description names it by.
  std::string Put(const std::string& name, const std::string& bytes) { return m_dir.write(name, bytes); }
  // A description of the given lines, "GTX!" directly before the first.
  std::string Describe(const std::vector<std::string>& lines) {
    std::string text = "GTX!";
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
    return text;
  }
  int Load(GImage& img, const std::vector<std::string>& lines, const char* name = "description.gtx") {
    return Load(img, name, Describe(lines));
  }
  std::string L8(const std::string& name, uint32_t w, uint32_t h, const Bytes& v) {
    return Put(name, Kr4d(1, w, h, GIMAGE_L8, v));
  }
  std::string Quad(const std::string& name, uint32_t format, uint32_t w, uint32_t h, const Bytes& v) {
    return Put(name, Kr4d(1, w, h, format, v));
  }
};

TEST_F(Gtx, HeaderLines) {
  const std::string a = Quad("a.gtx", GIMAGE_8888, 1, 1, {1, 2, 3, 4});
  const std::string b = Quad("b.gtx", GIMAGE_8888, 1, 1, {5, 6, 7, 8});
  struct Case {
    const char* name;
    std::vector<std::string> header;
    int result;
    float value;
    int32_t quality;
    uint32_t srgb;
  };
  const Case cases[] = {
      {"value after a blank", {"GIMAGE_8888 0.5"}, 0, 0.5f, 0, 0},
      {"no value", {"GIMAGE_8888"}, 0, 1.0f, 0, 0},
      {"quality names", {"GIMAGE_8888", "quality= Very Low"}, 0, 1.0f, 3, 0},
      {"quality Medium", {"GIMAGE_8888", "quality=Medium"}, 0, 1.0f, 1, 0},
      {"unknown quality", {"GIMAGE_8888", "quality= Ultra"}, 0, 1.0f, 0, 0},
      {"quality then sRGB", {"GIMAGE_8888", "quality=Low", "sRGB"}, 0, 1.0f, 2, kGImageSRGB},
      // Out of order, the quality line is taken as the first component's name.
      {"sRGB then quality", {"GIMAGE_8888", "sRGB", "quality=Low"}, -1, 1.0f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = c.header;
    lines.push_back(a);
    lines.push_back(b);
    GImage img;
    ASSERT_EQ(Load(img, lines), c.result) << m_out;
    if (c.result != 0) continue;
    EXPECT_EQ(img.format, GIMAGE_8888);
    EXPECT_EQ(img.gtxValue, c.value);
    EXPECT_EQ(img.quality, c.quality);
    EXPECT_EQ(img.flags & kGImageSRGB, c.srgb);
    EXPECT_EQ(PixelBytes(img, 4), (Bytes{1, 2, 3, 6}));  // grey of B in alpha
  }
}

TEST_F(Gtx, LuminanceLevelSeries) {
  const std::string a = L8("l0.gtx", 4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
  const std::string l1 = L8("l1.gtx", 2, 1, {9, 10});
  const std::string l2 = Quad("l2.gtx", GIMAGE_888, 1, 1, {30, 60, 90, 0});
  const std::string wrong = L8("w.gtx", 3, 1, {1, 2, 3});

  GImage img;
  ASSERT_EQ(Load(img, {"GIMAGE_L8", "numlevels=3", a, l1, l2}), 0) << m_out;
  EXPECT_EQ(img.format, GIMAGE_L8);
  EXPECT_EQ(img.shift, 0);
  EXPECT_EQ(img.bitsPerPixel, 8);
  EXPECT_EQ(GImageLevelCount(img.flags), 3);
  EXPECT_EQ(PixelBytes(img, 11), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 60}));

  GImage early;  // the file ends before the third level: success, the rest left empty
  ASSERT_EQ(Load(early, {"GIMAGE_L8", "numlevels=3", a, l1}), 0) << m_out;
  EXPECT_EQ(PixelBytes(early, 11), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}));

  GImage seventeen;  // only the low 4 bits of the count: one level
  ASSERT_EQ(Load(seventeen, {"GIMAGE_L8", "numlevels=17", a, l1}), 0) << m_out;
  EXPECT_EQ(seventeen.flags & kGImageLevelMask, GImageLevelFlags(1));

  GImage clamped;  // the count is read as a 32-bit number: 2^32 + 1 clamps to 0x7FFFFFFF
  ASSERT_EQ(Load(clamped, {"GIMAGE_L8", "numlevels= 4294967297", a, l1}), 0) << m_out;
  EXPECT_EQ(GImageLevelCount(clamped.flags), 15);

  GImage mismatch;  // a level file of the wrong size is refused
  EXPECT_EQ(Load(mismatch, {"GIMAGE_L8", "numlevels=2", a, wrong}), -1);
}

TEST_F(Gtx, L8A8Pairs) {
  const std::string l8 = L8("a.gtx", 2, 1, {10, 20});
  const std::string l8b = L8("b.gtx", 2, 1, {30, 40});
  const std::string q888 = Quad("c.gtx", GIMAGE_888, 2, 1, {3, 6, 9, 0, 30, 60, 90, 0});
  const std::string q8888 = Quad("d.gtx", GIMAGE_8888, 2, 1, {0, 0, 3, 200, 9, 9, 9, 100});
  const std::string tiny = L8("e.gtx", 1, 1, {50});
  struct Case {
    const char* name;
    std::string a, b;
    Bytes texels;
  };
  const Case cases[] = {
      {"L8 and L8", l8, l8b, {10, 30, 20, 40}},
      {"L8 and 888", l8, q888, {10, 6, 20, 60}},
      {"888 and L8", q888, l8b, {6, 30, 60, 40}},
      {"8888 and 8888: greys", q8888, q8888, {1, 1, 9, 9}},
      {"L8 and a smaller L8, resized", l8, tiny, {10, 50, 20, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GImage img;
    ASSERT_EQ(Load(img, {"GIMAGE_L8A8", c.a, c.b}), 0) << m_out;
    EXPECT_EQ(img.format, GIMAGE_L8A8);
    EXPECT_EQ(img.shift, 1);
    EXPECT_EQ(img.bitsPerPixel, 16);
    EXPECT_EQ(PixelBytes(img, 4), c.texels);
  }
}

TEST_F(Gtx, BumpCases) {
  const std::string l8 = L8("a.gtx", 2, 1, {10, 20});
  const std::string q = Quad("q.gtx", GIMAGE_8888, 2, 1, {3, 6, 9, 0, 30, 60, 90, 0});
  const std::string b = Quad("b.gtx", GIMAGE_888, 2, 1, {30, 60, 90, 0, 3, 6, 9, 0});

  GImage direct;
  ASSERT_EQ(Load(direct, {"GIMAGE_BUMPU8V8", l8}), 0) << m_out;
  EXPECT_EQ(direct.shift, 0);
  EXPECT_EQ(direct.bitsPerPixel, 8);
  EXPECT_EQ(PixelBytes(direct, 2), (Bytes{10, 20}));

  GImage grey;
  ASSERT_EQ(Load(grey, {"GIMAGE_BUMPU8V8", q}), 0) << m_out;
  EXPECT_EQ(PixelBytes(grey, 2), (Bytes{6, 60}));

  GImage pair;  // low (grey A + B's green + B's blue) / 3, high B's red
  ASSERT_EQ(Load(pair, {"GIMAGE_BUMPU8V8L8", q, b}), 0) << m_out;
  EXPECT_EQ(pair.format, GIMAGE_BUMPU8V8L8);
  EXPECT_EQ(pair.shift, 1);
  EXPECT_EQ(PixelBytes(pair, 4), (Bytes{32, 90, 23, 9}));
}

TEST_F(Gtx, CombineCases) {
  const std::string l8a = L8("la.gtx", 1, 1, {40});
  const std::string l8b = L8("lb.gtx", 1, 1, {70});
  const std::string c888 = Quad("c.gtx", GIMAGE_888, 1, 1, {10, 20, 30, 99});
  const std::string c8888 = Quad("d.gtx", GIMAGE_8888, 1, 1, {60, 90, 120, 77});
  struct Case {
    const char* name;
    std::string a, b;
    Bytes texel;
  };
  const Case cases[] = {
      {"L8, L8", l8a, l8b, {40, 40, 40, 70}},
      {"L8, 888", l8a, c888, {40, 40, 40, 20}},
      {"888, L8", c888, l8b, {10, 20, 30, 70}},
      {"888, 8888: B's alpha", c888, c8888, {10, 20, 30, 77}},
      {"8888, 8888: grey of B", c8888, c8888, {60, 90, 120, 90}},
      {"L8, 8888", l8a, c8888, {40, 40, 40, 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GImage img;
    ASSERT_EQ(Load(img, {"GIMAGE_8888", c.a, c.b}), 0) << m_out;
    EXPECT_EQ(img.format, GIMAGE_8888);
    EXPECT_EQ(img.bitsPerPixel, 32);
    EXPECT_EQ(PixelBytes(img, 4), c.texel);
  }
  GImage unknown;  // an unknown name is the 8888 combine
  ASSERT_EQ(Load(unknown, {"GIMAGE_WHATEVER", c888, l8b}), 0);
  EXPECT_EQ(unknown.format, GIMAGE_8888);

  // A component with 2-byte texels is refused rather than read as 4-byte.
  const std::string c565 = Quad("e.gtx", GIMAGE_565, 1, 1, {1, 2});
  GImage narrow;
  EXPECT_EQ(Load(narrow, {"GIMAGE_8888", c888, c565}), -1);

  // A container's record would claim a whole file of the count's size (here
  // A's palette entries, more than its texel bytes).
  const std::string paletted = Put("f.gtx", Kr4d(1, 1, 1, GIMAGE_8888, {1, 2, 3, 4}, Bytes(30, 7)));
  GImage ktx;
  EXPECT_EQ(Load(ktx, {"GIMAGE_KTX", paletted, c8888}), -1);
}

TEST_F(Gtx, OverlayBlend) {
  // Channel pairs (a, b): (0, 0), (255, 255), (100, 200), (200, 100).
  const std::string a = Quad("a.gtx", GIMAGE_8888, 2, 1, {0, 255, 100, 9, 200, 0, 0, 9});
  const std::string b = Quad("b.gtx", GIMAGE_8888, 2, 1, {0, 255, 200, 9, 100, 0, 0, 9});
  struct Case {
    const char* amount;
    Bytes texels;
  };
  const Case cases[] = {
      {"0", {0, 254, 175, 0, 180, 0, 0, 0}},
      {"0.5", {0, 254, 137, 0, 189, 0, 0, 0}},
      {"1", {0, 254, 100, 0, 199, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    GImage img;
    ASSERT_EQ(Load(img, {"GIMAGE_8888", std::string("overlayblend= ") + c.amount, a, b}), 0) << m_out;
    EXPECT_EQ(img.format, GIMAGE_888);
    EXPECT_EQ(PixelBytes(img, 8), c.texels);
  }
}

// The overlay of one channel in arithmetic wide enough for any amount a
// float holds below 2^127 / 255.
int OverlayReference(int a, int b, float amount) {
  const __int128 d = static_cast<__int128>(amount * 255.0f);
  const int m = 2 * a * b;
  const int s = 65535 - 2 * (255 - a) * (255 - b);
  const int t = (a < 128 ? m : s) >> 8;
  const int r = ((255 - t) * m + t * s) >> 16;
  const __int128 v = r + ((static_cast<__int128>(a - r) * d) >> 8);
  return static_cast<int>(v < 0 ? 0 : v > 255 ? 255 : v);
}

TEST_F(Gtx, OverlayAmountsAboveOneKeepTheirResults) {
  const Bytes av = {0, 255, 100, 9, 200, 0, 1, 9, 128, 127, 60, 9};
  const Bytes bv = {0, 255, 200, 9, 100, 0, 254, 9, 128, 0, 255, 9};
  const std::string a = Quad("a.gtx", GIMAGE_8888, 3, 1, av);
  const std::string b = Quad("b.gtx", GIMAGE_8888, 3, 1, bv);
  for (const char* amount : {"1.5", "2", "33000", "40000", "777777", "8500000", "3e9", "1e30"}) {
    SCOPED_TRACE(amount);
    GImage img;
    ASSERT_EQ(Load(img, {"GIMAGE_8888", std::string("overlayblend=") + amount, a, b}), 0) << m_out;
    EXPECT_EQ(img.format, GIMAGE_888);
    Bytes expected(12, 0);
    for (int i = 0; i < 12; ++i) {
      if (i % 4 != 3) expected[i] = static_cast<uint8_t>(OverlayReference(av[i], bv[i], std::strtof(amount, nullptr)));
    }
    EXPECT_EQ(PixelBytes(img, 12), expected);
  }
}

// The description as it was found, over two 3-channel components.
TEST_F(Gtx, OverlayAmountReproducer) {
  const std::string text = kestest::TestData("repro/gtx-overlay-amount.gtx");
  ASSERT_EQ(text.size(), 44u);
  Put("c/rgb.png", imgtest::EncodePng({2, 1, PNG_COLOR_TYPE_RGB, 8, {10, 130, 250, 255, 0, 128}, {}, {}}));
  kestest::ScopedChdir cd(m_dir.path());
  GImage img;
  ASSERT_EQ(Load(img, "repro.gtx", text), 0) << m_out;
  EXPECT_EQ(img.format, GIMAGE_888);
  // Blue, green, red of each texel against itself, alpha 0.
  const Bytes rgb = {250, 130, 10, 128, 0, 255};
  Bytes expected;
  for (int i = 0; i < 6; ++i) {
    expected.push_back(static_cast<uint8_t>(OverlayReference(rgb[i], rgb[i], 777777.0f)));
    if (i % 3 == 2) expected.push_back(0);
  }
  EXPECT_EQ(PixelBytes(img, 8), expected);
}

// A DDS of DXT1 blocks, 256 x 256 with nine levels.
Bytes NineLevelDDS() {
  std::vector<int> blocks;
  for (int side = 256; side >= 1; side /= 2) blocks.push_back(std::max(1, side / 4) * std::max(1, side / 4));
  return imgtest::MakeDDS(256, 256, 9, "DXT1", 0, imgtest::ChainBlocks(blocks, 8, 3));
}

TEST_F(Gtx, DDSComponentDropsTheTopLevel) {
  const auto dds = NineLevelDDS();
  const std::string a = Put("n.dds", AsString(dds));
  GImage img;
  ASSERT_EQ(Load(img, {"GIMAGE_888", a}), 0) << m_out;
  EXPECT_EQ(img.format, GIMAGE_888);
  EXPECT_EQ(img.width, 128);
  EXPECT_EQ(img.height, 128);
  EXPECT_EQ(GImageLevelCount(img.flags), 8);
  EXPECT_EQ(img.count, 0);
  uint64_t texels = 0;
  ASSERT_TRUE(GImageChainTexels(128, 128, 8, &texels));
  std::vector<uint8_t> want(texels * 4);
  ASSERT_EQ(DecodeDDSMipChain(dds.data(), dds.size(), want.data(), 256, 256, 9, 1), GIMAGE_888);
  EXPECT_EQ(PixelBytes(img, want.size()), want);

  const std::string single = Put("s.dds", AsString(imgtest::MakeDDS(4, 4, 1, "DXT1", 0, Bytes(8, 0))));
  GImage one;  // a single level leaves nothing to keep
  EXPECT_EQ(Load(one, {"GIMAGE_888", single}), -1);

  Bytes pvr(56, 0);
  std::memcpy(pvr.data(), "PVR!", 4);
  GImage overPvr;
  EXPECT_EQ(Load(overPvr, {"GIMAGE_888", Put("p.pvr", AsString(pvr))}), -1);
}

TEST_F(Gtx, NormalMaps) {
  // DXT5: alpha 128 everywhere, colour 0 with green 32 of 63 (expands to 130).
  Bytes block = {128, 128, 0, 0, 0, 0, 0, 0, 0x00, 0x04, 0x00, 0x04, 0, 0, 0, 0};
  Bytes blocks;
  for (int i = 0; i < 4 + 1 + 1; ++i) blocks.insert(blocks.end(), block.begin(), block.end());
  const std::string a = Put("n.dds", AsString(imgtest::MakeDDS(8, 8, 3, "DXT5", 0, blocks)));
  auto z = [](int red, int green) {
    const float x = (red / 255.0f - 0.5f) * 2.0f, y = (green / 255.0f - 0.5f) * 2.0f;
    const float zz = 1.0f - x * x - y * y;
    return static_cast<int>(((zz > 0 ? std::sqrt(zz) : 0.0f) + 1.0f) * 0.5f * 255.0f + 0.01f);
  };

  GImage mode1;
  ASSERT_EQ(Load(mode1, {"GIMAGE_888", "deswizzlenormal", a}), 0) << m_out;
  EXPECT_EQ(PixelBytes(mode1, 4), (Bytes{static_cast<uint8_t>(z(128, 130)), 130, 128, 255}));

  GImage mode2;  // the BC5 layout: x in red already
  ASSERT_EQ(Load(mode2, {"GIMAGE_888", "deswizzlenormal_BC5", a}), 0) << m_out;
  EXPECT_EQ(PixelBytes(mode2, 4), (Bytes{static_cast<uint8_t>(z(0, 130)), 130, 0, 255}));

  GImage dds;  // re-encoded as a DXT5 "xGxR" file of the kept levels
  ASSERT_EQ(Load(dds, {"GIMAGE_DDS", "deswizzlenormal_BC5", a}), 0) << m_out;
  EXPECT_EQ(dds.format, GIMAGE_DDS);
  EXPECT_EQ(dds.width, 4);
  EXPECT_EQ(dds.height, 4);
  EXPECT_EQ(dds.count, 128 + 16 + 16);
  const auto* file = static_cast<const uint8_t*>(dds.ptr);
  EXPECT_EQ(0, std::memcmp(file + 84, "DXT5xGxR", 8));
  uint8_t texels[64];
  DecodeBC3Block(file + 128, texels, 16);
  EXPECT_NEAR(texels[1], 130, 8);  // y in green
  EXPECT_NEAR(texels[3], 0, 8);    // x (old red) in alpha

  GImage plain;  // no DDS component to re-encode
  EXPECT_EQ(Load(plain, {"GIMAGE_DDS", "deswizzlenormal_BC5", Quad("q.gtx", GIMAGE_8888, 1, 1, {1, 2, 3, 4})}), -1);

  GImage container;  // without the normal line the DDS file is taken as it is
  ASSERT_EQ(Load(container, {"GIMAGE_DDS_xGxR 0.25", a}), 0);
  EXPECT_EQ(container.format, GIMAGE_DDS);
  EXPECT_EQ(container.gtxValue, 0.25f);
  EXPECT_EQ(GImageLevelCount(container.flags), 3);
  GImage notDds;
  EXPECT_EQ(Load(notDds, {"GIMAGE_DDS", Quad("r.gtx", GIMAGE_8888, 1, 1, {1, 2, 3, 4})}), -1);
}

TEST_F(Gtx, ArraysAndNesting) {
  const std::string inner = Put(
      "inner.gtx",
      Describe({"GIMAGE_8888 0.5", Quad("a.gtx", GIMAGE_8888, 2, 2, Bytes(16, 1)), L8("b.gtx", 2, 2, {9, 9, 9, 9})}));
  const std::string second = Quad("c.gtx", GIMAGE_888, 1, 1, {1, 2, 3, 4});

  GImage both;
  ASSERT_EQ(Load(both, {"GIMAGE_ARRAY", inner, second}), 0) << m_out;
  EXPECT_EQ(both.format, GIMAGE_ARRAY);
  EXPECT_EQ(both.count, 2);
  EXPECT_EQ(both.width, 2);
  EXPECT_EQ(both.bitsPerPixel, 32);
  const auto* items = static_cast<const GImage*>(both.ptr);
  EXPECT_EQ(items[0].gtxValue, 0.5f);  // the nested description's value came along
  EXPECT_EQ(items[0].format, GIMAGE_8888);
  EXPECT_EQ(items[1].gtxValue, 1.0f);
  EXPECT_EQ(items[1].format, GIMAGE_888);

  GImage oneOfTwo;
  ASSERT_EQ(Load(oneOfTwo, {"GIMAGE_ARRAY", inner, m_dir.file("missing.gtx")}), 0);
  EXPECT_EQ(oneOfTwo.count, 1);
  oneOfTwo.Free();  // both elements go; the leak checker would see a leftover

  // A record that held plain texels is not released as an array when an
  // array description fails.
  GImage used;
  ASSERT_EQ(Load(used, "plain.gtx", Kr4d(1, 1, 1, GIMAGE_8888, {1, 2, 3, 4})), 0);
  EXPECT_EQ(Load(used, {"GIMAGE_ARRAY", m_dir.file("missing.gtx"), second}), -1);
  EXPECT_EQ(used.ptr, nullptr);

  // A description naming itself, and two naming each other, end in failure.
  GImage self;
  EXPECT_EQ(Load(self, {"GIMAGE_8888", m_dir.file("self.gtx"), second}, "self.gtx"), -1);
  Put("p.gtx", Describe({"GIMAGE_8888", m_dir.file("q.gtx"), second}));
  Put("q.gtx", Describe({"GIMAGE_8888", m_dir.file("p.gtx"), second}));
  GImage cycle;
  testing::internal::CaptureStdout();
  EXPECT_EQ(cycle.loadfile(m_dir.file("p.gtx").c_str()), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("nest deeper than 8"), std::string::npos);
}

// Descriptions each naming the next k times as a level series: without a
// bound on the whole load, k + k^2 + ... + k^depth component files.
TEST_F(Gtx, OneDescriptionLoadsAtMost256Components) {
  struct Case {
    int k, depth;
    int result;
    size_t loads;
  };
  const Case cases[] = {{3, 2, 0, 12}, {2, 7, 0, 254}, {4, 7, -1, 256}};
  const std::string leaf = L8("leaf.gtx", 1, 1, {7});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.k) + " a level, " + std::to_string(c.depth) + " deep");
    std::string next = leaf;
    for (int level = c.depth - 1; level >= 0; --level) {
      std::vector<std::string> lines = {"GIMAGE_L8", "numlevels=" + std::to_string(c.k)};
      lines.insert(lines.end(), static_cast<size_t>(c.k), next);
      next = Put("d" + std::to_string(level) + ".gtx", Describe(lines));
    }
    GImage image;
    testing::internal::CaptureStdout();
    EXPECT_EQ(image.loadfile(next.c_str()), c.result);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(GTXComponentLoads(), c.loads);
    EXPECT_EQ(out.find("more than 256 component files") != std::string::npos, c.result != 0);
  }
}

// Lowers the largest side the readers take, and restores it.
class SideLimit {
 public:
  explicit SideLimit(int32_t side) { SetImageSideLimitForTests(side); }
  ~SideLimit() { SetImageSideLimitForTests(0); }
  SideLimit(const SideLimit&) = delete;
  SideLimit& operator=(const SideLimit&) = delete;
};

// The texels of a 64 x 64 image with every level down to 1 x 1.
constexpr uint64_t kChainOf64 = 4096 + 1024 + 256 + 64 + 16 + 4 + 1;

// A DXT1 container of 64 x 64 with all seven levels.
std::string SevenLevelDDS() {
  return AsString(imgtest::MakeDDS(64, 64, 7, "DXT1", 0, imgtest::ChainBlocks({256, 64, 16, 4, 1, 1, 1}, 8, 5)));
}

// Descriptions seven deep, each naming the next twice, over one component
// of the largest size (64 here): within the depth bound the component is
// made 128 times unless the texels the description makes are held to a
// pair of the largest images with all their levels (2 x 5,461 here). The
// component that would pass it is refused and ends the description, as
// the limit on loads does: a combine fails, an array keeps what it has.
// Counted, never timed.
TEST_F(Gtx, NestedDescriptionsMakeNoMoreTexelsThanAPairOfTheLargestImages) {
  const SideLimit limit(64);
  const std::string declared = Put("declared.gtx", Kr4d(1, 64, 64, GIMAGE_8888, {}));
  const std::string dds = Put("levels.dds", SevenLevelDDS());
  struct Case {
    const char* name;
    const char* format;
    std::string component;
    int result;
    size_t loads;
    uint64_t texels;
  };
  const Case cases[] = {
      // Six descriptions, the component twice, the seventh description
      // again, and the component it cannot make.
      {"combines over a declared image", "GIMAGE_8888", declared, -1, 10, 2 * 4096},
      {"arrays over a declared image", "GIMAGE_ARRAY", declared, 0, 10, 2 * 4096},
      // The decoded levels count: the third pair is loaded, then refused.
      {"combines over a DDS", "GIMAGE_8888", dds, -1, 11, 2 * kChainOf64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string next = c.component;
    for (int level = 6; level >= 0; --level)
      next = Put(std::string("t") + std::to_string(level) + ".gtx", Describe({c.format, next, next}));
    GImage image;
    testing::internal::CaptureStdout();
    EXPECT_EQ(image.loadfile(next.c_str()), c.result);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(GTXComponentLoads(), c.loads);
    EXPECT_EQ(GTXComponentTexels(), c.texels);
    EXPECT_LE(GTXComponentTexels(), 2 * kChainOf64);
    EXPECT_NE(out.find("make more than 10922 texels"), std::string::npos) << out;
  }
}

// What the budget leaves alone: one description of the largest images, as
// a pair, a whole level series or a pair of containers with all their
// levels, loads as it always did.
TEST_F(Gtx, DescriptionsOfTheLargestImagesLoadWhole) {
  const SideLimit limit(64);
  const std::string declared = Put("declared.gtx", Kr4d(1, 64, 64, GIMAGE_8888, {}));
  const std::string dds = Put("levels.dds", SevenLevelDDS());
  std::vector<std::string> series = {"GIMAGE_L8", "numlevels=7"};
  for (uint32_t side = 64; side >= 1; side /= 2)
    series.push_back(Put(std::string("l") + std::to_string(side) + ".gtx", Kr4d(1, side, side, GIMAGE_L8, {})));
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    size_t loads;
    uint64_t texels;
  };
  const Case cases[] = {
      {"a pair", {"GIMAGE_8888", declared, declared}, 2, 2 * 4096},
      {"a level series", series, 7, kChainOf64},
      {"a pair of containers", {"GIMAGE_8888", dds, dds}, 2, 2 * kChainOf64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GImage image;
    ASSERT_EQ(Load(image, c.lines), 0) << m_out;
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(GTXComponentLoads(), c.loads);
    EXPECT_EQ(GTXComponentTexels(), c.texels);
    EXPECT_EQ(m_out, "");
  }
}

// The sample tree's radar flag: its own description over a 32 x 32 picture
// made here. Blue, green and red from the first, alpha the grey of the
// second.
TEST_F(Gtx, TheSampleTreesDescriptionLoadsAsBefore) {
  const std::string description = kestest::SourceTreePath("tools/sampledata/images/hud_radar_flag.gtx");
  std::string text;
  {
    FILE* f = std::fopen(description.c_str(), "rb");
    ASSERT_NE(f, nullptr) << description;
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
  }
  ASSERT_EQ(text.rfind("GTX!GIMAGE_8888", 0), 0u) << text;
  Bytes rgb;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      for (int c : {x * 8, y * 8, (x + y) * 4}) rgb.push_back(static_cast<uint8_t>(c));
  Put("images/hud_radar_flag.png", imgtest::EncodePng({32, 32, PNG_COLOR_TYPE_RGB, 8, rgb, {}, {}}));
  Put("images/hud_radar_flag.gtx", text);
  const kestest::ScopedChdir here(m_dir.path());

  GImage image;
  testing::internal::CaptureStdout();
  ASSERT_EQ(image.loadfile("images/hud_radar_flag.gtx"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(image.format, GIMAGE_8888);
  EXPECT_EQ(image.bitsPerPixel, 32);
  EXPECT_EQ(image.width, 32);
  EXPECT_EQ(image.height, 32);
  EXPECT_EQ(GTXComponentLoads(), 2u);
  EXPECT_EQ(GTXComponentTexels(), 2u * 32 * 32);
  Bytes want;
  for (size_t i = 0; i < rgb.size(); i += 3) {
    const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
    for (int c : {b, g, r, (r + g + b) / 3}) want.push_back(static_cast<uint8_t>(c));
  }
  EXPECT_EQ(PixelBytes(image, want.size()), want);
}

TEST_F(Gtx, LegacyBinaryForm) {
  GImage raw;
  ASSERT_EQ(Load(raw, "legacy.gtx", Kr4d(1, 2, 1, GIMAGE_565, {1, 2, 3, 4})), 0);
  EXPECT_EQ(raw.format, GIMAGE_565);
  EXPECT_EQ(raw.shift, 1);
  EXPECT_EQ(raw.bitsPerPixel, 16);
  EXPECT_EQ(PixelBytes(raw, 4), (Bytes{1, 2, 3, 4}));

  // Run-length packets across rows: 3 raw, then 3 repeated (width 2).
  GImage rle;
  ASSERT_EQ(Load(rle, "legacy.gtx", Kr4d(2, 2, 3, GIMAGE_L8, {0x02, 7, 8, 9, 0x82, 5})), 0);
  EXPECT_EQ(rle.format, GIMAGE_L8);
  EXPECT_EQ(PixelBytes(rle, 6), (Bytes{7, 8, 9, 5, 5, 5}));

  GImage cut;  // past the end: bytes read 255, wider values zero
  ASSERT_EQ(Load(cut, "legacy.gtx", Kr4d(2, 3, 1, GIMAGE_8888, {0x00, 1, 2, 3, 4})), 0);
  EXPECT_EQ(PixelBytes(cut, 12), (Bytes{1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
  GImage cutRaw;  // raw the same, a value cut in two included
  ASSERT_EQ(Load(cutRaw, "legacy.gtx", Kr4d(1, 3, 1, GIMAGE_8888, {1, 2, 3, 4, 5, 6})), 0);
  EXPECT_EQ(PixelBytes(cutRaw, 12), (Bytes{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}));
  GImage cutBytes;
  ASSERT_EQ(Load(cutBytes, "legacy.gtx", Kr4d(1, 4, 1, GIMAGE_L8, {7, 8})), 0);
  EXPECT_EQ(PixelBytes(cutBytes, 4), (Bytes{7, 8, 255, 255}));

  GImage palette;
  ASSERT_EQ(Load(palette, "legacy.gtx", Kr4d(1, 1, 1, GIMAGE_8bit, {1}, {1, 2, 3, 4, 5, 6})), 0);
  EXPECT_EQ(palette.count, 2);
  EXPECT_EQ(0, std::memcmp(palette.palette, "\x01\x02\x03\x04\x05\x06", 6));

  struct Message {
    uint32_t encoding, format;
    const char* text;
  };
  const Message messages[] = {
      {1, GIMAGE_4bit, "Error: 4bit raw currently not supported due to laziness.\n"},
      {2, GIMAGE_4bit, "Error: 4bit compressed currently not supported due to laziness.\n"},
      {1, GIMAGE_L8A8, "ERROR! unknown GTX file format\n"},
      {1, GIMAGE_ARRAY, "ERROR! unknown GTX file format\n"},
  };
  for (const Message& m : messages) {
    GImage img;
    EXPECT_EQ(Load(img, "legacy.gtx", Kr4d(m.encoding, 4, 4, m.format, Bytes(8, 0))), 0);
    EXPECT_NE(m_out.find(m.text), std::string::npos) << m_out;
    EXPECT_EQ(img.format, static_cast<int32_t>(m.format));
    EXPECT_EQ(img.width, 4);  // a record without texels takes the file's size
    EXPECT_EQ(img.height, 4);
    if (m.format != GIMAGE_4bit) {
      EXPECT_EQ(img.ptr, nullptr);
    }
  }

  GImage other;
  EXPECT_EQ(Load(other, "legacy.gtx", "Kr4x and more"), -1);
  GImage hugePalette;  // a palette larger than the file is refused
  Bytes f(24, 0);
  std::memcpy(f.data(), "Kr4d", 4);
  imgtest::PutLe32(f, 20, 1000000);
  EXPECT_EQ(Load(hugePalette, "legacy.gtx", AsString(f)), -1);
}

}  // namespace
