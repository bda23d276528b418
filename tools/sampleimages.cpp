/*
 * Computes planet maps, star sprites, loading pictures and interface panels pixel by pixel, and
 * writes pictures as PNG, JPEG, TGA or DDS. Each picture function gets a black canvas from Blank
 * and fills it through Put. Planets rest on a chain: Hash gives lattice values, Noise blends them,
 * Fractal sums octaves, and Surface turns the result into colours for a point on the unit sphere.
 * The writers take the finished RGB picture and reorder its bytes where the format wants blue
 * first. No state is kept between calls, so a picture depends on its arguments alone.
 */
#include "tools/sampleimages.h"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gk/bytes.h"
#include "gk/gimage.h"
#include "platform/files.h"

namespace sampleimages {
namespace {

constexpr float kPi = 3.14159265358979f;

struct Vec3 {
  float x, y, z;
};

Vec3 Scaled(const Vec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
Vec3 Sum(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// A well-mixed hash of a lattice point, in [0, 1).
float Hash(int32_t x, int32_t y, int32_t z, uint32_t seed) {
  // The arithmetic is unsigned, so overflow wraps by definition and negative coordinates are fine.
  // The rotations between the coordinates make their order count, so swapping x and y gives
  // another value.
  uint32_t h = seed * 0x9E3779B9u;
  h ^= static_cast<uint32_t>(x) * 0x85EBCA6Bu;
  h = (h << 13) | (h >> 19);
  h ^= static_cast<uint32_t>(y) * 0xC2B2AE35u;
  h = (h << 17) | (h >> 15);
  h ^= static_cast<uint32_t>(z) * 0x27D4EB2Fu;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  // Dropping 8 bits leaves 24, which a float holds exactly. The largest result is therefore
  // 16777215/16777216, and 1 is not reached.
  return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

// The slope is 0 at both t = 0 and t = 1, so neighbouring noise cells join without a visible
// crease.
float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }
float Mix(float a, float b, float t) { return a + (b - a) * t; }

// Value noise: the lattice's hashes blended smoothly, in [0, 1).
float Noise(const Vec3& p, uint32_t seed) {
  // floor rather than a plain cast, so that negative positions work too: -0.3 lies in cell -1 with
  // fraction 0.7, where a cast would give cell 0 and a negative fraction.
  const float fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
  const auto x = static_cast<int32_t>(fx), y = static_cast<int32_t>(fy), z = static_cast<int32_t>(fz);
  const float tx = Smooth(p.x - fx), ty = Smooth(p.y - fy), tz = Smooth(p.z - fz);
  float corner[2][2][2];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) corner[i][j][k] = Hash(x + i, y + j, z + k, seed);
  // The eight corners fold to four along x, then to two along y and one along z, each with its own
  // smoothed fraction.
  const float x00 = Mix(corner[0][0][0], corner[1][0][0], tx), x10 = Mix(corner[0][1][0], corner[1][1][0], tx);
  const float x01 = Mix(corner[0][0][1], corner[1][0][1], tx), x11 = Mix(corner[0][1][1], corner[1][1][1], tx);
  return Mix(Mix(x00, x10, ty), Mix(x01, x11, ty), tz);
}

// Five octaves of noise, in [0, 1).
float Fractal(const Vec3& p, uint32_t seed) {
  float sum = 0, amplitude = 0.5f, weight = 0;
  Vec3 q = p;
  for (int octave = 0; octave < 5; ++octave) {
    sum += amplitude * Noise(q, seed + static_cast<uint32_t>(octave) * 101u);
    weight += amplitude;
    amplitude *= 0.5f;
    // Each octave has about twice the detail and half the weight of the one before. A factor
    // slightly off 2 keeps the octaves' lattices from lining up. The weights sum to 0.96875, and
    // dividing by that sum restores the full range.
    q = Scaled(q, 2.03f);
  }
  return sum / weight;
}

// Clamps t, so callers may pass a plain distance ratio that runs below 0 or above 1. Channels are
// rounded, not cut: 10 and 20 at t = 0.25 give 12.5, stored as 13.
Colour Blend(const Colour& a, const Colour& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  auto c = [t](uint8_t x, uint8_t y) { return static_cast<uint8_t>(std::lround(Mix(x, y, t))); };
  return {c(a.r, b.r), c(a.g, b.g), c(a.b, b.b)};
}

// The surface at points of the unit sphere (y towards the north pole).
class Surface {
 public:
  // m_look has to be set before the body runs, because Height reads its seed.
  explicit Surface(const PlanetLook& look) : m_look(look) {
    // The sea level is the height below which the asked share of a coarse
    // map of the sphere lies, so every seed gives its share of water.
    std::vector<float> heights;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 128; ++x) heights.push_back(Height(OnSphere((x + 0.5f) / 128, (y + 0.5f) / 64)));
    std::sort(heights.begin(), heights.end());
    const float share = std::clamp(look.sea, 0.0f, 1.0f);
    // With sea 0.52 the 8192 sorted heights are indexed at 4259, so that many samples come before
    // the chosen level. A share of 1 would index 8192, one past the end, hence the min.
    m_seaLevel = heights[std::min(heights.size() - 1, static_cast<size_t>(share * heights.size()))];
  }

  // u once around (0 to 1), v from the north pole (0) to the south (1).
  static Vec3 OnSphere(float u, float v) {
    const float longitude = 2 * kPi * u, latitude = kPi * (0.5f - v);
    return {std::cos(latitude) * std::cos(longitude), std::sin(latitude), std::cos(latitude) * std::sin(longitude)};
  }

  Colour At(const Vec3& p) const {
    const float h = Height(p);
    Colour ground;
    if (h < m_seaLevel) {
      // The water reaches the full ocean colour 0.08 below sea level; a depth of 0.02 is a quarter
      // of the way from shore. Land climbs to highland over 0.18 in the same manner.
      ground = Blend(m_look.shore, m_look.ocean, (m_seaLevel - h) / 0.08f);
    } else {
      ground = Blend(m_look.land, m_look.highland, (h - m_seaLevel) / 0.18f);
    }
    // Ice near the poles, its edge ragged.
    const float polar = std::fabs(p.y) + 0.08f * (Noise(Scaled(p, 8), m_look.seed + 7u) - 0.5f);
    // The noise moves the edge by at most 0.04 either way. Ice starts at 0.93 and is complete at
    // 0.945, which gives a narrow but soft border.
    if (polar > 0.93f) ground = Blend(ground, m_look.ice, (polar - 0.93f) / 0.015f);
    // Clouds over everything.
    const float c = Fractal(Sum(Scaled(p, 3.1f), {5.3f, 1.7f, 9.1f}), m_look.seed + 31u);
    const float clear = 1.0f - std::clamp(m_look.clouds, 0.0f, 1.0f);
    // Fewer clouds raise the threshold: clouds 0.35 gives clear 0.65, so cover starts at noise
    // 0.56 and is full at 0.68. Even full cover blends in only 85 percent white, so the ground
    // still shows through.
    const float cover = std::clamp((c - (0.3f + 0.4f * clear)) / 0.12f, 0.0f, 1.0f);
    return Blend(ground, Colour{250, 250, 252}, cover * 0.85f);
  }

 private:
  // The constructor and At must both measure height through this one function, or the sea level
  // would not fit the heights compared with it.
  float Height(const Vec3& p) const { return Fractal(Sum(Scaled(p, 2.2f), {11.5f, 3.25f, 7.75f}), m_look.seed); }

  PlanetLook m_look;
  float m_seaLevel = 0.5f;
};

// Does no range check; x and y must lie inside the picture, as the callers' loops ensure.
void Put(Picture& picture, int x, int y, const Colour& c) {
  uint8_t* p = &picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

// Sides below 1 are raised to 1, so rgb is never empty and dividing by a side is defined. Callers
// must therefore loop over the picture's own width and height, not over the values they asked for.
Picture Blank(int width, int height) {
  Picture p;
  p.width = std::max(width, 1);
  p.height = std::max(height, 1);
  p.rgb.assign(static_cast<size_t>(p.width) * p.height * 3, 0);
  return p;
}

// Four bytes a pixel, blue, green, red and a fourth, as the PNG writer and
// the DDS file take them.
std::vector<uint8_t> Bgrx(const Picture& picture) {
  std::vector<uint8_t> out(static_cast<size_t>(picture.width) * picture.height * 4);
  for (size_t i = 0, n = static_cast<size_t>(picture.width) * picture.height; i < n; ++i) {
    out[4 * i] = picture.rgb[3 * i + 2];
    out[4 * i + 1] = picture.rgb[3 * i + 1];
    out[4 * i + 2] = picture.rgb[3 * i];
    out[4 * i + 3] = 255;
  }
  return out;
}

bool WriteJpegInto(FILE* file, const Picture& picture, int quality) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // libjpeg needs the error manager in place before jpeg_create_compress, since creation itself
  // may report an error.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(picture.width);
  info.image_height = static_cast<JDIMENSION>(picture.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; the quality comes after, because
  // the defaults would overwrite it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // libjpeg asks for a non-const row but only reads it. Rows are packed without padding, so
    // At(0, y) is a complete scanline.
    auto* row = const_cast<JSAMPLE*>(picture.At(0, static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return !std::ferror(file);
}

bool WriteTgaInto(FILE* file, const Picture& picture) {
  uint8_t header[18] = {};
  header[2] = 2;  // uncompressed true colour
  // Sizes are 16 bits, low byte first: a width of 640 (0x280) is stored as 0x80, 0x02. WriteTga
  // turns larger pictures away beforehand.
  header[12] = static_cast<uint8_t>(picture.width & 0xFF);
  header[13] = static_cast<uint8_t>(picture.width >> 8 & 0xFF);
  header[14] = static_cast<uint8_t>(picture.height & 0xFF);
  header[15] = static_cast<uint8_t>(picture.height >> 8 & 0xFF);
  header[16] = 24;
  header[17] = 0x20;  // top row first
  std::vector<uint8_t> pixels(picture.rgb.size());
  for (size_t i = 0; i + 2 < pixels.size(); i += 3) {
    pixels[i] = picture.rgb[i + 2];
    pixels[i + 1] = picture.rgb[i + 1];
    pixels[i + 2] = picture.rgb[i];
  }
  return std::fwrite(header, 1, sizeof header, file) == sizeof header &&
         std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
}

bool WriteDdsInto(FILE* file, const Picture& picture) {
  constexpr uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPitch = 0x8, kPixelFormat = 0x1000;
  constexpr uint32_t kRgb = 0x40, kCapsTexture = 0x1000;
  uint8_t header[128] = {};
  std::memcpy(header, "DDS ", 4);
  // The header's own size leaves out the 4-byte magic, hence 124 in a block of 128. In the same
  // way the pixel format at offset 76 states its size of 32.
  gkbytes::StoreLE32(header + 4, 124);
  gkbytes::StoreLE32(header + 8, kCaps | kHeight | kWidth | kPitch | kPixelFormat);
  gkbytes::StoreLE32(header + 12, static_cast<uint32_t>(picture.height));
  gkbytes::StoreLE32(header + 16, static_cast<uint32_t>(picture.width));
  gkbytes::StoreLE32(header + 20, static_cast<uint32_t>(picture.width) * 4);
  gkbytes::StoreLE32(header + 28, 1);
  gkbytes::StoreLE32(header + 76, 32);
  gkbytes::StoreLE32(header + 80, kRgb);
  gkbytes::StoreLE32(header + 88, 32);
  // The masks apply to a little-endian 32-bit pixel, so red in bits 16 to 23 is the third byte.
  // They must agree with the byte order Bgrx produces.
  gkbytes::StoreLE32(header + 92, 0x00FF0000);
  gkbytes::StoreLE32(header + 96, 0x0000FF00);
  gkbytes::StoreLE32(header + 100, 0x000000FF);
  gkbytes::StoreLE32(header + 108, kCapsTexture);
  const std::vector<uint8_t> pixels = Bgrx(picture);
  return std::fwrite(header, 1, sizeof header, file) == sizeof header &&
         std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
}

}  // namespace

// Samples at pixel centres, so no row falls exactly on a pole. The first and last columns lie half
// a pixel either side of the seam, which makes them ordinary neighbours when the map wraps.
Picture PlanetSurface(int width, int height, const PlanetLook& look) {
  Picture picture = Blank(width, height);
  const Surface surface(look);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      Put(picture, x, y, surface.At(Surface::OnSphere((x + 0.5f) / picture.width, (y + 0.5f) / picture.height)));
  return picture;
}

Picture StarSprite(int size) {
  Picture picture = Blank(size, size);
  const float centre = picture.width / 2.0f, sigma = picture.width / 9.0f;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const float dx = x + 0.5f - centre, dy = y + 0.5f - centre;
      const float r2 = (dx * dx + dy * dy) / (sigma * sigma);
      // A bright core and a faint halo that ends inside the sprite.
      float v = std::exp(-r2 / 2) + 0.15f * std::exp(-r2 / 12);
      const float edge = std::sqrt(dx * dx + dy * dy) / centre;
      // Full strength up to 0.74 of the half width, fading to nothing at 0.94. A sprite of 32 is
      // thus black from about 15 pixels off the centre, and its square outline cannot show.
      v *= std::clamp((0.94f - edge) / 0.2f, 0.0f, 1.0f);
      const auto level = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
      Put(picture, x, y, {level, level, level});
    }
  return picture;
}

// Paints each pixel from back to front: sky, star, glow of the air, then the globe. Later layers
// blend over c, so their order matters.
Picture LoadingPicture(int width, int height, uint32_t starSeed, const PlanetLook& look) {
  Picture picture = Blank(width, height);
  const Surface surface(look);
  const float w = static_cast<float>(picture.width), h = static_cast<float>(picture.height);
  // The radius and both offsets below use the height as their unit, so the planet stays round
  // whatever the picture's proportions.
  const float cx = w * 0.66f, cy = h * 0.6f, radius = h * 0.38f;
  // Towards the light: up, left and towards the viewer.
  const Vec3 light{-0.62f, 0.48f, 0.62f};
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      // Space: a faint blue at the top, black below, and its stars.
      const float t = static_cast<float>(y) / h;
      Colour c = Blend(Colour{10, 16, 40}, Colour{0, 0, 4}, t);
      const float star = Hash(x, y, 0, starSeed);
      // About 0.6 percent of the pixels pass. The hash's remainder above the threshold sets the
      // brightness, from 120 to just under 255.
      if (star > 0.994f) {
        const auto level = static_cast<uint8_t>(120 + (star - 0.994f) / 0.006f * 135);
        c = {level, level, level};
      }
      const float dx = (x + 0.5f - cx) / radius, dy = (y + 0.5f - cy) / radius;
      const float d2 = dx * dx + dy * dy;
      const float d = std::sqrt(d2);
      // The thin air around the lit limb.
      if (d > 1.0f && d < 1.08f) {
        // The middle term is the light's direction within the picture, with dy negated because
        // rows run downwards. Adding 0.3 carries the glow a little past the line between day and
        // night.
        const float glow = (1.08f - d) / 0.08f * std::clamp(-dx * 0.62f - dy * 0.48f + 0.3f, 0.0f, 1.0f);
        c = Blend(c, Colour{90, 150, 255}, glow * 0.7f);
      }
      if (d2 < 1.0f) {
        const float z = std::sqrt(1.0f - d2);
        const Vec3 n{dx, -dy, z};
        // The globe turned a little, so land faces the viewer.
        const float turn = 0.9f;
        const Vec3 q{n.x * std::cos(turn) + n.z * std::sin(turn), n.y, n.z * std::cos(turn) - n.x * std::sin(turn)};
        // The colour is looked up at the turned point q, while the lighting below uses the
        // unturned n. Changing turn therefore moves the continents but not the shadow.
        const Colour ground = surface.At(q);
        const float lit = std::max(0.0f, n.x * light.x + n.y * light.y + n.z * light.z) / 0.985f;
        const float shade = 0.05f + 0.95f * std::min(lit, 1.0f);
        Colour shaded{static_cast<uint8_t>(ground.r * shade), static_cast<uint8_t>(ground.g * shade),
                      static_cast<uint8_t>(ground.b * shade)};
        // Air seen edge-on near the rim, on the lit side.
        shaded = Blend(shaded, Colour{110, 170, 255}, (1.0f - z) * (1.0f - z) * 0.8f * std::min(lit * 2, 1.0f));
        // The disc's edge covers its pixel partly.
        const float cover = std::clamp((1.0f - d) * radius + 0.5f, 0.0f, 1.0f);
        // On the rim d is 1 and cover is 0.5; half a pixel further in it reaches 1. This smooths
        // the outline against the sky.
        c = Blend(c, shaded, cover);
      }
      Put(picture, x, y, c);
    }
  return picture;
}

namespace {

// Whether the pixel centre (px, py), relative to the middle and in units of
// the mark's half size, lies on the mark.
bool OnMark(Mark mark, float px, float py) {
  const float ax = std::fabs(px), ay = std::fabs(py);
  constexpr float kBar = 0.25f;  // half the width of a plus's or minus's bar
  switch (mark) {
    case Mark::kNone:
      return false;
    // A triangle whose tip points the arrow's way: across the arrow its
    // half width shrinks from 1 at the base to 0 at the tip.
    case Mark::kArrowUp:
      // Rows run downwards, so the tip is at py = -1 and the base at py = 1; halfway, at py = 0,
      // the half width is 0.5.
      return py >= -1 && py <= 1 && ax <= (py + 1) / 2;
    case Mark::kArrowDown:
      return py >= -1 && py <= 1 && ax <= (1 - py) / 2;
    case Mark::kArrowLeft:
      return px >= -1 && px <= 1 && ay <= (px + 1) / 2;
    case Mark::kArrowRight:
      return px >= -1 && px <= 1 && ay <= (1 - px) / 2;
    case Mark::kPlus:
      return (ax <= 1 && ay <= kBar) || (ay <= 1 && ax <= kBar);
    case Mark::kMinus:
      return ax <= 1 && ay <= kBar;
    case Mark::kDot:
      // 0.36 is 0.6 squared, which spares a square root: the dot's radius is 0.6 of the mark's
      // half size.
      return px * px + py * py <= 0.36f;
  }
  // Reached only by a value outside the enumerators, as the switch handles each of them.
  return false;
}

}  // namespace

Picture Panel(int width, int height, const PanelLook& look) {
  Picture picture = Blank(width, height);
  const float cx = picture.width / 2.0f, cy = picture.height / 2.0f;
  // The outermost ring's radius: a 64 by 64 panel with a border of 2 gives 32 - 2 - 1 = 29, and
  // three rings then lie at about 9.7, 19.3 and 29.
  const float outer = std::min(cx, cy) - static_cast<float>(look.borderWidth) - 1.0f;
  const float markHalf = std::min(cx, cy) / 2.0f;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      // Distance to the nearest side, 0 for the outermost pixels. A border of 2 covers distances 0
      // and 1, and a border of 0 covers none.
      const int edge = std::min(std::min(x, picture.width - 1 - x), std::min(y, picture.height - 1 - y));
      bool line = edge < look.borderWidth;
      if (!line && look.rings > 0) {
        // Circles evenly spaced out to just inside the border, wide enough
        // to close without gaps.
        const float r = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
        for (int i = 1; i <= look.rings && !line; ++i)
          line = std::fabs(r - outer * static_cast<float>(i) / static_cast<float>(look.rings)) < 0.75f;
      }
      const bool marked =
          !line && markHalf > 0 && OnMark(look.mark, (x + 0.5f - cx) / markHalf, (y + 0.5f - cy) / markHalf);
      // Border and rings win over the mark, and the mark over the fill.
      Put(picture, x, y, line ? look.border : marked ? look.markColour : look.fill);
    }
  return picture;
}

bool WritePng(const std::string& path, const Picture& picture) {
  const std::vector<uint8_t> pixels = Bgrx(picture);
  return GImage::SavePNG(path.c_str(), picture.width, picture.height, picture.width * 4, pixels.data(), 0) == 1;
}

bool WriteJpeg(const std::string& path, const Picture& picture, int quality) {
  return plat::ReplaceRegularFile(path, [&](FILE* file) { return WriteJpegInto(file, picture, quality); });
}

bool WriteTga(const std::string& path, const Picture& picture) {
  // The TGA header would keep only the low 16 bits of a larger side, so 65536 would be stored as
  // 0.
  if (picture.width > 0xFFFF || picture.height > 0xFFFF) return false;
  return plat::ReplaceRegularFile(path, [&](FILE* file) { return WriteTgaInto(file, picture); });
}

bool WriteDds(const std::string& path, const Picture& picture) {
  return plat::ReplaceRegularFile(path, [&](FILE* file) { return WriteDdsInto(file, picture); });
}

bool ParseColour(const std::string& text, Colour& out) {
  int r = -1, g = -1, b = -1, used = 0;
  // %n does not count towards sscanf's result and leaves used at 0 if parsing stops early.
  // Comparing used with the length rejects trailing text: "1,2,3x" reads three numbers but uses 5
  // of 6 characters.
  if (std::sscanf(text.c_str(), "%d,%d,%d%n", &r, &g, &b, &used) != 3 || used != static_cast<int>(text.size()))
    return false;
  if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) return false;
  out = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
  return true;
}

bool ParseMark(const std::string& text, Mark& out) {
  static constexpr struct {
    const char* name;
    Mark mark;
  } kMarks[] = {{"none", Mark::kNone},      {"up", Mark::kArrowUp},       {"down", Mark::kArrowDown},
                {"left", Mark::kArrowLeft}, {"right", Mark::kArrowRight}, {"plus", Mark::kPlus},
                {"minus", Mark::kMinus},    {"dot", Mark::kDot}};
  // Names match exactly, case included, so "Up" is refused and out keeps its value.
  for (const auto& entry : kMarks) {
    if (text == entry.name) {
      out = entry.mark;
      return true;
    }
  }
  return false;
}

}  // namespace sampleimages
