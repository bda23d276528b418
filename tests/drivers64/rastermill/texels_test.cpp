// The texel work done before a texture is made, the DDS header reader and
// layout, and the filter choice: no device needed.
#include <gtest/gtest.h>

#include <algorithm>

#include "drivers64/rastermill/ddstexture.h"
#include "drivers64/rastermill/imagetexels.h"
#include "drivers64/rastermill/samplercache.h"
#include "tests/drivers64/rastermill/texturefixture.h"

namespace rmtest {
namespace {

using namespace rastermill;

// The 0xEE byte after each image is a marker in the slot where the second level goes, so a level
// that was never written would fail too. The 2 x 2 case tells rounding from truncation: the bare
// sum is 7, and 7 / 4 would give 1, not 2.
TEST(ImageTexels, MipChainRoundsFourTexelsAndTruncatesTwo) {
  // 2x2 of one byte each: (0 + 1 + 2 + 4 + 2) / 4 = 2.
  uint8_t square[5] = {0, 1, 2, 4, 0xEE};
  BuildMipChain(2, 1, 2, 2, square);
  EXPECT_EQ(square[4], 2);
  // A column of two: (a + b) / 2, truncated; a row likewise.
  uint8_t column[3] = {3, 6, 0xEE};
  // 3 + 6 = 9 halves to 4 when truncated and to 5 when rounded; the row below has 10 + 21 = 31,
  // which gives 15 and not 16. Odd sums are needed here, since an even one would pass either way.
  BuildMipChain(2, 1, 1, 2, column);
  EXPECT_EQ(column[2], 4);
  uint8_t row[3] = {10, 21, 0xEE};
  BuildMipChain(2, 1, 2, 1, row);
  EXPECT_EQ(row[2], 15);

  uint32_t levels = 0;
  EXPECT_EQ(MipChainBytes(4, 256, 256, &levels), 349524u);  // 4 x (65536 + 16384 + ... + 1)
  EXPECT_EQ(levels, 9u);
  // Sides halve with the remainder dropped and the longer one sets the count: 31, 15, 7, 3, 1
  // makes five levels. Rounding up would make six (31, 16, 8, 4, 2, 1).
  MipChainBytes(4, 31, 20, &levels);
  EXPECT_EQ(levels, 5u);
}

TEST(ImageTexels, HalvingInPlaceMatchesTheChain) {
  // Room for an 8 x 4 image of four-byte texels (128 bytes) and its 4 x 2 second level (32 bytes),
  // which is written straight behind the first.
  std::vector<uint8_t> chain(4 * 8 * 4 + 4 * 4 * 2, 0);
  for (size_t i = 0; i < 4 * 8 * 4; ++i) chain[i] = static_cast<uint8_t>(i * 37 + 11);
  // The copy is taken before the chain is built, so both routines start from the same texels. The
  // in-place result then has to equal the chain's second level byte for byte.
  std::vector<uint8_t> level(chain.begin(), chain.begin() + 4 * 8 * 4);
  BuildMipChain(2, 4, 8, 4, chain.data());
  HalveImage(4, 8, 4, level.data());
  EXPECT_TRUE(std::equal(level.begin(), level.begin() + 4 * 4 * 2, chain.begin() + 4 * 8 * 4));
  // Halving more often than the sides allow stops at 1x1.
  std::vector<uint8_t> two = {10, 20, 30, 40, 50, 60, 70, 80};
  uint32_t w = 2, h = 1;
  // The first pass halves 2 x 1 to 1 x 1, giving (10 + 50) / 2 = 30 in the first byte. The step
  // then sets w to 1, so the other four passes get a 1 x 1 image and must leave it alone; reading
  // on into the second texel would change the 30.
  for (int k = 0; k < 5; ++k, w = 1) HalveImage(4, w, h, two.data());
  EXPECT_EQ(two[0], 30);
}

TEST(ImageTexels, HeightMapsBecomeNormalsWithWrappedEdges) {
  // The output has two signed bytes a texel, x then y, hence a pitch of 12 for six texels. It
  // starts as 0x55 so that the zeros expected of a flat map prove that it was written.
  std::vector<uint8_t> flat(6 * 4, 77), out(6 * 4 * 2, 0x55);
  HeightToNormalMap(flat.data(), 6, 4, out.data(), 12);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; }));

  // Only the last column is high: column 0 sees it as its left neighbour,
  // so its normal leans to +x (dx < 0); column 4 sees it to the right.
  std::vector<uint8_t> ridge(6 * 4, 0);
  for (int y = 0; y < 4; ++y) ridge[y * 6 + 5] = 255;
  HeightToNormalMap(ridge.data(), 6, 4, out.data(), 12);
  const auto nx = [&](int x, int y) { return static_cast<int8_t>(out[y * 12 + x * 2]); };
  const auto ny = [&](int x, int y) { return static_cast<int8_t>(out[y * 12 + x * 2 + 1]); };
  // dx = 4 at column 0: nx = 4 / sqrt(17) x 127, truncated.
  EXPECT_EQ(nx(0, 1), 123);
  // The mirrored slope gives the mirrored value: truncation goes towards zero, so -123.2 becomes
  // -123 and not -124.
  EXPECT_EQ(nx(4, 1), -123);
  // Columns 1 and 3 are both low, so the high column is out of reach from here. All rows are
  // alike, which is why the y part below is zero as well.
  EXPECT_EQ(nx(2, 1), 0);
  EXPECT_EQ(ny(0, 1), 0);

  // Rows: the row above is the one at the lower address, and row 0's is the
  // last. dy = above - below, ny = -dy scaled; values worked by hand:
  // 4 / sqrt(17) x 127 = 123.2, 2 / sqrt(5) x 127 = 113.6, 1 / sqrt(3) x 127
  // = 73.3, each truncated.
  std::vector<uint8_t> image(5 * 4), normals(5 * 4 * 2);
  const auto texel = [&](int x, int y) { return static_cast<int8_t>(normals[y * 10 + x * 2]); };
  const auto next = [&](int x, int y) { return static_cast<int8_t>(normals[y * 10 + x * 2 + 1]); };
  // The expected values follow from neighbour weights of 2 straight across and 1 on a diagonal. A
  // whole high row counts 1 + 2 + 1 = 4 and gives 123, a single peak straight above counts 2 and
  // gives 113, and a diagonal peak counts 1 on both axes and gives 73 on each.
  const struct {
    const char* what;
    int highX, highY;  // one texel, or with highX -1 all of row highY, is high
    int x, y;
    int8_t nx, ny;
  } rows[] = {
      {"a high first row above row 1", -1, 0, 2, 1, 0, -123},
      {"a high first row below the last row", -1, 0, 2, 3, 0, 123},
      {"a high first row, two rows away", -1, 0, 2, 2, 0, 0},
      {"on the high row", -1, 0, 2, 0, 0, 0},
      {"a peak straight above", 2, 1, 2, 2, 0, -113},
      {"a peak straight below", 2, 1, 2, 0, 0, 113},
      {"a peak up and to the left", 2, 1, 3, 2, 73, -73},
      {"a peak down and to the right", 2, 1, 1, 0, -73, 73},
      {"a peak to the left", 2, 1, 3, 1, 113, 0},
  };
  for (const auto& r : rows) {
    // The image is cleared for each case, or the peaks of earlier cases would add to the slope.
    std::fill(image.begin(), image.end(), 0);
    for (int x = 0; x < 5; ++x)
      if (r.highX < 0 || x == r.highX) image[r.highY * 5 + x] = 255;
    HeightToNormalMap(image.data(), 5, 4, normals.data(), 10);
    EXPECT_EQ(texel(r.x, r.y), r.nx) << r.what;
    EXPECT_EQ(next(r.x, r.y), r.ny) << r.what;
  }
}

