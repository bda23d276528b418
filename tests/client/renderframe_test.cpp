// The frame: its steps in order, a frame whose scene cannot begin, the
// screen fade and the HUD's pending target.
#include "client/frame/renderframe.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/camera/camera.h"
#include "client/frame/frametargets.h"
#include "gk/gameclock.h"
#include "gk/supervisor/supervisor.h"
#include "iuplua5/radarhud.h"
#include "tests/client/frametrace.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

class RenderFrameTest : public testing::Test {
 protected:
  RenderFrameTest() {
    supervisor.SetGraphicsDriver(&driver);
    g_supervisor = &supervisor;
    clock.frameSeconds = 0.25f;
    g_game_clock = &clock;
    driver.ClearCalls();
    frameTrace.emplace(driver);
  }
  ~RenderFrameTest() override {
    frameTrace.reset();
    g_game_clock = nullptr;
    g_screen_fade = ScreenFade{};
    g_tiled_benchmark = 0;
    g_tile_pass_complete = 0;
    g_draw_calls = 0;
    supervisor.SetGraphicsDriver(nullptr);
    g_supervisor = nullptr;
  }
  // The frame's list, driver slots of no interest left out.
  std::vector<std::string> Trace() { return frameTrace->Kept(); }

  kestest::RecordingGKGL driver;
  Supervisor supervisor;
  GameClock clock;
  RadarHUD hud;
  std::optional<FrameTrace> frameTrace;
  TracedDialog dialog;
};

TEST_F(RenderFrameTest, AFrameRunsItsStepsInOrder) {
  hud.m_showRadar = 1;
  EXPECT_EQ(RenderFrame(), 1);
  const std::vector<std::string> expected = {
      "SetFarPlane", "BeginScene", "Clear",
      // The shadow pass, with no shadow maps to draw.
      "LoadIdentity",
      // The scene passes: an empty scene.
      "LoadIdentity", "GetViewport", "SetAspect", "LoadIdentity", "Clear", "GetFarPlane", "SetFarPlane", "SetFarPlane",
      // The HUD over the scene: it finds the viewport it draws in.
      "GetViewport",
      // The dialogs.
      "Clear", "GetViewport", "SetViewport", "SetViewport", "SetRenderTarget", "GetDrawCount", "EndScene", "Present"};
  EXPECT_EQ(Trace(), expected);
  // The HUD ran its frame.
  EXPECT_EQ(hud.m_runningTime, 0.25f);
}

TEST_F(RenderFrameTest, AFrameWhoseSceneCannotBeginStillAdvancesAndIsHandedOver) {
  driver.Answer("BeginScene", int64_t{0});
  EXPECT_EQ(RenderFrame(), 0);
  hud.m_showRadar = 1;
  const std::vector<std::string> expected = {"SetFarPlane", "BeginScene", "Present"};
  EXPECT_EQ(Trace(), expected);
}

TEST_F(RenderFrameTest, TiledFramesFlushUntilThePassIsComplete) {
  g_tiled_benchmark = 1;
  RenderFrame();
  EXPECT_EQ(driver.Count("Flush"), 1u);
  EXPECT_EQ(driver.Count("Present"), 0u);
  g_tile_pass_complete = 1;
  RenderFrame();
  EXPECT_EQ(driver.Count("Present"), 1u);
  EXPECT_EQ(g_tile_pass_complete, 0);
}

TEST_F(RenderFrameTest, FadesRunTheirAlphaAndStopDrawingAtTheirEnd) {
  struct Case {
    float from, to, duration, elapsed;
    float alpha;  // below 0: nothing drawn
  };
  const Case cases[] = {
      {0, 1, 2, 1, 0.5f},     {0, 1, 2, 2, -1},     {1, 0, 1, 0.25f, 0.75f},
      {1, 0, 1, 1, -1},       {-1, 1, 2.5f, 0, -1},  // below 0 at first: nothing
      {1, -1, 1.5f, 0, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    StartScreenFade(c.from, c.to, c.duration);
    g_screen_fade.elapsed = c.elapsed;
    frameTrace->Clear();
    DrawScreenFade(&driver);
    const bool drawn = !Trace().empty();
    EXPECT_EQ(drawn, c.alpha >= 0);
    if (drawn) {
      EXPECT_FLOAT_EQ(g_screen_fade.icon->Color()[3], c.alpha);
    }
  }
  ASSERT_TRUE(g_screen_fade.icon);
  EXPECT_FLOAT_EQ(g_screen_fade.icon->width, 1920.0f);
  EXPECT_EQ(g_screen_fade.icon->MaterialFlags(), 33u | GKIcon::kMaterialFlags2D);
}

TEST_F(RenderFrameTest, TheFadeModeChoosesWhereItIsDrawnAndTheFrameAdvancesIt) {
  hud.m_showRadar = 1;
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    StartScreenFade(1, 0, 1);
    g_screen_fade.mode = mode;
    frameTrace->Clear();
    RenderFrame();
    EXPECT_FLOAT_EQ(g_screen_fade.elapsed, 0.25f);
    std::vector<std::string> got = Trace();
    auto at = [&](const char* name) { return std::find(got.begin(), got.end(), name) - got.begin(); };
    // The black picture: its material, its strip, the material taken back
    // (the frame draws nothing else here).
    const auto fade = at("DrawPrimitive") - 1;
    ASSERT_LT(fade + 2, static_cast<long>(got.size()));
    EXPECT_EQ(std::vector<std::string>(got.begin() + fade, got.begin() + fade + 3),
              (std::vector<std::string>{"SetMaterial", "DrawPrimitive", "SetMaterial"}));
    if (mode == 1) {
      // Straight after the scene, before the radar's 3-D part.
      EXPECT_EQ(got[static_cast<size_t>(fade + 3)], "GetViewport");
    } else {
      // After the dialogs (the offset dialog's viewport put back).
      EXPECT_EQ(fade, at("SetViewport") + 2);
    }
  }
}

TEST_F(RenderFrameTest, APendingTargetIsTakenWithinItsGraceOrDropped) {
  // Without an object engine the check takes a key of owner 0 (no object
  // and no owner) and refuses any other.
  struct Case {
    ObjectKey previous;
    int takenOnFrame;  // -1: never
    ObjectKey target, previousAfter;
  };
  const Case cases[] = {{MakeObjectKey(0, 7), 0, MakeObjectKey(0, 7), 0},
                        {MakeObjectKey(5, 7), -1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.previous);
    hud.m_target = 0;
    hud.m_previousTarget = c.previous;
    hud.m_reacquireTime = 1.0f;  // four frames of 0.25 s
    for (int frame = 0; frame < 6; ++frame) {
      UpdateHUDTarget(0.25f);
      EXPECT_EQ(hud.m_target, c.takenOnFrame >= 0 && frame >= c.takenOnFrame ? c.target : 0u) << frame;
      // The pending target stays while its grace runs, and goes with it.
      if (c.takenOnFrame < 0) {
        EXPECT_EQ(hud.m_previousTarget, frame < 4 ? c.previous : 0u) << frame;
      }
    }
    EXPECT_EQ(hud.m_target, c.target);
    EXPECT_EQ(hud.m_previousTarget, c.previousAfter);
    hud.SetTarget(0);
  }
}

TEST_F(RenderFrameTest, WithTheOverlayHiddenTheDrawCountIsAddedOnce) {
  driver.Answer("GetDrawCount", int64_t{12});
  RenderFrame();
  RenderFrame();
  EXPECT_EQ(driver.Count("GetDrawCount"), 2u);
  EXPECT_EQ(g_draw_calls, 24u);
}

}  // namespace
