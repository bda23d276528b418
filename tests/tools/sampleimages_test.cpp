// The sample tree's pictures: what their writers put in the files reads back
// through the client's own image readers, the same recipe always gives the
// same pixels, and each kind looks as it should where a player would notice
// (a planet map without a seam, a round star, a lit planet in the loading
// picture).
#include "tools/sampleimages.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "gk/gimage.h"
#include "tests/support/tempdir.h"

namespace {

using sampleimages::Picture;

std::array<int, 3> Rgb(const Picture& p, int x, int y) { return {p.At(x, y)[0], p.At(x, y)[1], p.At(x, y)[2]}; }

// A texel of a read image of 4-byte blue-green-red texels, as red, green,
// blue.
std::array<int, 3> Rgb(const GImage& image, int x, int y) {
  const auto* t = static_cast<const uint8_t*>(image.ptr) + (static_cast<size_t>(y) * image.width + x) * 4;
  return {t[2], t[1], t[0]};
}

int Brightness(const std::array<int, 3>& c) { return c[0] + c[1] + c[2]; }

// The mean difference of two columns, over their three channels.
double ColumnDifference(const Picture& p, int a, int b) {
  double sum = 0;
  for (int y = 0; y < p.height; ++y)
    for (int k = 0; k < 3; ++k) sum += std::abs(p.At(a, y)[k] - p.At(b, y)[k]);
  return sum / (p.height * 3.0);
}

TEST(SampleImages, PngJpegAndTgaReadBackThroughTheClientsReaders) {
  kestest::TempDir folder;
  const Picture planet = sampleimages::PlanetSurface(64, 32, sampleimages::PlanetLook{});
  struct Case {
    const char* name;
    bool (*write)(const std::string&, const Picture&);
    int tolerance;  // JPEG loses a little, mostly in colour
  };
  const Case cases[] = {
      {"a.png", sampleimages::WritePng, 0},
      {"a.jpg", [](const std::string& path, const Picture& p) { return sampleimages::WriteJpeg(path, p, 100); }, 32},
      {"a.tga", sampleimages::WriteTga, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.file(c.name);
    ASSERT_TRUE(c.write(path, planet));
    GImage image;
    ASSERT_EQ(image.loadfile(path.c_str()), 0);
    ASSERT_TRUE(image.format == GIMAGE_888 || image.format == GIMAGE_8888) << image.format;
    ASSERT_EQ(image.shift, 2);
    ASSERT_EQ(image.width, planet.width);
    ASSERT_EQ(image.height, planet.height);
    for (const auto& [x, y] : {std::pair{0, 0}, {63, 0}, {31, 16}, {0, 31}, {63, 31}}) {
      const std::array<int, 3> want = Rgb(planet, x, y), got = Rgb(image, x, y);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], c.tolerance) << x << "," << y << " channel " << k;
    }
  }
  EXPECT_FALSE(sampleimages::WritePng(folder.file("missing/folder/a.png"), planet));
  EXPECT_FALSE(sampleimages::WriteTga(folder.file("missing/folder/a.tga"), planet));
}

// The DDS is the uncompressed kind every DDS reader knows: the header's
// fields as the format has them, a pixel format of 32-bit red, green and
// blue masks, then the rows top first, four bytes a pixel (blue first).
TEST(SampleImages, TheDdsIsAnUncompressedBlueGreenRedFile) {
  kestest::TempDir folder;
  const Picture planet = sampleimages::PlanetSurface(48, 20, sampleimages::PlanetLook{});
  const std::string path = folder.file("a.dds");
  ASSERT_TRUE(sampleimages::WriteDds(path, planet));
  GImage image;  // the client's container reader takes the whole file
  ASSERT_EQ(image.loadfile(path.c_str()), 0);
  ASSERT_EQ(image.format, GIMAGE_DDS);
  ASSERT_EQ(image.width, 48);
  ASSERT_EQ(image.height, 20);
  ASSERT_EQ(image.count, 128 + 48 * 20 * 4);
  const auto* f = static_cast<const uint8_t*>(image.ptr);
  auto u32 = [f](int at) { return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | static_cast<uint32_t>(f[at + 3]) << 24; };
  EXPECT_EQ(u32(4), 124u);                 // header size
  EXPECT_EQ(u32(8) & 0x100Fu, 0x100Fu);    // caps, height, width, pitch, pixel format
  EXPECT_EQ(u32(20), 48u * 4);             // pitch
  EXPECT_EQ(u32(76), 32u);                 // pixel format size
  EXPECT_EQ(u32(80), 0x40u);               // by masks
  EXPECT_EQ(u32(88), 32u);                 // bits
  EXPECT_EQ(u32(92), 0x00FF0000u);         // red
  EXPECT_EQ(u32(96), 0x0000FF00u);         // green
  EXPECT_EQ(u32(100), 0x000000FFu);        // blue
  EXPECT_EQ(u32(104), 0u);                 // no alpha
  EXPECT_EQ(u32(108) & 0x1000u, 0x1000u);  // a texture
  for (const auto& [x, y] : {std::pair{0, 0}, {47, 0}, {20, 10}, {47, 19}}) {
    const uint8_t* p = f + 128 + (y * 48 + x) * 4;
    EXPECT_EQ((std::array<int, 3>{p[2], p[1], p[0]}), Rgb(planet, x, y)) << x << "," << y;
  }
}