TEST(SamplerChoice, FilterModesUnderTheSettings) {
  struct Case {
    uint32_t mode;
    int32_t mip, tex;
    D3D11_FILTER want;
  };
  // With mip at 2 the levels are blended, with 1 the nearest is taken. Anisotropic filtering
  // appears in modes 0 and 6 when mip and tex are both 2; lowering either setting falls back to a
  // linear filter. Mode 4 keeps its point sampling and mode 3 stays trilinear even with both at 2.
  const Case cases[] = {
      {4, 1, 2, D3D11_FILTER_MIN_MAG_MIP_POINT},
      {4, 2, 2, D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR},
      {6, 2, 2, D3D11_FILTER_ANISOTROPIC},
      {6, 2, 1, D3D11_FILTER_MIN_MAG_MIP_LINEAR},
      {0, 1, 2, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT},
      {0, 2, 2, D3D11_FILTER_ANISOTROPIC},
      {3, 2, 2, D3D11_FILTER_MIN_MAG_MIP_LINEAR},
      {2, 2, 1, D3D11_FILTER_MIN_MAG_MIP_LINEAR},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SelectFilter(c.mode, c.mip, c.tex), c.want) << "mode " << c.mode << " mip " << c.mip << " tex " << c.tex;
  // An anisotropy of 1 means none. The same settings that give 16 on feature level 11_0 are held
  // to 2 on 9_1, the most that level supports.
  EXPECT_EQ(MaxAnisotropyFor(3u << 26, 2, D3D_FEATURE_LEVEL_11_0), 1u);
  EXPECT_EQ(MaxAnisotropyFor(0, 2, D3D_FEATURE_LEVEL_11_0), 16u);
  EXPECT_EQ(MaxAnisotropyFor(0, 2, D3D_FEATURE_LEVEL_9_1), 2u);
  EXPECT_EQ(MaxAnisotropyFor(0, 1, D3D_FEATURE_LEVEL_11_0), 1u);
}

