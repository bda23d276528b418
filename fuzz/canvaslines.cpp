// The canvas's line drawing text: every segment it makes starts and ends at
// finite points, and there are never more segments than points.
#include <cmath>
#include <cstdlib>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "iup/gkcanvas.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: the text (cut at its first zero byte).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  GKCanvas canvas(GKCanvas::kBorder, nullptr);
  canvas.SetPosition(40, 30);
  canvas.SetSize(200, 100);
  canvas.SetLines(text.c_str());
  size_t separators = 0;
  for (char c : text) separators += c == '-' || c == ';';
  if (canvas.Lines().size() > separators + 1) std::abort();
  for (const auto& line : canvas.Lines())
    if (!std::isfinite(line->x) || !std::isfinite(line->y) || !std::isfinite(line->width) ||
        !std::isfinite(line->height))
      std::abort();
  return 0;
}
