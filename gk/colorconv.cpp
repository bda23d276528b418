/*
 * Converts colours between HSL and RGB and between linear light and the sRGB curve. The curve
 * works one channel at a time through two mirrored helpers. The RGBA copies share one routine that
 * takes the conversion as a function pointer and reads a process-wide atomic flag on each call.
 */
#include "gk/colorconv.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Written by the render core on the game thread, read by any thread that
// converts colours.
std::atomic<bool> g_linear_lighting{false};

float ChannelToSRGB(float c) {
  if (c >= 1) return 1;
  if (c <= 0) return 0;
  if (c <= 0.0031308f) return 12.92f * c;
  return 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

float ChannelToLinear(float c) {
  if (c >= 1) return 1;
  if (c <= 0) return 0;
  if (c <= 0.04045f) return c / 12.92f;
  return std::pow((c + 0.055f) / 1.055f, 2.4f);
}

using ChannelConversion = void (*)(float, float, float, float&, float&, float&);

void CopyColor(const float colour[4], float out[4], ChannelConversion convert) {
  float alpha = colour[3];  // read first: out may be the colour itself
  if (LinearLighting())
    convert(colour[0], colour[1], colour[2], out[0], out[1], out[2]);
  else
    std::copy(colour, colour + 3, out);
  out[3] = alpha;
}

}  // namespace

bool LinearLighting() { return g_linear_lighting.load(std::memory_order_relaxed); }
void SetLinearLighting(bool on) { g_linear_lighting.store(on, std::memory_order_relaxed); }

// At most one turn is added or taken off, so hue must lie within -360 to 720; HSLToRGB's offsets
// of 120 keep to that for a hue of 0 to 360.
float HueToChannel(float m1, float m2, float hue) {
  if (hue > 360)
    hue -= 360;
  else if (hue < 0)
    hue += 360;
  if (hue < 60) return m1 + (m2 - m1) * hue / 60;
  if (hue < 180) return m2;
  if (hue < 240) return m1 + (m2 - m1) * (240 - hue) / 60;
  return m1;
}

void HSLToRGB(float hue, float lightness, float saturation, float& red, float& green, float& blue) {
  if (saturation == 0) {
    red = green = blue = lightness;
    return;
  }
  // m2 is the largest channel and m1 the smallest. Hue 0, lightness 0.5, saturation 1 gives m2 = 1
  // and m1 = 0; red at 120 degrees takes m2, green at 0 and blue at 240 take m1.
  float m2 = lightness <= 0.5f ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
  float m1 = 2 * lightness - m2;
  red = HueToChannel(m1, m2, hue + 120);
  green = HueToChannel(m1, m2, hue);
  blue = HueToChannel(m1, m2, hue - 120);
}

void RGBToHSL(float red, float green, float blue, float& hue, float& lightness, float& saturation) {
  float mx = std::max({red, green, blue});
  float mn = std::min({red, green, blue});
  lightness = (mx + mn) / 2;
  float delta = mx - mn;
  // Greys leave here, before the divisions by delta.
  if (std::fabs(delta) < 1e-6f) {
    saturation = 0;
    hue = 0;
    return;
  }
  saturation = lightness <= 0.5f ? delta / (mx + mn) : delta / (2 - mx - mn);
  float rc = (mx - red) / delta, gc = (mx - green) / delta, bc = (mx - blue) / delta;
  // Exact comparison works because mx is a copy of one of the three. For 1, 0, 0.5 the hue is 0.5
  // - 1 = -0.5, so -30 degrees, wrapped to 330.
  if (red == mx)
    hue = bc - gc;
  else if (green == mx)
    hue = 2 + rc - bc;
  else
    hue = 4 + gc - rc;
  hue *= 60;
  if (hue < 0) hue += 360;
}

void LinearToSRGB(float r, float g, float b, float& outR, float& outG, float& outB) {
  outR = ChannelToSRGB(r);
  outG = ChannelToSRGB(g);
  outB = ChannelToSRGB(b);
}

void SRGBToLinear(float r, float g, float b, float& outR, float& outG, float& outB) {
  outR = ChannelToLinear(r);
  outG = ChannelToLinear(g);
  outB = ChannelToLinear(b);
}

void CopyColorToSRGB(const float colour[4], float out[4]) { CopyColor(colour, out, LinearToSRGB); }

void CopyColorToLinear(const float colour[4], float out[4]) { CopyColor(colour, out, SRGBToLinear); }