TEST(SampleImages, TheSameRecipeGivesTheSamePixelsAndAnotherSeedOthers) {
  sampleimages::PlanetLook look;
  const Picture a = sampleimages::PlanetSurface(128, 64, look);
  EXPECT_EQ(sampleimages::PlanetSurface(128, 64, look).rgb, a.rgb);
  EXPECT_EQ(sampleimages::LoadingPicture(96, 54, 3, look).rgb, sampleimages::LoadingPicture(96, 54, 3, look).rgb);
  look.seed = 2;
  EXPECT_NE(sampleimages::PlanetSurface(128, 64, look).rgb, a.rgb);
}

TEST(SampleImages, ThePlanetMapMeetsItselfAroundTheSphereAndHasItsSeaAndIce) {
  sampleimages::PlanetLook look;
  look.clouds = 0;
  const Picture p = sampleimages::PlanetSurface(256, 128, look);
  // The last column lies next to the first on the sphere; the middle one
  // on the far side.
  EXPECT_LT(ColumnDifference(p, 0, p.width - 1), ColumnDifference(p, 0, p.width / 2) / 3);
  // Water about as much as asked, ice at both poles.
  int water = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const std::array<int, 3> c = Rgb(p, x, y);
      if (c[2] > c[0] + 40 && c[2] > c[1]) ++water;
    }
  const double share = static_cast<double>(water) / (p.width * p.height);
  EXPECT_GT(share, look.sea - 0.15) << share;
  EXPECT_LT(share, look.sea + 0.15) << share;
  for (int y : {0, p.height - 1}) EXPECT_GT(Brightness(Rgb(p, p.width / 3, y)), 3 * 200) << "pole row " << y;
}

TEST(SampleImages, TheStarIsBrightInTheMiddleAndBlackAtTheEdges) {
  const Picture star = sampleimages::StarSprite(32);
  EXPECT_GT(Brightness(Rgb(star, 16, 16)), 3 * 240);
  for (const auto& [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}, {0, 16}, {16, 0}})
    EXPECT_EQ(Brightness(Rgb(star, x, y)), 0) << x << "," << y;
  // Round: as bright a step up as a step to the side.
  EXPECT_EQ(Rgb(star, 16 + 5, 16), Rgb(star, 16, 16 + 5));
}

TEST(SampleImages, TheLoadingPicturesPlanetIsLitFromTheUpperLeft) {
  sampleimages::PlanetLook look;
  look.clouds = 0;
  const Picture p = sampleimages::LoadingPicture(320, 180, 3, look);
  // The planet's centre is at two thirds across, three fifths down, its
  // radius 0.38 of the height.
  const int cx = 211, cy = 108, r = 68;
  const int lit = Brightness(Rgb(p, cx - r / 2, cy - r / 2));
  const int dark = Brightness(Rgb(p, cx + r / 2, cy + r / 2));
  EXPECT_GT(lit, dark + 60) << lit << " against " << dark;
  // Space around it is dark, with a faint blue at the top.
  const std::array<int, 3> top = Rgb(p, 4, 0);
  EXPECT_LT(Brightness(Rgb(p, 4, 179)), 3 * 30);
  EXPECT_GT(top[2], top[0]);
}

// A button's frame: its border all round, the fill inside; a radar's face
// adds its rings, each crossing the line from the middle to the border once.
TEST(SampleImages, APanelHasItsBorderAllRoundAndItsRingsAboutTheMiddle) {
  sampleimages::PanelLook look;
  look.fill = {10, 20, 30};
  look.border = {200, 100, 50};
  look.borderWidth = 3;
  const std::array<int, 3> fill = {10, 20, 30}, border = {200, 100, 50};
  const Picture button = sampleimages::Panel(40, 20, look);
  for (const auto& [x, y] : {std::pair{0, 0}, {2, 10}, {39, 19}, {37, 10}, {20, 0}, {20, 2}, {20, 17}})
    EXPECT_EQ(Rgb(button, x, y), border) << x << "," << y;
  for (const auto& [x, y] : {std::pair{3, 3}, {20, 10}, {36, 16}}) EXPECT_EQ(Rgb(button, x, y), fill) << x << "," << y;

  look.rings = 3;
  const Picture face = sampleimages::Panel(64, 64, look);
  int crossings = 0;
  bool inRing = false;
  for (int x = 32; x < 64 - look.borderWidth; ++x) {
    const bool ring = Rgb(face, x, 32) == border;
    if (ring && !inRing) ++crossings;
    inRing = ring;
  }
  EXPECT_EQ(crossings, 3);
  EXPECT_EQ(Rgb(face, 32, 32), fill);
  EXPECT_EQ(Rgb(face, 63, 63), border);
}