// Splits and reads a built file; false at the first refusal.
bool Describe(const std::vector<uint8_t>& file, DdsDescription& d, DdsLayout* layout = nullptr, uint32_t maxSize = 0) {
  // The layout's pSysMem pointers lead into the caller's file bytes, so they are good only while
  // that vector lives. Callers that pass b.Build() directly may look at sizes and pitches
  // afterwards, but must not follow the pointers.
  DdsFile split;
  if (!SplitDdsFile(file.data(), file.size(), split)) return false;
  if (!ReadDdsDescription(split.header, split.extension, d)) return false;
  // Takes the result when the caller wants only the verdict. The layout step still has to run
  // then, because it is the one that finds texel data too short for the levels declared.
  DdsLayout own;
  return DdsSubresourceLayout(d, maxSize, split.texelBytes, split.texels, layout ? *layout : own);
}

TEST(DdsReader, RefusesWhatTheFormatDoesNotAllow) {
  struct Case {
    const char* what;
    void (*change)(DdsBuilder&);
  };
  // Each change is applied to a fresh copy of a file known to be accepted, so a refusal can be put
  // down to that change. Keep a new case to one fault for the same reason.
  const Case cases[] = {
      {"header size 123", [](DdsBuilder& b) { b.headerSize = 123; }},
      {"five-face cube", [](DdsBuilder& b) { b.caps2 = 0x200 | 0x7c00; }},
      {"16 levels", [](DdsBuilder& b) { b.mipCount = 16; }},
      {"2-D width 16385", [](DdsBuilder& b) { b.width = 16385; }},
      {"3-D depth 2049",
       [](DdsBuilder& b) {
         // The flag marks the file as a volume, so that the depth counts. Direct3D 11 allows
         // volume sides up to 2048, which makes 2049 the first depth refused.
         b.flags |= 0x800000;
         b.depth = 2049;
       }},
      {"DX10 array size 0",
       [](DdsBuilder& b) {
         b.dx10 = true;
         b.dxgiFormat = 71;
         b.arraySize = 0;
       }},
      {"DX10 format of 0 bits",
       [](DdsBuilder& b) {
         // Without a bit size for the format there is no row pitch to work out, so the file cannot
         // be laid out.
         b.dx10 = true;
         b.dxgiFormat = 130;
       }},
      {"DX10 dimension 5",
       [](DdsBuilder& b) {
         b.dx10 = true;
         b.dxgiFormat = 71;
         // The dimension field uses Direct3D's resource numbers, 2 for 1-D, 3 for 2-D and 4 for
         // 3-D; 5 is one past the last.
         b.dimension = 5;
       }},
      {"4:4:4:4",
       [](DdsBuilder& b) {
         // The masks are well formed, four bits a channel filling all 16, but the reader maps them
         // to no format and must refuse rather than pick a near one.
         b.pfFlags = 0x41;
         b.bitCount = 16;
         b.masks[0] = 0x0f00, b.masks[1] = 0xf0, b.masks[2] = 0xf, b.masks[3] = 0xf000;
       }},
      {"unknown FourCC", [](DdsBuilder& b) { b.fourCC = "ABCD"; }},
      {"width 0", [](DdsBuilder& b) { b.width = 0; }},
      {"3-D depth 0", [](DdsBuilder& b) { b.flags |= 0x800000; }},
      {"data ending inside the last level",
       [](DdsBuilder& b) {
         b.mipCount = 3;
         b.texels.pop_back();
       }},
  };
  DdsBuilder good;
  // Levels of 4 x 4, 2 x 2 and 1 x 1 take one 8-byte block each, 24 bytes in all. The case that
  // declares three levels and drops a byte is thus short by exactly one.
  good.texels.assign(Bc1ChainBytes(4, 4, 3), 0);
  DdsDescription d;
  // If the unchanged file were refused, every case below would pass for the wrong reason, so the
  // test stops here.
  ASSERT_TRUE(Describe(good.Build(), d));
  for (const Case& c : cases) {
    DdsBuilder b = good;
    c.change(b);
    EXPECT_FALSE(Describe(b.Build(), d)) << c.what;
  }
  // Short files: 127 bytes; a DX10 file of 147.
  std::vector<uint8_t> file = good.Build();
  // The magic number and header take 4 + 124 = 128 bytes and the DX10 extension another 20, 148
  // together. Both lengths tried are one byte short, and the splitter itself must refuse them
  // before anything reads the header.
  file.resize(127);
  DdsFile split;
  EXPECT_FALSE(SplitDdsFile(file.data(), file.size(), split));
  DdsBuilder dx10 = good;
  dx10.dx10 = true;
  file = dx10.Build();
  file.resize(147);
  EXPECT_FALSE(SplitDdsFile(file.data(), file.size(), split));
}

