// The width of the virtual screen the toolkit lays out on: the interface
// size's or the VR screen's, a third of it while the driver spans three
// monitors.
#include "gk/widgets/kovirtualscreen.h"
#include "tests/gk/widgets/fonttestsupport.h"

namespace widgettest {
namespace {

using VirtualScreenWidthTest = FontTest;

TEST_F(VirtualScreenWidthTest, FollowsTheInterfaceSizeAndTheSurroundMode) {
  struct Case {
    int32_t sizeIndex, surround;
    bool vr;
    int width;
  } cases[] = {{0, 0, false, 1920}, {1, 0, false, 3840}, {0, 1, false, 640},
               {1, 3, false, 1280}, {0, 0, true, 800},    {1, 0, true, 800}};
  for (const Case& c : cases) {
    g_ui_size_index = c.sizeIndex;
    g_vr_mode = c.vr;
    gl.ClearAnswers();
    gl.Answer("GetOption(7)", int64_t{c.surround});
    EXPECT_EQ(koGetVirtualScreenWidth(), c.width) << c.sizeIndex << " " << c.surround << " " << c.vr;
  }
  g_vr_mode = false;
  // Without a render core there is no driver to ask.
  g_supervisor = nullptr;
  EXPECT_EQ(koGetVirtualScreenWidth(), 3840);
  g_supervisor = supervisor.get();
}

}  // namespace
}  // namespace widgettest
