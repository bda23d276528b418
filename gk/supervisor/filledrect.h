#pragma once
// Rectangles in render-target pixels, drawn with a 2-D four-vertex strip and
// an unnamed material: one colour, or a texture's rectangle tinted by it.
#include <cstdint>

class GKGL;
struct SuperTexture;

struct ScreenRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  const float* rgba = nullptr;         // the colour; a texture is tinted by it
  SuperTexture* texture = nullptr;     // none: the colour alone
  const float* textureRect = nullptr;  // u0, v0, u1, v1; none: the whole texture
  uint32_t flags = 0;                  // the material flags
};

// Draws the rectangle on the GKGL (null: the supervisor's current one).
// Nothing without a driver or a colour, for an empty size, for a texture
// whose driver texture cannot be had or was refused by the driver (the
// picture's name is then reported once), or for a clear colour (alpha 0)
// in an alpha-blended mode that is not premultiplied. The driver is left
// without a material.
void DrawScreenRect(GKGL* gl, const ScreenRect& rect);

// Logs, once per picture name for the run, that the picture is not shown
// because it has no usable texture. Nothing for an unnamed picture.
void ReportUnshownPicture(const char* name);

// Whether a picture's texture can be drawn on the GKGL: false when its
// driver texture cannot be had (a render target that lost it) or the driver
// behind the recording proxy refused it, and the picture's name is then
// reported once. True for no texture: the colour alone draws.
bool PictureTextureUsable(GKGL* gl, SuperTexture* texture);

// Draws (x, y)-(x + width, y + height) in the colour (r, g, b, a) on the GKGL
// (null: the supervisor's current one; nothing without either), over what is
// there when opaque, blended when translucent, without depth.
void DrawFilledRect(GKGL* gl, float x, float y, float width, float height, const float* rgba);
