#pragma once
// Stand-in for the window toolkit's bitmap fonts: the default font has no
// description and no glyphs, only page textures that code (a test, for one)
// adds. The window toolkit replaces this header.
#include <vector>

struct SuperTexture;

class GKFont {
 public:
  // The page textures, page index = position; the font holds one reference
  // on each (its adder's).
  std::vector<SuperTexture*> m_pageTextures;
};

// The default font, made on first request.
inline GKFont* GetDefaultFont() {
  static GKFont font;
  return &font;
}
