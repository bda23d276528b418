#pragma once
// Where the start-up screens place their picture and their progress bar in
// a frame target of W x H.

struct IntroRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

enum class IntroPictureKind {
  kCustom,   // shown at its own size
  kLogo,     // scaled with the frame height
  kLoading,  // fitted into the frame, aspect kept
};

// The centred picture of a texture of textureWidth x textureHeight; an
// empty rectangle at the centre for a texture without size.
IntroRect PlaceIntroPicture(IntroPictureKind kind, float textureWidth, float textureHeight, float frameWidth,
                            float frameHeight);

// The bar under the picture: lower by 1.5 bar heights while the text line
// is shown, at 512/600 of the height when it would not fit below.
IntroRect PlaceIntroBar(const IntroRect& picture, bool textShown, float frameWidth, float frameHeight);