TEST(DdsReader, PixelFormatsAndBitsPerPixel) {
  struct Row {
    uint32_t flags, bits, r, g, b, a;
    DXGI_FORMAT want;
  };
  // The flags decide as much as the masks do: eight bits are R8 as luminance (0x20000) but A8 as
  // alpha only (0x2). Likewise an alpha mask of 0 turns B8G8R8A8 into B8G8R8X8.
  const Row rows[] = {
      {0x40, 32, 0xff, 0xff00, 0xff0000, 0xff000000, DXGI_FORMAT_R8G8B8A8_UNORM},
      {0x41, 32, 0xff0000, 0xff00, 0xff, 0xff000000, DXGI_FORMAT_B8G8R8A8_UNORM},
      {0x40, 32, 0xff0000, 0xff00, 0xff, 0, DXGI_FORMAT_B8G8R8X8_UNORM},
      {0x40, 16, 0xf800, 0x7e0, 0x1f, 0, DXGI_FORMAT_B5G6R5_UNORM},
      {0x20000, 8, 0xff, 0, 0, 0, DXGI_FORMAT_R8_UNORM},
      {0x20001, 16, 0xff, 0, 0, 0xff00, DXGI_FORMAT_R8G8_UNORM},
      {0x2, 8, 0, 0, 0, 0xff, DXGI_FORMAT_A8_UNORM},
  };
  for (const Row& r : rows) {
    uint8_t pf[32] = {};
    // The 32-byte pixel format in file order: its own size, flags, FourCC, bit count, then the
    // red, green, blue and alpha masks. The FourCC stays 0 since these rows are chosen by mask.
    const uint32_t fields[8] = {32, r.flags, 0, r.bits, r.r, r.g, r.b, r.a};
    std::memcpy(pf, fields, sizeof fields);
    EXPECT_EQ(DdsPixelFormatToDxgi(pf), r.want) << "flags " << r.flags << " bits " << r.bits;
  }
  for (const auto& [code, want] : {std::pair{"DXT1", DXGI_FORMAT_BC1_UNORM},
                                   {"DXT3", DXGI_FORMAT_BC2_UNORM},
                                   {"DXT5", DXGI_FORMAT_BC3_UNORM},
                                   {"ATI1", DXGI_FORMAT_BC4_UNORM},
                                   {"BC5S", DXGI_FORMAT_BC5_SNORM},
                                   {"RGBG", DXGI_FORMAT_R8G8_B8G8_UNORM}}) {
    uint8_t pf[32] = {};
    // Flag 4 says that the FourCC at offset 8 is to be used. Setting single bytes is enough, as
    // the fields are little-endian and the values are below 256.
    pf[0] = 32, pf[4] = 4;
    std::memcpy(pf + 8, code, 4);
    EXPECT_EQ(DdsPixelFormatToDxgi(pf), want) << code;
  }
  uint8_t pf[32] = {};
  // The FourCC field may also hold a plain format number in place of four letters; here it is 113
  // with the upper bytes zero.
  pf[0] = 32, pf[4] = 4, pf[8] = 113;
  EXPECT_EQ(DdsPixelFormatToDxgi(pf), DXGI_FORMAT_R16G16B16A16_FLOAT);
  // Block formats give the average for a texel: BC1 (71) packs 16 texels in 8 bytes, so 4 bits.
  // For the packed format 68 the 32 is the size of a pair of texels. The zeros at the end are the
  // answer for formats without a known size.
  for (const auto& [format, bits] : {std::pair{2u, 128u},
                                     {6u, 96u},
                                     {10u, 64u},
                                     {28u, 32u},
                                     {49u, 16u},
                                     {61u, 8u},
                                     {66u, 1u},
                                     {68u, 32u},
                                     {71u, 4u},
                                     {77u, 8u},
                                     {80u, 4u},
                                     {83u, 8u},
                                     {85u, 16u},
                                     {87u, 32u},
                                     {98u, 8u},
                                     {0u, 0u},
                                     {100u, 0u}})
    EXPECT_EQ(DxgiBitsPerPixel(static_cast<DXGI_FORMAT>(format)), bits) << format;
}

