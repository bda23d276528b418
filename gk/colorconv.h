#pragma once
// Colour conversions: RGB and HSL (hue in degrees, the rest 0..1), and the
// sRGB transfer curve. Scripts and data files give colours in sRGB; while the
// render core lights in linear space, the copy functions convert them on
// their way in and out.

// The render core's linear-lighting flag, set once a graphics driver says it
// works in linear colour; clear until then.
bool LinearLighting();
void SetLinearLighting(bool on);

float HueToChannel(float m1, float m2, float hue);
void HSLToRGB(float hue, float lightness, float saturation, float& red, float& green, float& blue);
void RGBToHSL(float red, float green, float blue, float& hue, float& lightness, float& saturation);

// Each channel clamped to 0..1 on the way.
void LinearToSRGB(float r, float g, float b, float& outR, float& outG, float& outB);
void SRGBToLinear(float r, float g, float b, float& outR, float& outG, float& outB);

// Copy an RGBA colour, converting red, green and blue only while linear
// lighting is on; alpha is copied as it is. `out` may be `colour`.
void CopyColorToSRGB(const float colour[4], float out[4]);
void CopyColorToLinear(const float colour[4], float out[4]);
