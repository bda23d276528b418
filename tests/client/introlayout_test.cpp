// Where the start-up screens place their picture and bar, at both frame
// target sizes and on a narrow frame.
#include "client/frame/introlayout.h"

#include <gtest/gtest.h>

namespace {

// The tolerance is needed because expected values such as 57.6 and 819.2 have no exact float form.
void ExpectRect(const IntroRect& r, float x, float y, float w, float h) {
  EXPECT_NEAR(r.x, x, 1e-3f);
  EXPECT_NEAR(r.y, y, 1e-3f);
  EXPECT_NEAR(r.width, w, 1e-3f);
  EXPECT_NEAR(r.height, h, 1e-3f);
}

TEST(IntroLayout, PicturesByKind) {
  // Rows fill these fields by position, and the six sizes are all floats, so a swapped pair still
  // compiles.
  struct Case {
    const char* what;
    IntroPictureKind kind;
    float textureWidth, textureHeight, frameWidth, frameHeight;
    float width, height;
  };
  // The logo rows scale by frame height over 720: 1080 lines give 1.5, so 512 x 256 becomes 768 x
  // 384. On the 800 x 720 frame 1024 is first cut to 819.2, which is still too wide, so the width
  // ends at 0.9 x 800 = 720.
  const Case cases[] = {
      {"a logo at 1.5 times its size", IntroPictureKind::kLogo, 512, 256, 1920, 1080, 768, 384},
      {"a wide logo counts as 1024 x 512", IntroPictureKind::kLogo, 2048, 2048, 1920, 1080, 1536, 768},
      {"at 2160 lines three times", IntroPictureKind::kLogo, 512, 256, 3840, 2160, 1536, 768},
      {"a logo as wide as the frame shrinks to 0.9 of it", IntroPictureKind::kLogo, 1024, 512, 1200, 1080, 1080, 540},
      {"a narrow frame takes 0.8", IntroPictureKind::kLogo, 1024, 512, 860, 720, 819.2f, 409.6f},
      {"then 0.9 of a frame it still fills", IntroPictureKind::kLogo, 1024, 512, 800, 720, 720, 360},
      {"a custom picture at its own size", IntroPictureKind::kCustom, 300, 200, 1920, 1080, 300, 200},
      {"a loading picture fitted to the width", IntroPictureKind::kLoading, 1600, 900, 1920, 1080, 1920, 1080},
      {"a tall loading picture fitted to the height", IntroPictureKind::kLoading, 1000, 1000, 1920, 1080, 1080, 1080},
      {"no texture", IntroPictureKind::kLogo, 0, 0, 1920, 1080, 0, 0},
  };
  for (const Case& c : cases) {
    // Failures are reported from inside ExpectRect, so the trace is what tells which row broke.
    SCOPED_TRACE(c.what);
    const IntroRect r = PlaceIntroPicture(c.kind, c.textureWidth, c.textureHeight, c.frameWidth, c.frameHeight);
    // The table holds sizes only, as each picture is expected centred: 768 x 384 lands at 576,
    // 348, and the row without a texture gives an empty rectangle at 960, 540.
    ExpectRect(r, (c.frameWidth - c.width) / 2, (c.frameHeight - c.height) / 2, c.width, c.height);
  }
}

TEST(IntroLayout, TheBarSitsUnderThePicture) {
  const IntroRect logo = PlaceIntroPicture(IntroPictureKind::kLogo, 512, 256, 1920, 1080);  // bottom 732
  // The bar is centred on the frame: (1920 - 1170) / 2 = 375.
  ExpectRect(PlaceIntroBar(logo, false, 1920, 1080), 375, 732, 1170, 57.6f);
  // The text line pushes it 1.5 bar heights lower.
  ExpectRect(PlaceIntroBar(logo, true, 1920, 1080), 375, 732 + 86.4f, 1170, 57.6f);
  // Below a picture that fills the frame it goes to 512/600 of the height.
  const IntroRect full = PlaceIntroPicture(IntroPictureKind::kLoading, 1920, 1080, 1920, 1080);
  // The picture's bottom is 1080 here, where a bar would lie wholly outside the frame; 1080 x 512
  // / 600 = 921.6 keeps it visible.
  ExpectRect(PlaceIntroBar(full, false, 1920, 1080), 375, 921.6f, 1170, 57.6f);
  // A picture of no width still gives a full bar: its size and x follow the frame, doubled here,
  // and only y comes from the picture's bottom, 0 + 1000.
  ExpectRect(PlaceIntroBar(IntroRect{0, 0, 0, 1000}, false, 3840, 2160), 750, 1000, 2340, 115.2f);
}

}  // namespace