TEST(DdsReader, LayoutSkipsLevelsAboveTheMaximumSize) {
  DdsBuilder b;
  b.width = b.height = 1024;
  b.mipCount = 11;
  b.texels.assign(Bc1ChainBytes(1024, 1024, 11), 0);
  DdsDescription d;
  DdsLayout layout;
  // The 1024 level is over the limit of 512, so it is passed over and ten of the eleven levels
  // remain. The first one kept is 512 / 4 = 128 blocks wide at 8 bytes a block.
  ASSERT_TRUE(Describe(b.Build(), d, &layout, 512));
  EXPECT_EQ(layout.width, 512u);
  EXPECT_EQ(layout.skipped, 1u);
  EXPECT_EQ(layout.subresources.size(), 10u);
  EXPECT_EQ(layout.subresources[0].SysMemPitch, 128u * 8);
  // A maximum of 0 means no limit. The layout from the call above is passed again, so its old
  // entries must be replaced and not added to: 11 are expected, not 21.
  ASSERT_TRUE(Describe(b.Build(), d, &layout, 0));
  EXPECT_EQ(layout.width, 1024u);
  EXPECT_EQ(layout.subresources.size(), 11u);

  // Six faces: array size 6, each face's levels in turn.
  DdsBuilder cube;
  // The cube bit 0x200 with all six face bits, 0xfc00. The refused five-face file above has
  // 0x7c00, one face bit fewer.
  cube.caps2 = 0xfe00;
  cube.mipCount = 2;
  cube.texels.assign(Bc1ChainBytes(4, 4, 2) * 6, 0);
  ASSERT_TRUE(Describe(cube.Build(), d, &layout));
  EXPECT_TRUE(d.cube);
  EXPECT_EQ(d.arraySize, 6u);
  EXPECT_EQ(layout.subresources.size(), 12u);
  // A 1-D DX10 file whose header says height 2 is refused.
  DdsBuilder line;
  line.dx10 = true;
  line.dxgiFormat = 28;
  // 2 is Direct3D's number for a 1-D texture. The height alone differs between the refused file
  // and the accepted one.
  line.dimension = 2;
  line.height = 2;
  line.texels.assign(16, 0);
  EXPECT_FALSE(Describe(line.Build(), d));
  line.height = 1;
  ASSERT_TRUE(Describe(line.Build(), d, &layout));
  EXPECT_EQ(d.dimension, D3D11_RESOURCE_DIMENSION_TEXTURE1D);
}