// A sign in the middle of a panel: each arrow is wide at its base and
// narrow at its tip, on the side it points to; a plus crosses the middle
// both ways, a minus only across, a dot covers the middle alone. The border
// stays whole around every mark.
TEST(SampleImages, APanelsMarkPointsItsWayAndLeavesTheBorder) {
  sampleimages::PanelLook look;
  look.fill = {10, 20, 30};
  look.border = {200, 100, 50};
  look.markColour = {250, 250, 250};
  const std::array<int, 3> mark = {250, 250, 250};
  // Marked pixels along a row (across) or a column (down) of a 32 x 32
  // panel, whose mark is 16 pixels across.
  const auto countRow = [&](const Picture& p, int y) {
    int n = 0;
    for (int x = 0; x < p.width; ++x) n += Rgb(p, x, y) == mark ? 1 : 0;
    return n;
  };
  const auto countColumn = [&](const Picture& p, int x) {
    int n = 0;
    for (int y = 0; y < p.height; ++y) n += Rgb(p, x, y) == mark ? 1 : 0;
    return n;
  };
  const struct {
    sampleimages::Mark mark;
    bool vertical;    // points up or down
    bool tipAtStart;  // its tip at the top (up) or at the left (left)
  } arrows[] = {{sampleimages::Mark::kArrowUp, true, true},
                {sampleimages::Mark::kArrowDown, true, false},
                {sampleimages::Mark::kArrowLeft, false, true},
                {sampleimages::Mark::kArrowRight, false, false}};
  for (const auto& arrow : arrows) {
    SCOPED_TRACE(static_cast<int>(arrow.mark));
    look.mark = arrow.mark;
    const Picture p = sampleimages::Panel(32, 32, look);
    // Across the arrow near its two ends (the mark spans 8 to 24).
    const int nearStart = arrow.vertical ? countRow(p, 10) : countColumn(p, 10);
    const int nearEnd = arrow.vertical ? countRow(p, 22) : countColumn(p, 22);
    EXPECT_GT(nearStart, 0);
    EXPECT_GT(nearEnd, 0);
    if (arrow.tipAtStart) {
      EXPECT_LT(nearStart * 3, nearEnd);
    } else {
      EXPECT_LT(nearEnd * 3, nearStart);
    }
    for (const auto& [x, y] : {std::pair{0, 16}, {31, 16}, {16, 0}, {16, 31}})
      EXPECT_EQ(Rgb(p, x, y), (std::array<int, 3>{200, 100, 50})) << x << "," << y;
  }

  look.mark = sampleimages::Mark::kPlus;
  const Picture plus = sampleimages::Panel(32, 32, look);
  EXPECT_GE(countRow(plus, 16), 14);
  EXPECT_GE(countColumn(plus, 16), 14);
  look.mark = sampleimages::Mark::kMinus;
  const Picture minus = sampleimages::Panel(32, 32, look);
  EXPECT_GE(countRow(minus, 16), 14);
  EXPECT_LE(countColumn(minus, 16), 5);
  look.mark = sampleimages::Mark::kDot;
  const Picture dot = sampleimages::Panel(32, 32, look);
  EXPECT_EQ(Rgb(dot, 16, 16), mark);
  EXPECT_LT(countRow(dot, 16), 12);
  EXPECT_EQ(Rgb(dot, 9, 9), (std::array<int, 3>{10, 20, 30}));

  sampleimages::Mark kept = sampleimages::Mark::kDot;
  for (const char* bad : {"", "Up", "arrow", "plus "}) {
    EXPECT_FALSE(sampleimages::ParseMark(bad, kept)) << bad;
    EXPECT_EQ(kept, sampleimages::Mark::kDot) << bad;
  }
  EXPECT_TRUE(sampleimages::ParseMark("left", kept));
  EXPECT_EQ(kept, sampleimages::Mark::kArrowLeft);
}

TEST(SampleImages, AColourIsThreeNumbersFrom0To255) {
  sampleimages::Colour c;
  EXPECT_TRUE(sampleimages::ParseColour("1,22,255", c));
  EXPECT_EQ(c.r, 1);
  EXPECT_EQ(c.g, 22);
  EXPECT_EQ(c.b, 255);
  for (const char* bad : {"", "1,2", "1,2,3,4", "256,0,0", "-1,0,0", "1,2,3x", "a,b,c"}) {
    sampleimages::Colour kept{9, 9, 9};
    EXPECT_FALSE(sampleimages::ParseColour(bad, kept)) << bad;
    EXPECT_EQ(kept.r, 9) << bad;
  }
}

}  // namespace
