// The glow's regions: boxes grown by the blur's reach into disjoint
// rectangles of tiles, and the frame pixels a stretched draw of the target
// can carry their light to.
#include "gk/supervisor/glowregions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Which texels the rectangles cover, each at most once (a texel covered
// twice counts 2).
std::vector<int> Coverage(const std::vector<PixelRect>& rects, int width, int height) {
  std::vector<int> covered(static_cast<size_t>(width * height), 0);
  for (const PixelRect& r : rects)
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) ++covered[static_cast<size_t>(y * width + x)];
  return covered;
}

TEST(GlowRegions, BoxesGrowByTheReachIntoDisjointTiledRectangles) {
  struct Case {
    const char* name;
    std::vector<std::vector<float>> boxes;  // left, top, right, bottom
    std::vector<PixelRect> rects;
  } cases[] = {
      {"nothing", {}, {}},
      // 10.5..12 grows to 7..15 with reach 3: tiles 0 and 1 across, row 1 down.
      {"one box", {{10.5f, 9, 12, 10}}, {{0, 0, 16, 16}}},
      {"two apart", {{4, 4, 5, 5}, {60, 4, 61, 5}}, {{0, 0, 8, 8}, {56, 0, 64, 8}}},
      // Rows of another extent start rectangles of their own.
      {"an L", {{4, 4, 30, 5}, {4, 12, 5, 30}}, {{0, 0, 40, 8}, {0, 8, 8, 40}}},
      // Clamped to the target, whose last tile is short.
      {"at the far corner", {{98, 48, 99, 49}}, {{88, 40, 100, 50}}},
      {"outside", {{-40, -40, -20, -20}, {200, 10, 210, 20}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlowRegions regions;
    regions.Reset(100, 50, 3);
    for (const std::vector<float>& b : c.boxes) regions.AddBox(b[0], b[1], b[2], b[3]);
    EXPECT_EQ(regions.Rects(), c.rects);
    EXPECT_EQ(regions.Empty(), c.rects.empty());
    EXPECT_FALSE(regions.Whole());
  }
}

TEST(GlowRegions, AShorterReachGivesTheRectanglesOfBoxesGrownLess) {
  GlowRegions regions;
  regions.Reset(100, 50, 3);
  // 10.5..12 x 9..10: grown by 0 it lies in tile (1, 1) alone, by 3 in
  // the four from (0, 0).
  regions.AddBox(10.5f, 9, 12, 10);
  // Just off the target's left edge: grown by 3 it reaches the first
  // column, grown by 1 it does not.
  regions.AddBox(-3.5f, 30, -2.5f, 31);
  EXPECT_EQ(regions.Rects(0), (std::vector<PixelRect>{{8, 8, 16, 16}}));
  EXPECT_EQ(regions.Rects(1), (std::vector<PixelRect>{{8, 8, 16, 16}}));
  const std::vector<PixelRect> grownByThree{{0, 0, 16, 16}, {0, 24, 8, 40}};
  EXPECT_EQ(regions.Rects(3), grownByThree);
  // No longer than the reach given to Reset (each asked after a shorter
  // reach, so an answer left from before would show).
  regions.Rects(0);
  EXPECT_EQ(regions.Rects(40), grownByThree);
  regions.Rects(0);
  EXPECT_EQ(regions.Rects(), grownByThree);
  // Marked whole after the rectangles were asked for: the whole target.
  regions.SetWhole();
  EXPECT_EQ(regions.Rects(1), (std::vector<PixelRect>{{0, 0, 100, 50}}));
}

TEST(GlowRegions, AnyCoverOfTheGrownBoxesIsExactAndDisjoint) {
  // Against a per-texel reference: every texel within reach of a box is
  // covered once, and rectangles cover only whole lit tiles.
  std::mt19937 random(20261215);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const int width = 40 + static_cast<int>(random() % 200), height = 30 + static_cast<int>(random() % 100);
    const int reach = static_cast<int>(random() % 20);
    // A blur step's shorter reach, asked of the same boxes.
    const int shorter = static_cast<int>(random() % static_cast<unsigned>(reach + 1));
    GlowRegions regions;
    regions.Reset(width, height, reach);
    std::vector<int> wanted(static_cast<size_t>(width * height), 0);
    std::vector<int> wantedShorter(wanted.size(), 0);
    const int boxes = static_cast<int>(random() % 6);
    for (int b = 0; b < boxes; ++b) {
      const float x = static_cast<float>(random() % 300) - 50.0f, y = static_cast<float>(random() % 200) - 50.0f;
      const float w = static_cast<float>(random() % 40) * 0.75f, h = static_cast<float>(random() % 40) * 0.75f;
      regions.AddBox(x, y, x + w, y + h);
      for (int ty = 0; ty < height; ++ty)
        for (int tx = 0; tx < width; ++tx)
          if (tx + 1 > std::floor(x) - reach && tx < std::ceil(x + w) + reach && ty + 1 > std::floor(y) - reach &&
              ty < std::ceil(y + h) + reach)
            wanted[static_cast<size_t>(ty * width + tx)] = 1;
      for (int ty = 0; ty < height; ++ty)
        for (int tx = 0; tx < width; ++tx)
          if (tx + 1 > std::floor(x) - shorter && tx < std::ceil(x + w) + shorter &&
              ty + 1 > std::floor(y) - shorter && ty < std::ceil(y + h) + shorter)
            wantedShorter[static_cast<size_t>(ty * width + tx)] = 1;
    }
    // The shorter reach's cover: exact and disjoint as well, and within the
    // whole reach's (a later step's rectangles hold an earlier one's).
    const std::vector<int> coveredShorter = Coverage(regions.Rects(shorter), width, height);
    const std::vector<int> covered = Coverage(regions.Rects(), width, height);
    for (size_t i = 0; i < covered.size(); ++i) {
      ASSERT_LE(coveredShorter[i], covered[i]) << i % static_cast<size_t>(width) << "," << i / static_cast<size_t>(width);
      if (wantedShorter[i]) {
        ASSERT_EQ(coveredShorter[i], 1) << i % static_cast<size_t>(width) << "," << i / static_cast<size_t>(width);
      }
    }
    for (int ty = 0; ty < height; ++ty)
      for (int tx = 0; tx < width; ++tx) {
        const int got = covered[static_cast<size_t>(ty * width + tx)];
        ASSERT_LE(got, 1) << tx << "," << ty;
        if (wanted[static_cast<size_t>(ty * width + tx)]) {
          ASSERT_EQ(got, 1) << tx << "," << ty;
        }
      }
    for (const PixelRect& r : regions.Rects()) {
      EXPECT_EQ(r.left % GlowRegions::kTile, 0);
      EXPECT_EQ(r.top % GlowRegions::kTile, 0);
      EXPECT_TRUE(r.right % GlowRegions::kTile == 0 || r.right == width);
      EXPECT_TRUE(r.bottom % GlowRegions::kTile == 0 || r.bottom == height);
    }
  }
}

TEST(GlowRegions, ABoxThatIsNoNumberOrAWholeMarkTakesTheWholeTarget) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float bad : {nan, inf, -inf}) {
    GlowRegions regions;
    regions.Reset(64, 32, 2);
    regions.AddBox(1, 1, 2, 2);
    regions.AddBox(bad, 0, 4, 4);
    EXPECT_TRUE(regions.Whole());
    EXPECT_EQ(regions.Rects(), (std::vector<PixelRect>{{0, 0, 64, 32}}));
  }
  GlowRegions regions;
  regions.Reset(64, 32, 2);
  regions.SetWhole();
  regions.AddBox(1, 1, 2, 2);
  EXPECT_FALSE(regions.Empty());
  EXPECT_EQ(regions.Rects(), (std::vector<PixelRect>{{0, 0, 64, 32}}));
  // A new frame starts unlit.
  regions.Reset(64, 32, 2);
  EXPECT_TRUE(regions.Empty());
  EXPECT_TRUE(regions.Rects().empty());
}

