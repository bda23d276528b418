#pragma once
// The pictures of the sample data tree, made from their recipes: a planet's
// surface (a map of the whole sphere, its left and right edges meeting), the
// star sprite of the star field, and the loading picture (a lit planet before
// the stars), and the interface's frames (a panel with a border, for
// buttons, tabs and scroll bars, with rings, for the radar's face, and with
// a sign: arrows, plus, minus, dot). Everything is computed from the recipe's numbers alone, so the
// same recipe always gives the same bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace sampleimages {

struct Colour {
  uint8_t r = 0, g = 0, b = 0;
};

// The look of a planet's surface.
struct PlanetLook {
  uint32_t seed = 1;
  Colour ocean{22, 58, 110};
  Colour shore{44, 100, 140};
  Colour land{86, 112, 58};
  Colour highland{132, 112, 84};
  Colour ice{236, 240, 246};
  float sea = 0.52f;     // the share of the noise's range under water
  float clouds = 0.35f;  // how much of the sky is cloud, 0 to 1
};

// Pixels of three bytes, red, green, blue, row 0 at the top.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// The surface of the whole sphere: x runs once around (longitude), y from
// the north pole to the south pole.
Picture PlanetSurface(int width, int height, const PlanetLook& look);
// A white star fading out from the centre to black at the edges.
Picture StarSprite(int size);
// The loading picture: deep space, its stars, and the planet lit from the
// upper left.
Picture LoadingPicture(int width, int height, uint32_t starSeed, const PlanetLook& look);

// A sign drawn in the middle of a panel: an arrow pointing one way (a
// scroll bar's or a drop-down's button), a plus or a minus (a tree's
// collapsed and expanded branches) or a dot (a tree's leaf).
enum class Mark { kNone, kArrowUp, kArrowDown, kArrowLeft, kArrowRight, kPlus, kMinus, kDot };

// The interface's frame: filled, with a border of borderWidth pixels
// around it, when rings is not 0 that many thin circles of the border's
// colour about the middle (a radar's face), and its mark in the mark's
// colour, half the panel's smaller side across.
struct PanelLook {
  Colour fill{24, 36, 52};
  Colour border{90, 120, 150};
  int borderWidth = 2;
  int rings = 0;
  Mark mark = Mark::kNone;
  Colour markColour{230, 236, 240};
};
Picture Panel(int width, int height, const PanelLook& look);

// The file forms the client reads. Each makes the file whole beside its
// name and renames it into place; a name the recipes compose below the
// output folder is the tool's, not a destination its user chose, so a link,
// a device, a pipe or a folder standing there is left alone. Each answers
// false when the file cannot be written.
bool WritePng(const std::string& path, const Picture& picture);
bool WriteJpeg(const std::string& path, const Picture& picture, int quality);
// An uncompressed TGA of 24-bit pixels, top row first (the toolkit's
// button frames are TGA files).
bool WriteTga(const std::string& path, const Picture& picture);
// An uncompressed DDS of 32-bit pixels (blue, green, red, unused).
bool WriteDds(const std::string& path, const Picture& picture);
// "r,g,b", each 0-255; false (and out untouched) for anything else.
bool ParseColour(const std::string& text, Colour& out);
// A mark's name: "none", "up", "down", "left", "right", "plus", "minus" or
// "dot"; false (and out untouched) for anything else.
bool ParseMark(const std::string& text, Mark& out);

}  // namespace sampleimages
