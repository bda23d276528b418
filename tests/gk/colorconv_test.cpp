/*
 * Checks the conversions between HSL, sRGB and linear colour against worked values, including
 * input outside the normal range. The copy functions depend on a flag that SetLinearLighting
 * changes for later calls too, so the test that turns it on has to turn it off again.
 */
#include "gk/colorconv.h"

#include <gtest/gtest.h>

namespace {

struct Rgb {
  float r, g, b;
};

TEST(ColorConv, HslToRgbAndBack) {
  struct Case {
    float hue, lightness, saturation;
    Rgb rgb;
  };
  // Row 30, 0.75, 0.5: the channels spread over (1 - |2 * 0.75 - 1|) * 0.5 = 0.25 around the
  // lightness, from 0.625 to 0.875.
  const Case cases[] = {
      {0, 0.5f, 1, {1, 0, 0}},
      {360, 0.5f, 1, {1, 0, 0}},
      {120, 0.5f, 1, {0, 1, 0}},
      {-120, 0.5f, 1, {0, 0, 1}},
      {240, 0.5f, 1, {0, 0, 1}},
      {60, 0.25f, 1, {0.5f, 0.5f, 0}},
      {30, 0.75f, 0.5f, {0.875f, 0.75f, 0.625f}},
      {200, 0.3f, 0, {0.3f, 0.3f, 0.3f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "hue " << c.hue << " lightness " << c.lightness << " saturation "
                                    << c.saturation);
    Rgb out;
    HSLToRGB(c.hue, c.lightness, c.saturation, out.r, out.g, out.b);
    EXPECT_NEAR(out.r, c.rgb.r, 1e-6f);
    EXPECT_NEAR(out.g, c.rgb.g, 1e-6f);
    EXPECT_NEAR(out.b, c.rgb.b, 1e-6f);
    // A grey has no hue to recover, and a hue outside 0 to 360 would come back as its equal inside
    // the range.
    if (c.saturation == 0 || c.hue < 0 || c.hue >= 360) continue;
    float h, l, s;
    RGBToHSL(c.rgb.r, c.rgb.g, c.rgb.b, h, l, s);
    EXPECT_NEAR(h, c.hue, 1e-4f);
    EXPECT_NEAR(l, c.lightness, 1e-6f);
    EXPECT_NEAR(s, c.saturation, 1e-6f);
  }
  // Starting at 9 shows that a grey really sets hue and saturation to 0.
  float h = 9, l = 9, s = 9;
  RGBToHSL(0.5f, 0.5f, 0.5f, h, l, s);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(l, 0.5f);
  EXPECT_EQ(s, 0);
  // 60 * (0 - 0.5) / 1 = -30, which wraps to 330.
  RGBToHSL(1, 0, 0.5f, h, l, s);  // red the maximum, hue below 0 wraps
  EXPECT_NEAR(h, 330, 1e-4f);
  EXPECT_EQ(HueToChannel(0.2f, 0.8f, 420), HueToChannel(0.2f, 0.8f, 60));
}

TEST(ColorConv, SrgbCurveClampsAndMeetsAtTheLinearSegment) {
  struct Case {
    float linear, srgb;
  };
  const Case toSrgb[] = {{0.0031308f, 0.04044994f}, {1.5f, 1}, {-0.2f, 0}, {1, 1}, {0, 0}, {0.5f, 0.7353570f}};
  for (const Case& c : toSrgb) {
    float r, g, b;
    LinearToSRGB(c.linear, c.linear, c.linear, r, g, b);
    EXPECT_NEAR(r, c.srgb, 1e-6f) << c.linear;
    EXPECT_EQ(r, g);
    EXPECT_EQ(r, b);
  }
  const Case toLinear[] = {{0.04045f / 12.92f, 0.04045f}, {1, 1.2f}, {0, -1}, {0.2140411f, 0.5f}};
  for (const Case& c : toLinear) {
    float r, g, b;
    // Different values in the other channels show that each is converted by itself.
    SRGBToLinear(c.srgb, 0, 1, r, g, b);
    EXPECT_NEAR(r, c.linear, 1e-6f) << c.srgb;
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 1);
  }
}

TEST(ColorConv, CopiesFollowTheLinearLightingFlag) {
  const float colour[4] = {0.5f, 0.25f, 0.0031308f, 0.3f};
  float out[4];
  // The plain copies below hold only while the flag is off.
  ASSERT_FALSE(LinearLighting());
  CopyColorToSRGB(colour, out);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], colour[i]);
  CopyColorToLinear(colour, out);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], colour[i]);

  SetLinearLighting(true);
  CopyColorToSRGB(colour, out);
  EXPECT_NEAR(out[0], 0.7353570f, 1e-6f);
  EXPECT_NEAR(out[2], 0.04044994f, 1e-6f);
  EXPECT_EQ(out[3], 0.3f);
  // Back to linear, in place.
  CopyColorToLinear(out, out);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], colour[i], 1e-6f);
  SetLinearLighting(false);
}

}  // namespace
