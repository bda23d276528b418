// The scripts' side of the frame targets: the resolution switch and the
// tile grid.
#include "client/frame/frametargets.h"

#include <gtest/gtest.h>

#include "gk/supervisor/supervisor.h"
#include "lua/base/luapcall.h"
#include "lua/luastate.h"
#include "tests/client/clienttest.h"
#include "tests/lua/callresults.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/tempdir.h"

namespace {

using luatest::CallResults;

// Member order matters here: the folder is made before the working directory moves into it.
// Destruction runs in reverse, so the directory is left before the folder goes.
class FrameTargetScripts : public testing::Test {
 protected:
  FrameTargetScripts() : cd(dir.path()) {
    supervisor.SetGraphicsDriver(&driver);
    g_supervisor = &supervisor;
    driver.m_width = 1280;
    driver.m_height = 1024;
    L = InitLua();
    LuaState = L;
    RegisterFrameTargetScriptFunctions(L);
    // This stub stands in for the scripts' HUD code, so the global "reloads" counts how often a
    // switch called it.
    luaL_dostring(L, "reloads = 0; function HUDReload() reloads = reloads + 1 end");
  }
  // The resolution and grid size are globals that outlive the fixture, so they return to 0 and 4
  // for the next test. The targets are destroyed while the driver, a member, still exists.
  ~FrameTargetScripts() override {
    LuaState = nullptr;
    ShutdownLua(L);
    DestroyFrameTargets(&driver);
    g_frame_resolution = 0;
    g_tiled_benchmark_grid_size = 4;
    supervisor.SetGraphicsDriver(nullptr);
    g_supervisor = nullptr;
  }

  kestest::TempDir dir;
  kestest::ScopedChdir cd;
  kestest::RecordingGKGL driver;
  Supervisor supervisor;
  lua_State* L = nullptr;
};

TEST_F(FrameTargetScripts, TheBufferSizeSwitchesTargetsRenewsTheBackgroundAndReloadsTheHUD) {
  CreateFrameTargets(&driver);
  struct Case {
    const char* argument;
    int32_t resolution;
    const char* reloads;
  };
  // The cases share one state and their order counts: "0.5" reloads the HUD only because the first
  // case left resolution 1, and the reload count carries on from case to case.
  const Case cases[] = {
      {"1", 1, "1"},    // a new width: the other target, a fresh "BGBUFFER", the HUD reloaded
      {"'1'", 1, "1"},  // the same width: nothing more
      {"2", 1, "1"},    // no such resolution: refused
      {"-1", 1, "1"},
      {"0.5", 0, "2"},  // truncated to 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    // Without this the front() and Count() checks below would also see calls made by
    // CreateFrameTargets.
    driver.ClearCalls();
    EXPECT_EQ(CallResults(L, std::string("Game.SetBufferSize(") + c.argument + ")"), "(none)");
    EXPECT_EQ(g_frame_resolution, c.resolution);
    EXPECT_EQ(CallResults(L, "reloads"), c.reloads);
    if (std::string(c.argument) == "1") {
      EXPECT_EQ(driver.CallsNamed("SetRenderTarget").front(),
                "SetRenderTarget(" + driver.NameOf(g_frame_targets[1]->handle) + ", 0)");
      EXPECT_EQ(g_frame_icon->Texture(), g_frame_targets[1]);
      EXPECT_EQ(driver.Count("CreateTexture"), 1u);  // the background copy
    }
  }
}

// Past its bound the grid's count of tiles would pass what an int holds.
TEST_F(FrameTargetScripts, TheTileGridIsTruncatedNeverNegativeAndHeldToItsBound) {
  // 46341 squared is 2147488281, just past 2147483647, the largest 32-bit int.
  const std::pair<const char*, const char*> cases[] = {{"6", "6"},       {"2.9", "2"},       {"-3", "0"},
                                                       {"'5'", "5"},     {"{}", "0"},        {"2160", "2160"},
                                                       {"2161", "2160"}, {"46341", "2160"}, {"1e12", "2160"}};
  clienttest::CapturedLog log;
  for (const auto& [argument, stored] : cases) {
    SCOPED_TRACE(argument);
    EXPECT_EQ(CallResults(L, std::string("Game.SetTileGridSize(") + argument + ")"), "(none)");
    EXPECT_EQ(CallResults(L, "Game.GetTileGridSize()"), stored);
  }
  // Only 2161, 46341 and 1e12 log a line; 2160 is the bound itself and passes silently. Index 1 is
  // therefore the line for 46341.
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[1], "SetTileGridSize: a grid of 46341 tiles a side is more than 2160; 2160 is taken\n");
}

}  // namespace
