// The offscreen frame targets: the letterbox, the targets and their icon,
// the tiled benchmark's tiles, and a target recreated after it was lost.
#include "gk/supervisor/frametargets.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gk/widgets/virtualscreen.h"
#include "tests/gk/supervisor/cachefixture.h"

namespace supervisortest {
namespace {

// The frame's rectangle on a back buffer: the largest 16:9 rectangle
// centred in it, or in the surround mode centred in its middle third (the
// middle of three screens side by side), never wider than 16:9.
TEST(Letterbox, FitsTheLargest16To9RectangleInTheWindowOrOnItsMiddleScreen) {
  struct Case {
    float w, h;
    bool surround;
    LetterboxRect expected;
  };
  const Case cases[] = {
      {1280, 1024, false, {1280, 720, 0, 152}},   // taller: bars above and below
      {2560, 1080, false, {1920, 1080, 320, 0}},  // wider: bars at the sides
      {1920, 1080, false, {1920, 1080, 0, 0}},
      {1080, 1920, false, {1080, 607.5f, 0, 656.25f}},  // a screen turned upright
      {5760, 1080, false, {1920, 1080, 1920, 0}},
      // Three screens side by side: the middle one's letterbox.
      {5760, 1080, true, {1920, 1080, 1920, 0}},
      {3840, 1080, true, {1280, 720, 1280, 180}},
      {7680, 1080, true, {1920, 1080, 2880, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + (c.surround ? " surround" : ""));
    const LetterboxRect box = FrameRectangle(c.w, c.h, c.surround);
    EXPECT_FLOAT_EQ(box.width, c.expected.width);
    EXPECT_FLOAT_EQ(box.height, c.expected.height);
    EXPECT_FLOAT_EQ(box.x, c.expected.x);
    EXPECT_FLOAT_EQ(box.y, c.expected.y);
    if (!c.surround) {
      const LetterboxRect plain = Letterbox(c.w, c.h);
      EXPECT_FLOAT_EQ(plain.x, box.x);
      EXPECT_FLOAT_EQ(plain.y, box.y);
      EXPECT_FLOAT_EQ(plain.width, box.width);
    }
  }
}

class FrameTargets : public CacheTest {
 protected:
  void SetUp() override {
    Make();
    gl.m_width = 1280;
    gl.m_height = 1024;
  }
  void TearDown() override {
    DestroyFrameTargets(&gl);
    g_frame_resolution = 0;
    g_tiled_benchmark = 0;
    g_tile_index = 0;
    g_tile_pass_complete = 0;
    g_tiled_benchmark_grid_size = 4;
    g_ui_size_index = 0;
    g_ui_scale_factors[0] = g_ui_scale_factors[1] = UIScaleFactors{};
  }
};

TEST_F(FrameTargets, CreationMakesBothTargetsAndDrawsIntoTheCurrentOne) {
  CreateFrameTargets(&gl);
  ASSERT_NE(g_frame_targets[0], nullptr);
  ASSERT_NE(g_frame_targets[1], nullptr);
  EXPECT_EQ(g_frame_targets[0]->width, 1920);
  EXPECT_EQ(g_frame_targets[1]->height, 2160);
  EXPECT_EQ(g_frame_targets[0]->flags, static_cast<int32_t>(0xE8000312u));
  EXPECT_EQ(gl.CallsNamed("SetRenderTarget").back(), "SetRenderTarget(" + gl.NameOf(g_frame_targets[0]->handle) + ", 0)");
  // A window pixel maps into the target through the letterbox.
  EXPECT_FLOAT_EQ(g_frame_scale_x[0], 1.5f);
  EXPECT_FLOAT_EQ(g_frame_scale_y[1], 3.0f);
  EXPECT_FLOAT_EQ(g_frame_pad_x[0], 0.0f);
  EXPECT_FLOAT_EQ(g_frame_pad_y[0], -152.0f);
  // The pointer maps the same way: the window's middle is the virtual
  // screen's, a letterbox corner the screen's corner.
  for (const int32_t index : {0, 1}) {
    g_ui_size_index = index;
    const UIScale ui = CurrentUIScale();
    const float mx = (640 + ui.offsetX) * ui.scaleX, my = (512 + ui.offsetY) * ui.scaleY;
    EXPECT_FLOAT_EQ(mx, ui.width / 2.0f) << index;
    EXPECT_FLOAT_EQ(my, ui.height / 2.0f) << index;
    EXPECT_FLOAT_EQ((1280 + ui.offsetX) * ui.scaleX, static_cast<float>(ui.width)) << index;
    EXPECT_FLOAT_EQ((152 + ui.offsetY) * ui.scaleY, 0.0f) << index;
  }
  ASSERT_TRUE(g_frame_icon);
  EXPECT_EQ(g_frame_icon->Texture(), g_frame_targets[0]);
  EXPECT_FLOAT_EQ(g_frame_icon->y, 152.0f);
  EXPECT_FLOAT_EQ(g_frame_icon->texRect[1], 0.0f);

  gl.ClearCalls();
  PresentOffscreenFrame(&gl);
  // Back to the back buffer, the bars above and below the letterbox drawn
  // black (what another window size left there goes), then the target's
  // picture drawn over the letterbox.
  const std::vector<std::string> calls = gl.Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], "SetRenderTarget(null, 0)");
  EXPECT_EQ(gl.Count("DrawPrimitive"), 3u);
  std::vector<std::string> materials;
  for (const std::string& m : gl.CallsNamed("SetMaterial"))
    if (m != "SetMaterial(null)") materials.push_back(m);
  ASSERT_EQ(materials.size(), 3u);
  for (size_t bar : {0u, 1u}) {
    EXPECT_NE(materials[bar].find("tex - "), std::string::npos) << materials[bar];
    EXPECT_NE(materials[bar].find("diffuse (0 0 0 1)"), std::string::npos) << materials[bar];
  }
  EXPECT_NE(materials[2].find("tex " + gl.NameOf(g_frame_targets[0]->handle) + " - "), std::string::npos)
      << materials[2];
  const auto picture = std::find(calls.begin(), calls.end(), materials[2]);
  ASSERT_TRUE(picture != calls.end() && picture + 1 != calls.end());
  EXPECT_EQ(picture[1].rfind("DrawPrimitive(", 0), 0u) << picture[1];
  EXPECT_FLOAT_EQ(g_frame_icon->width, 1280.0f);
  EXPECT_FLOAT_EQ(g_frame_icon->height, 720.0f);

