// sampleimages RECIPES OUTPUT: writes the sample tree's pictures, as the
// recipe file (a settings file of the client's own kind) lists them, below
// the folder OUTPUT. The recipe file's section [images] says how many there
// are (count) and their names (1, 2, ...); each name's own section says its
// kind (planet, star, loading, panel) and numbers:
//   planet:  width, height, seed, ocean, shore, land, highland, ice ("r,g,b"),
//            sea and clouds (percent)
//   star:    size
//   loading: width, height, stars (a seed), and the planet's keys
//   panel:   width, height, fill and border ("r,g,b"), borderwidth, rings,
//            and a sign in the middle: mark (none, up, down, left, right,
//            plus, minus, dot) in markcolour ("r,g,b")
// The file's extension chooses its form: .png, .jpg, .tga or .dds.
#include <cstdio>
#include <filesystem>
#include <string>

#include "gk/inifile.h"
#include "tools/sampleimages.h"

namespace {

using sampleimages::Picture;
using sampleimages::PlanetLook;

class Recipes {
 public:
  explicit Recipes(std::string path) : m_path(std::move(path)) {}
  std::string Text(const std::string& section, const char* key) {
    char value[768] = {0};
    TheIniFuncs()->GetString(section.c_str(), key, "", value, sizeof value, m_path.c_str());
    return value;
  }
  int Number(const std::string& section, const char* key, int fallback) {
    return TheIniFuncs()->GetInt(section.c_str(), key, fallback, m_path.c_str());
  }
  // False (with a line on standard error) for a colour that does not read.
  bool Colour(const std::string& section, const char* key, sampleimages::Colour& out) {
    const std::string text = Text(section, key);
    if (text.empty() || sampleimages::ParseColour(text, out)) return true;
    std::fprintf(stderr, "sampleimages: [%s] %s=%s is no colour r,g,b\n", section.c_str(), key, text.c_str());
    return false;
  }

 private:
  std::string m_path;
};

bool ReadLook(Recipes& recipes, const std::string& name, PlanetLook& look) {
  look.seed = static_cast<uint32_t>(recipes.Number(name, "seed", 1));
  look.sea = recipes.Number(name, "sea", 52) / 100.0f;
  look.clouds = recipes.Number(name, "clouds", 35) / 100.0f;
  return recipes.Colour(name, "ocean", look.ocean) && recipes.Colour(name, "shore", look.shore) &&
         recipes.Colour(name, "land", look.land) && recipes.Colour(name, "highland", look.highland) &&
         recipes.Colour(name, "ice", look.ice);
}

// A side of a picture: 1 to 4096 pixels.
bool Side(Recipes& recipes, const std::string& name, const char* key, int fallback, int& out) {
  out = recipes.Number(name, key, fallback);
  if (out >= 1 && out <= 4096) return true;
  std::fprintf(stderr, "sampleimages: [%s] %s=%d is no size of 1 to 4096\n", name.c_str(), key, out);
  return false;
}

bool MakeOne(Recipes& recipes, const std::string& name, const std::filesystem::path& output) {
  const std::string kind = recipes.Text(name, "kind");
  Picture picture;
  PlanetLook look;
  int width = 0, height = 0;
  if (kind == "planet") {
    if (!Side(recipes, name, "width", 512, width) || !Side(recipes, name, "height", 256, height) ||
        !ReadLook(recipes, name, look))
      return false;
    picture = sampleimages::PlanetSurface(width, height, look);
  } else if (kind == "star") {
    if (!Side(recipes, name, "size", 32, width)) return false;
    picture = sampleimages::StarSprite(width);
  } else if (kind == "loading") {
    if (!Side(recipes, name, "width", 320, width) || !Side(recipes, name, "height", 180, height) ||
        !ReadLook(recipes, name, look))
      return false;
    picture =
        sampleimages::LoadingPicture(width, height, static_cast<uint32_t>(recipes.Number(name, "stars", 1)), look);
  } else if (kind == "panel") {
    sampleimages::PanelLook panel;
    panel.borderWidth = recipes.Number(name, "borderwidth", panel.borderWidth);
    panel.rings = recipes.Number(name, "rings", panel.rings);
    if (!Side(recipes, name, "width", 64, width) || !Side(recipes, name, "height", 32, height) ||
        !recipes.Colour(name, "fill", panel.fill) || !recipes.Colour(name, "border", panel.border) ||
        !recipes.Colour(name, "markcolour", panel.markColour))
      return false;
    const std::string mark = recipes.Text(name, "mark");
    if (!mark.empty() && !sampleimages::ParseMark(mark, panel.mark)) {
      std::fprintf(stderr, "sampleimages: [%s] mark=%s is no mark none, up, down, left, right, plus, minus or dot\n",
                   name.c_str(), mark.c_str());
      return false;
    }
    if (panel.borderWidth < 0 || panel.rings < 0 || panel.rings > 64) {
      std::fprintf(stderr, "sampleimages: [%s] needs a border width of 0 or more and 0 to 64 rings\n", name.c_str());
      return false;
    }
    picture = sampleimages::Panel(width, height, panel);
  } else {
    std::fprintf(stderr, "sampleimages: [%s] has no kind planet, star, loading or panel\n", name.c_str());
    return false;
  }
  const std::filesystem::path file = output / name;
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  const std::string extension = file.extension().string();
  bool written = false;
  if (extension == ".png") {
    written = sampleimages::WritePng(file.string(), picture);
  } else if (extension == ".jpg") {
    written = sampleimages::WriteJpeg(file.string(), picture, 95);
  } else if (extension == ".tga") {
    written = sampleimages::WriteTga(file.string(), picture);
  } else if (extension == ".dds") {
    written = sampleimages::WriteDds(file.string(), picture);
  } else {
    std::fprintf(stderr, "sampleimages: %s: no form for the extension \"%s\"\n", name.c_str(), extension.c_str());
    return false;
  }
  if (!written) std::fprintf(stderr, "sampleimages: %s cannot be written\n", file.string().c_str());
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sampleimages RECIPES OUTPUT\n");
    return 2;
  }
  Recipes recipes(argv[1]);
  const int count = recipes.Number("images", "count", 0);
  if (count <= 0 || count > 64) {
    std::fprintf(stderr, "sampleimages: %s lists no pictures ([images] count of 1 to 64)\n", argv[1]);
    return 1;
  }
  for (int i = 1; i <= count; ++i) {
    const std::string name = recipes.Text("images", std::to_string(i).c_str());
    // A name stays below the output folder.
    if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos) {
      std::fprintf(stderr, "sampleimages: picture %d has no name of a file below the output\n", i);
      return 1;
    }
    if (!MakeOne(recipes, name, argv[2])) return 1;
  }
  return 0;
}
