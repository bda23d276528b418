// Image widgets configured as scripts configure them: an image string
// (property 13) on an icon and a nine-slice image, then the nine-slice
// image's style, slice fractions, border scales and size, a progress bar's
// values and range, all from any bits (NaN and infinities included), laid
// out in a clipping parent and drawn on a recording driver.
#include <cstring>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/gkicon.h"
#include "gk/widgets/gkprogressbar.h"
#include "gk/widgets/gksegmentedicon.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {
kestest::RecordingGKGL* g_driver = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  g_driver = new kestest::RecordingGKGL;
  auto* supervisor = new Supervisor;
  supervisor->SetGraphicsDriver(g_driver);
  g_supervisor = supervisor;
  return 0;
}

// Input: a style byte, then fourteen little-endian floats (parent x, y,
// width, height; image width, height; scale x, y; slices u0, v0, u1, v1;
// bar value, bar range factor), then the image string (the rest).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const int32_t style = in.U8();
  float f[14];
  for (float& v : f) v = in.F32();
  const std::string image(in.Rest());
  const char* text = image.c_str();

  GKWnd parent(nullptr, nullptr, WNDKIND_WINDOW, 0);
  parent.SetPosition(f[0], f[1]);
  parent.SetSize(f[2], f[3]);

  GKIcon icon(nullptr, nullptr, &parent);
  icon.SetProperty(WNDPROP_IMAGE, &text);
  icon.SetProperty(WNDPROP_STYLE, &style);
  icon.SetPosition(f[0] + 10, f[1] + 10);
  icon.SetSize(f[4], f[5]);
  icon.Draw(g_driver);

  GKSegmentedIcon nine(nullptr, nullptr, &parent);
  nine.SetProperty(WNDPROP_IMAGE, &text);
  std::memcpy(nine.slices, f + 8, sizeof nine.slices);
  nine.SetProperty(WNDPROP_STYLE, &style);
  nine.SetProperty(WNDPROP_SLICEWIDTH, &f[6]);
  nine.SetProperty(WNDPROP_SLICEHEIGHT, &f[7]);
  nine.SetPosition(f[0] - 5, f[1] - 5);
  nine.SetSize(f[4], f[5]);
  nine.Draw(g_driver);
  const float off = 0;
  if (style & 0x80) nine.SetProperty(WNDPROP_SEGMENTED, &off);
  nine.Draw(g_driver);

  GKProgressbar bar;
  bar.value = f[12];
  bar.value2 = f[13];
  bar.rangeFactor = f[13];
  bar.rangeMode = style & 1;
  bar.vertical = style & 2;
  bar.segmented = style & 4;
  std::memcpy(bar.slices, f + 8, sizeof bar.slices);
  bar.SetPosition(f[0], f[1]);
  bar.SetSize(f[4], f[5]);
  bar.Draw(g_driver);
  g_driver->ClearCalls();
  return 0;
}
