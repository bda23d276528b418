/*
 * Computes the rectangles of the start-up picture and its progress bar from sizes alone, without
 * keeping any state. The picture is placed first, since the bar takes its vertical position from
 * the picture's lower edge.
 */
#include "client/frame/introlayout.h"

namespace {

constexpr float kLogoReferenceHeight = 720;
constexpr float kWideLogo = 1024;
constexpr float kWideLogoHeight = 512;
constexpr float kNarrowFrame = 860;

IntroRect Centred(float width, float height, float frameWidth, float frameHeight) {
  return IntroRect{(frameWidth - width) / 2, (frameHeight - height) / 2, width, height};
}

}  // namespace

IntroRect PlaceIntroPicture(IntroPictureKind kind, float textureWidth, float textureHeight, float frameWidth,
                            float frameHeight) {
  // Also keeps the division by textureWidth or textureHeight in the loading case from meeting a
  // zero.
  if (textureWidth <= 0 || textureHeight <= 0) return Centred(0, 0, frameWidth, frameHeight);
  switch (kind) {
    case IntroPictureKind::kCustom:
      return Centred(textureWidth, textureHeight, frameWidth, frameHeight);
    case IntroPictureKind::kLogo: {
      float w = textureWidth;
      float h = textureHeight;
      // A wider texture counts as 1024 x 512 whatever its own proportions. In a frame of 1920 x
      // 1080 it becomes 1536 x 768, placed at 192, 156.
      if (w > kWideLogo) {
        w = kWideLogo;
        h = kWideLogoHeight;
      }
      w = w * frameHeight / kLogoReferenceHeight;
      h = h * frameHeight / kLogoReferenceHeight;
      if (frameWidth <= kNarrowFrame && w >= kWideLogo) {
        w *= 0.8f;
        h *= 0.8f;
      }
      // Applied after the narrow-frame reduction: in a frame of 800 x 720, 1024 is first cut to
      // 819.2, still too wide, and ends at 720 x 360, nine tenths of the frame.
      if (w >= frameWidth) {
        const float shrink = 0.9f * frameWidth / w;
        w *= shrink;
        h *= shrink;
      }
      return Centred(w, h, frameWidth, frameHeight);
    }
    case IntroPictureKind::kLoading: {
      const float fittedHeight = textureHeight * frameWidth / textureWidth;
      // The full width is tried first and the full height taken if that is too tall: a square
      // texture in 1920 x 1080 would need 1920 rows, so it is shown as 1080 x 1080.
      if (fittedHeight <= frameHeight) return Centred(frameWidth, fittedHeight, frameWidth, frameHeight);
      return Centred(textureWidth * frameHeight / textureHeight, frameHeight, frameWidth, frameHeight);
    }
  }
  return Centred(0, 0, frameWidth, frameHeight);
}

IntroRect PlaceIntroBar(const IntroRect& picture, bool textShown, float frameWidth, float frameHeight) {
  float width = frameWidth * 624 / 1024;
  float height = frameHeight * 32 / 600;
  // Frames wider than 1024 all start from the bar of a 1280 x 720 frame, 780 x 38.4, and the
  // height scaling below enlarges it: 1170 x 57.6 at 1080 rows.
  if (frameWidth > 1024) {
    width = 1280.0f * 624 / 1024;
    height = 720.0f * 32 / 600;
  }
  if (width > 800) {
    height *= 800 / width;
    width = 800;
  }
  width *= frameHeight / kLogoReferenceHeight;
  height *= frameHeight / kLogoReferenceHeight;

  IntroRect bar{(frameWidth - width) / 2, picture.y + picture.height, width, height};
  if (textShown) bar.y += 1.5f * height;
  // A picture that fills a frame of 1080 rows leaves no room below, so the bar goes over it at
  // 921.6.
  if (bar.y + height > frameHeight) bar.y = frameHeight * 512 / 600;
  return bar;
}