TEST(GlowRegions, FramePixelsAreThoseWhoseCentresFallInTheRectangles) {
  // A frame pixel's centre x + 1/2, carried onto the target, falls in texel
  // floor((x + 1/2) * size / frame): checked in double for every pixel.
  struct Case {
    int width, height, frameWidth, frameHeight;
  } cases[] = {
      {910, 512, 1920, 1080}, {456, 256, 1920, 1080}, {91, 51, 192, 108}, {100, 50, 100, 50}, {64, 64, 37, 23}};
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frameWidth);
    GlowRegions regions;
    regions.Reset(c.width, c.height, 1);
    for (int b = 0; b < 5; ++b) {
      const auto x = static_cast<float>(random() % static_cast<unsigned>(c.width));
      const auto y = static_cast<float>(random() % static_cast<unsigned>(c.height));
      regions.AddBox(x, y, x + static_cast<float>(random() % 30), y + static_cast<float>(random() % 20));
    }
    const std::vector<PixelRect> rects = regions.Rects();
    std::vector<PixelRect> frame;
    regions.FrameRects(c.frameWidth, c.frameHeight, frame);
    const std::vector<int> covered = Coverage(frame, c.frameWidth, c.frameHeight);
    const std::vector<int> texels = Coverage(rects, c.width, c.height);
    for (int y = 0; y < c.frameHeight; ++y) {
      const auto ty = static_cast<int>(std::floor((y + 0.5) * c.height / c.frameHeight));
      for (int x = 0; x < c.frameWidth; ++x) {
        const auto tx = static_cast<int>(std::floor((x + 0.5) * c.width / c.frameWidth));
        ASSERT_EQ(covered[static_cast<size_t>(y * c.frameWidth + x)], texels[static_cast<size_t>(ty * c.width + tx)])
            << x << "," << y;
      }
    }
  }
}

}  // namespace
