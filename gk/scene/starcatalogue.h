#pragma once
// Star catalogue files: text, one star per line of at most 255 characters
// (a longer line goes on as the next one), a line ending at a line feed, a
// zero byte or the end; carriage returns are skipped. A line holds six
// numbers: two the client does not use, the magnitude and the position.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gk/gkvector.h"

struct CatalogueStar {
  float magnitude = 0;
  Float3 position;
};

// The stars of the text, at most maxStars; lines without six finite numbers
// are skipped.
std::vector<CatalogueStar> ParseStarCatalogue(const char* text, size_t size, uint32_t maxStars);