  DestroyFrameTargets(&gl);
  EXPECT_EQ(g_frame_targets[0], nullptr);
  EXPECT_FALSE(g_frame_icon);
  EXPECT_EQ(supervisor->UnnamedTextureCount(), 0u);
}

TEST_F(FrameTargets, AnOpenGLESDriverGetsTheTextureFlipped) {
  gl.SetDescription("Mesa OpenGL ES 3.2");
  CreateFrameTargets(&gl);
  ASSERT_TRUE(g_frame_icon);
  const float* rect = g_frame_icon->texRect;
  EXPECT_EQ((std::vector<float>{rect[0], rect[1], rect[2], rect[3]}), (std::vector<float>{0, 1, 1, 0}));
}

// The driver's surround mode, switched on and off between frames: the frame
// stands on the middle of three screens of 1280 x 1080 at its own shape (the
// driver places the picture's pixels from the middle screen's left edge, so
// it is placed a screen left of where it shows), and a window pixel maps
// into the frame as the frame is shown.
TEST_F(FrameTargets, InSurroundModeTheFrameStandsOnTheMiddleScreenAndThePointerFollows) {
  gl.m_width = 3840;
  gl.m_height = 1080;
  CreateFrameTargets(&gl);
  struct Case {
    int surround;
    float x, y, width, height;  // the picture as placed
    float scaleX, scaleY, padX, padY;
  };
  for (const Case& c : {Case{1, 0, 180, 1280, 720, 1.5f, 1.5f, -1280, -180}, Case{0, 960, 0, 1920, 1080, 1, 1, -960, 0},
                        Case{1, 0, 180, 1280, 720, 1.5f, 1.5f, -1280, -180}}) {
    SCOPED_TRACE(c.surround);
    gl.ClearAnswers();
    gl.Answer("GetOption(7)", int64_t{c.surround});
    PresentOffscreenFrame(&gl);
    EXPECT_FLOAT_EQ(g_frame_icon->x, c.x);
    EXPECT_FLOAT_EQ(g_frame_icon->y, c.y);
    EXPECT_FLOAT_EQ(g_frame_icon->width, c.width);
    EXPECT_FLOAT_EQ(g_frame_icon->height, c.height);
    const UIScale ui = CurrentUIScale();
    EXPECT_FLOAT_EQ(ui.scaleX, c.scaleX);
    EXPECT_FLOAT_EQ(ui.scaleY, c.scaleY);
    EXPECT_FLOAT_EQ(ui.offsetX, c.padX);
    EXPECT_FLOAT_EQ(ui.offsetY, c.padY);
  }
}

// A screen turned upright: the driver reports its larger side as the width
// (1920 x 1080) and tells the back buffer as it stands (1080 x 1920). The
// frame is letterboxed against the buffer as it stands, from the targets'
// making on, and the pointer maps the same way.
TEST_F(FrameTargets, AnUprightBackBufferGetsTheFrameLetterboxedAsItStands) {
  gl.m_width = 1920;
  gl.m_height = 1080;
  gl.Answer("DriverCommand(19, out, null)", std::vector<float>{1080, 1920});
  CreateFrameTargets(&gl);
  ASSERT_TRUE(g_frame_icon);
  const auto expectPlaced = [](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_FLOAT_EQ(g_frame_icon->x, 0.0f);
    EXPECT_FLOAT_EQ(g_frame_icon->y, 656.25f);
    EXPECT_FLOAT_EQ(g_frame_icon->width, 1080.0f);
    EXPECT_FLOAT_EQ(g_frame_icon->height, 607.5f);
    // The buffer's middle is the virtual screen's, the frame's corners its
    // corners.
    const UIScale ui = CurrentUIScale();
    EXPECT_FLOAT_EQ((540 + ui.offsetX) * ui.scaleX, 960.0f);
    EXPECT_FLOAT_EQ((960 + ui.offsetY) * ui.scaleY, 540.0f);
    EXPECT_FLOAT_EQ((0 + ui.offsetX) * ui.scaleX, 0.0f);
    EXPECT_FLOAT_EQ((656.25f + ui.offsetY) * ui.scaleY, 0.0f);
    EXPECT_FLOAT_EQ((1080 + ui.offsetX) * ui.scaleX, 1920.0f);
    EXPECT_FLOAT_EQ((1263.75f + ui.offsetY) * ui.scaleY, 1080.0f);
  };
  expectPlaced("made");
  gl.ClearCalls();
  PresentOffscreenFrame(&gl);
  expectPlaced("presented");
  // The bars above and below, then the picture.
  EXPECT_EQ(gl.Count("DrawPrimitive"), 3u);
}

TEST_F(FrameTargets, TiledModeWalksTheGridAndCompletesAPassAfterTheLastTile) {
  CreateFrameTargets(&gl);
  g_tiled_benchmark = 1;
  g_tiled_benchmark_grid_size = 4;
  int completions = 0;
  for (int frame = 1; frame <= 17; ++frame) {
    PresentOffscreenFrame(&gl);
    if (g_tile_pass_complete) {
      EXPECT_EQ(frame, 16);
      ++completions;
      g_tile_pass_complete = 0;
    }
    if (frame == 6) {  // tile 5: column 1, row 1 of tiles 320 x 180
      EXPECT_FLOAT_EQ(g_frame_icon->x, 320.0f);
      EXPECT_FLOAT_EQ(g_frame_icon->y, 180.0f + 152.0f);
      EXPECT_FLOAT_EQ(g_frame_icon->width, 320.0f);
    }
  }
  EXPECT_EQ(completions, 1);
  // The 17th frame drew tile 0 again.
  EXPECT_FLOAT_EQ(g_frame_icon->x, 0.0f);
  EXPECT_FLOAT_EQ(g_frame_icon->y, 152.0f);

  // A grid of no tiles shows the whole frame and completes every pass.
  g_tiled_benchmark_grid_size = 0;
  PresentOffscreenFrame(&gl);
  EXPECT_EQ(g_tile_pass_complete, 1);
  EXPECT_FLOAT_EQ(g_frame_icon->width, 1280.0f);

  // A grid set past its bound (around the script's and the settings' own
  // setters) is drawn as the bound's: its count of tiles fits an int.
  g_tile_pass_complete = 0;
  g_tiled_benchmark_grid_size = 46341;
  g_tile_index = kMaxTileGridSize * kMaxTileGridSize - 1;
  PresentOffscreenFrame(&gl);
  EXPECT_EQ(g_tile_index, 0);
  EXPECT_EQ(g_tile_pass_complete, 1);
}

TEST_F(FrameTargets, ALostTargetIsMadeAgainAndAMissingOneLeavesTheBackBuffer) {
  CreateFrameTargets(&gl);
  supervisor->UnloadAllTextures();
  g_frame_targets[0]->handle = nullptr;  // the device was reset
  gl.ClearCalls();
  BeginOffscreenFrame(&gl);
  ASSERT_NE(g_frame_targets[0], nullptr);
  ASSERT_NE(g_frame_targets[0]->handle, nullptr);
  EXPECT_EQ(gl.Count("CreateTexture"), 1u);
  EXPECT_EQ(g_frame_icon->Texture(), g_frame_targets[0]);

  DestroyFrameTargets(&gl);
  gl.ClearCalls();
  BeginOffscreenFrame(&gl);
  EXPECT_EQ(gl.Count("SetRenderTarget"), 0u);
}

}  // namespace
}  // namespace supervisortest
