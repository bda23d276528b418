// The frame target shown in the window by the plug-in: what was drawn into
// the 1920 x 1080 target appears letterboxed in a 1280 x 1024 window, one
// tile of it in tiled mode, and the black screen fade darkens it.
#include <array>
#include <memory>

#include "client/frame/renderframe.h"
#include "gk/supervisor/frametargets.h"
#include "gk/supervisor/supervisor.h"
#include "tests/drivers64/rastermill/materialfixture.h"
#include "tests/drivers64/rastermill/supervisorfixture.h"
#include "tests/support/tempdir.h"

namespace rmtest {
namespace {

using Rgb = std::array<int, 3>;

class FramePixelsTest : public SupervisorPixelTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    DestroyDriver();
    SetOutputModes({{1280, 1024}});
    m_d = MakeDriverWithMode(0);
    ASSERT_NE(m_d->Device(), nullptr);
    ASSERT_EQ(m_d->m_width, 1280);
    ASSERT_EQ(m_d->m_height, 1024);
    MakeSupervisor();
    CreateFrameTargets(m_d);
    ASSERT_NE(g_frame_targets[0], nullptr);
    ASSERT_NE(g_frame_targets[0]->handle, nullptr);
  }
  void TearDown() override {
    g_screen_fade = ScreenFade{};
    g_tiled_benchmark = 0;
    g_tiled_benchmark_grid_size = 4;
    g_tile_index = 0;
    g_tile_pass_complete = 0;
    if (m_supervisor) DestroyFrameTargets(m_d);
    SupervisorPixelTest::TearDown();
  }

  void ClearTo(float r, float g, float b) {
    m_d->SetClearColor(r, g, b, 1);
    ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
  }
  // The window black, then the frame target cleared to the colour.
  void StartFrame(float r, float g, float b) {
    m_d->SetRenderTarget(nullptr, 0);
    ClearTo(0, 0, 0);
    BeginOffscreenFrame(m_d);
    ClearTo(r, g, b);
  }

  // The window's pixels, read with LockFrame.
  struct Locked {
    const uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    Rgb At(int x, int y) const {
      const uint8_t* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch) + 4 * static_cast<size_t>(x);
      return {p[2], p[1], p[0]};
    }
  };
  Locked Lock() {
    Locked frame;
    frame.pixels = static_cast<const uint8_t*>(m_d->LockFrame(&frame.pitch));
    EXPECT_NE(frame.pixels, nullptr);
    EXPECT_GE(frame.pitch, 4 * 1280);
    return frame;
  }
};

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};

TEST_F(FramePixelsTest, TheFrameTargetFillsTheLetterboxAndLeavesTheBarsBlack) {
  StartFrame(1, 0, 0);
  PresentOffscreenFrame(m_d);
  const Locked frame = Lock();
  ASSERT_NE(frame.pixels, nullptr);
  // The letterbox is 1280 x 720 at (0, 152): its corners and centre red,
  // the rows just outside it black.
  for (const auto& [x, y] : {std::pair{0, 152}, {1279, 152}, {0, 871}, {1279, 871}, {640, 512}})
    EXPECT_EQ(frame.At(x, y), kRed) << x << "," << y;
  for (const auto& [x, y] : {std::pair{0, 0}, {640, 151}, {1279, 151}, {0, 872}, {640, 1023}, {1279, 1023}})
    EXPECT_EQ(frame.At(x, y), kBlack) << x << "," << y;
  m_d->UnlockFrame();
}

TEST_F(FramePixelsTest, ATiledFrameShowsTheWholeTargetInItsTileOnly) {
  g_tiled_benchmark = 1;
  g_tiled_benchmark_grid_size = 2;
  g_tile_index = 3;  // bottom right: 640 x 360 at (640, 512)
  StartFrame(1, 0, 0);
  PresentOffscreenFrame(m_d);
  const Locked frame = Lock();
  ASSERT_NE(frame.pixels, nullptr);
  for (const auto& [x, y] : {std::pair{640, 512}, {1279, 871}, {960, 700}})
    EXPECT_EQ(frame.At(x, y), kRed) << x << "," << y;
  for (const auto& [x, y] : {std::pair{639, 700}, {960, 511}, {320, 300}, {960, 872}})
    EXPECT_EQ(frame.At(x, y), kBlack) << x << "," << y;
  m_d->UnlockFrame();
  EXPECT_EQ(g_tile_pass_complete, 1);
}

TEST_F(FramePixelsTest, TheScreenFadeDarkensTheFrameByItsAlpha) {
  StartFrame(1, 1, 1);
  StartScreenFade(0, 1, 2);
  g_screen_fade.elapsed = 1;  // halfway: black at alpha 0.5
  DrawScreenFade(m_d);
  PresentOffscreenFrame(m_d);
  const Locked frame = Lock();
  ASSERT_NE(frame.pixels, nullptr);
  for (const auto& [x, y] : {std::pair{0, 152}, {1279, 871}, {640, 512}}) {
    const Rgb grey = frame.At(x, y);
    for (int c : grey) EXPECT_NEAR(c, 128, 2) << x << "," << y;
  }
  EXPECT_EQ(frame.At(640, 100), kBlack);
  m_d->UnlockFrame();
}

}  // namespace
}  // namespace rmtest