// The stored levels of a 20 x 12 texture with five levels (20 x 12, 10 x 6,
// 5 x 3, 2 x 1, 1 x 1), worked out by hand. Blocks cover 4 x 4 texels, a
// part block counting whole: 5 x 3, 3 x 2, 2 x 1, 1 x 1 and 1 x 1 blocks.
// The two-texel packed formats take 4 bytes for every two texels of a row,
// a last odd one counting whole: rows of 40, 20, 12, 4 and 4 bytes.
struct LevelLayout {
  uint32_t rowPitch[5];
  uint32_t bytes[5];
  // Counted from the first texel byte, so each entry is the sum of the sizes before it, and the
  // last offset plus the last size gives the total.
  uint32_t offset[5];
  size_t total;
};
// The first level is 5 blocks x 8 = 40 bytes a row and 3 block rows, 120 bytes; the second is 3 x
// 8 = 24 by 2 rows, 48 bytes, so the third starts at 168.
constexpr LevelLayout kEightByteBlocks = {{40, 24, 16, 8, 8}, {120, 48, 16, 8, 8}, {0, 120, 168, 184, 192}, 200};
constexpr LevelLayout kSixteenByteBlocks = {{80, 48, 32, 16, 16}, {240, 96, 32, 16, 16}, {0, 240, 336, 368, 384}, 400};
// Here the rows are texel rows, not block rows: the 5 x 3 level needs three pairs a row, 12 bytes,
// times 3 rows for 36.
constexpr LevelLayout kTexelPairs = {{40, 20, 12, 4, 4}, {480, 120, 36, 4, 4}, {0, 480, 600, 636, 640}, 644};

