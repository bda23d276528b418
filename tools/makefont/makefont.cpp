// Writes a bitmap font of the client: "fonts/<name>.txt" and its pages
// "fonts/<name>_<n>.png" under the output folder.
//
//   makefont --outline FILE --name NAME [--sizes 12,16,...] OUTPUT
//       rasterises an outline font (TrueType and the like) at each line
//       height (default 12,14,16,18,20,24,28,32,40,48)
//   makefont --test --name NAME OUTPUT
//       the tests' 6 x 8 bitmap font (line heights 12, 16, 24)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tools/makefont/fontcells.h"
#include "tools/makefont/outlinefont.h"
#include "tools/makefont/testfont.h"

namespace {

// Returns the exit code for a bad command line, 2, so main can return it directly; failures while
// making or writing the font give 1.
int Usage() {
  std::fprintf(stderr,
               "usage: makefont --outline FILE --name NAME [--sizes 12,16,...] OUTPUT\n"
               "       makefont --test --name NAME OUTPUT\n");
  return 2;
}

// The list replaces the defaults instead of adding to them. "12,16" gives two sizes; "12,,16",
// "12px" and an empty list are refused. The range here is wider than the one RasteriseOutlineFont
// accepts, 4 to 120.
bool ParseSizes(const std::string& list, std::vector<int32_t>* sizes) {
  std::stringstream in(list);
  std::string item;
  sizes->clear();
  while (std::getline(in, item, ',')) {
    char* end = nullptr;
    const long v = std::strtol(item.c_str(), &end, 10);
    if (item.empty() || *end != 0 || v < 1 || v > 1000) return false;
    sizes->push_back(static_cast<int32_t>(v));
  }
  return !sizes->empty();
}

}  // namespace

int main(int argc, char** argv) {
  std::string outline, name, output;
  bool test = false;
  std::vector<int32_t> sizes = {12, 14, 16, 18, 20, 24, 28, 32, 40, 48};
  // An option missing its value fails the i + 1 test, falls through to the last branch and prints
  // the usage, as does a second output folder.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--outline" && i + 1 < argc) {
      outline = argv[++i];
    } else if (arg == "--name" && i + 1 < argc) {
      name = argv[++i];
    } else if (arg == "--sizes" && i + 1 < argc) {
      if (!ParseSizes(argv[++i], &sizes)) return Usage();
    } else if (arg == "--test") {
      test = true;
    } else if (!arg.empty() && arg[0] != '-' && output.empty()) {
      output = arg;
    } else {
      return Usage();
    }
  }
  // The comparison is true when both --test and --outline are given or neither is, so exactly one
  // source gets through.
  if (name.empty() || output.empty() || test == !outline.empty()) return Usage();
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
    std::fprintf(stderr, "makefont: a font name is a file name, without folders: %s\n", name.c_str());
    return 2;
  }

  std::string error;
  fontmaker::FontFiles files;
  if (test) {
    files = fontmaker::TestFontFiles();
  } else {
    // Packing is skipped for empty records: this keeps the rasteriser's reason in error, and
    // MakeFontFiles would otherwise return a heading without glyphs that passes the test below.
    const std::vector<fontmaker::SizeCells> records = fontmaker::RasteriseOutlineFont(outline, sizes, &error);
    if (!records.empty()) files = fontmaker::MakeFontFiles(records, fontmaker::PageLayout{}, &error);
  }
  // A successful description has at least its heading line, so empty means failure. The test font
  // reports no reason, hence the fallback text.
  if (files.description.empty()) {
    std::fprintf(stderr, "makefont: %s\n", error.empty() ? "nothing made" : error.c_str());
    return 1;
  }
  if (!fontmaker::WriteFontFiles(output, name, files)) {
    std::fprintf(stderr, "makefont: cannot write %s under %s\n", name.c_str(), output.c_str());
    return 1;
  }
  std::printf("makefont: %s with %zu page(s) under %s/fonts\n", name.c_str(), files.pages.size(), output.c_str());
  return 0;
}
