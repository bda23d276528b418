/*
 * Cuts catalogue text into bounded lines, lets ParseLine accept or drop each one, and appends the
 * accepted stars in text order until maxStars is reached or the text ends.
 */
#include "gk/scene/starcatalogue.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/cnumbers.h"

namespace {
constexpr size_t kMaxLine = 255;

bool ParseLine(const std::string& line, CatalogueStar& star) {
  float v[6];
  if (plat::CScan(line.c_str(), "%f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6) return false;
  for (float f : v)
    if (!std::isfinite(f)) return false;
  star.magnitude = v[2];
  star.position = {v[3], v[4], v[5]};
  return true;
}
}  // namespace

std::vector<CatalogueStar> ParseStarCatalogue(const char* text, size_t size, uint32_t maxStars) {
  std::vector<CatalogueStar> stars;
  if (!text) return stars;
  size_t at = 0;
  std::string line;
  while (at < size && stars.size() < maxStars) {
    line.clear();
    // A line stopped by its length leaves its line end unread: after exactly 255 characters the
    // next pass finds an empty line, which yields no star.
    while (at < size && line.size() < kMaxLine) {
      const char c = text[at++];
      if (c == '\n' || c == '\0') break;
      if (c != '\r') line += c;
    }
    CatalogueStar star;
    if (ParseLine(line, star)) stars.push_back(star);
  }
  return stars;
}