TEST(DdsReader, EveryCompressedFormatLaysOutItsLevelsByItsBlockSize) {
  struct Case {
    const char* fourCC;   // or "DX10" with
    uint32_t dxgiFormat;  // the DXGI format
    const LevelLayout& layout;
  };
  const Case cases[] = {
      {"DXT1", 0, kEightByteBlocks},
      {"DXT2", 0, kSixteenByteBlocks},
      {"DXT3", 0, kSixteenByteBlocks},
      {"DXT4", 0, kSixteenByteBlocks},
      {"DXT5", 0, kSixteenByteBlocks},
      {"ATI1", 0, kEightByteBlocks},
      {"BC4U", 0, kEightByteBlocks},
      {"BC4S", 0, kEightByteBlocks},
      {"ATI2", 0, kSixteenByteBlocks},
      {"BC5U", 0, kSixteenByteBlocks},
      {"BC5S", 0, kSixteenByteBlocks},
      {"RGBG", 0, kTexelPairs},
      {"GRGB", 0, kTexelPairs},
      // BC1 70-72, BC2 73-75, BC3 76-78, BC4 79-81, BC5 82-84, BC6H 94-96,
      // BC7 97-99; the packed pairs 68 and 69.
      {"DX10", 70, kEightByteBlocks},
      {"DX10", 72, kEightByteBlocks},
      {"DX10", 73, kSixteenByteBlocks},
      {"DX10", 75, kSixteenByteBlocks},
      {"DX10", 76, kSixteenByteBlocks},
      {"DX10", 78, kSixteenByteBlocks},
      {"DX10", 79, kEightByteBlocks},
      {"DX10", 81, kEightByteBlocks},
      {"DX10", 82, kSixteenByteBlocks},
      {"DX10", 84, kSixteenByteBlocks},
      {"DX10", 94, kSixteenByteBlocks},
      {"DX10", 96, kSixteenByteBlocks},
      {"DX10", 97, kSixteenByteBlocks},
      {"DX10", 99, kSixteenByteBlocks},
      {"DX10", 68, kTexelPairs},
      {"DX10", 69, kTexelPairs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fourCC) + " " + std::to_string(c.dxgiFormat));
    DdsBuilder b;
    b.width = 20;
    b.height = 12;
    b.mipCount = 5;
    // A dxgiFormat of 0 selects the plain FourCC file; otherwise the format goes in the DX10
    // extension and the fourCC text serves only as a label in the trace.
    if (c.dxgiFormat) {
      b.dx10 = true;
      b.dxgiFormat = c.dxgiFormat;
    } else {
      b.fourCC = c.fourCC;
    }
    b.texels.assign(c.layout.total, 0);
    DdsDescription d;
    DdsLayout layout;
    const std::vector<uint8_t> file = b.Build();
    // Recorded as a failure and skipped instead of asserted, so that one bad format does not hide
    // the results of those after it.
    if (!Describe(file, d, &layout)) {
      ADD_FAILURE() << "refused with " << c.layout.total << " bytes of texels";
      continue;
    }
    EXPECT_EQ(layout.width, 20u);
    EXPECT_EQ(layout.height, 12u);
    EXPECT_EQ(layout.skipped, 0u);
    // The loop below indexes five entries, so any other count has to leave this case first.
    if (layout.subresources.size() != 5u) {
      ADD_FAILURE() << layout.subresources.size() << " levels";
      continue;
    }
    // Found from the end of the file because the header's length varies: a DX10 file has 20 bytes
    // more before its texels. The named file must outlive the pointer checks below.
    const uint8_t* texels = file.data() + file.size() - c.layout.total;
    for (size_t level = 0; level < 5; ++level) {
      SCOPED_TRACE(level);
      EXPECT_EQ(layout.subresources[level].SysMemPitch, c.layout.rowPitch[level]);
      EXPECT_EQ(layout.subresources[level].SysMemSlicePitch, c.layout.bytes[level]);
      EXPECT_EQ(static_cast<const uint8_t*>(layout.subresources[level].pSysMem) - texels,
                static_cast<ptrdiff_t>(c.layout.offset[level]));
    }
    // The last level's last byte missing: refused.
    b.texels.pop_back();
    // The data was exactly the expected total, so this shows that the reader needs the whole of it
    // and counts the last level in full.
    EXPECT_FALSE(Describe(b.Build(), d));
  }
}

}  // namespace
}  // namespace rmtest
