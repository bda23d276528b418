// The frame-rate limit, the frame-rate text's statistics and the graph
// switches of the table Game.
#include "client/frame/framerate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gk/runcontrol.h"
#include "gk/supervisor/perfgraph.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/ctextdraw.h"
#include "lua/luastate.h"
#include "tests/lua/callresults.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/tempdir.h"

namespace {

using luatest::CallResults;

// Checks the frame-rate functions by calling them from a real Lua state and reading back the
// globals, the text and the config file they change. The base fixture works in a temporary
// directory and starts with no limit and no config.ini. The derived one adds a text, a graph and a
// recording driver with fixed counts, so frame times passed to UpdateFPSStats give exact numbers.
// The limit, the text and graph pointers and the supervisor are process globals, so the destructor
// resets them for the next test.
class FrameRateTest : public testing::Test {
 protected:
  FrameRateTest() : cd(dir.path()) {
    ApplyMaxFrameRate(0);
    // Goes after the reset above, so a file it may have left cannot pass for one the test wrote.
    std::filesystem::remove(dir.file("config.ini"));
    L = InitLua();
    RegisterFrameRateScriptFunctions(L);
  }
  ~FrameRateTest() override {
    ShutdownLua(L);
    ApplyMaxFrameRate(0);
    g_frame_rate_text = nullptr;
    g_frame_time_graph = nullptr;
    g_show_frame_rate_graph = 0;
    g_supervisor = nullptr;
  }
  std::string Config() const {
    std::ifstream in(dir.file("config.ini"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Also checks that the call returns no values. A failed ASSERT leaves only this helper, and the
  // calling test goes on.
  void Run(const std::string& expression) { ASSERT_EQ(CallResults(L, expression), "(none)") << expression; }

  kestest::TempDir dir;
  // Declared after dir, so it is destroyed first, before the directory it entered.
  kestest::ScopedChdir cd;
  lua_State* L = nullptr;
};

// The rows build on each other: written says whether the limit differs from the one the row before
// left, starting from 0. The interval is 1000 / limit in whole milliseconds, so 60 gives 16 and
// 2147483647 gives 0, the same as no limit.
TEST_F(FrameRateTest, TheLimitIsRaisedToFiveTruncatedAndWrittenWhenItChanges) {
  const struct {
    const char* argument;
    int32_t limit;
    int32_t intervalMs;
    bool written;
  } cases[] = {
      {"3", 5, 200, true},   {"5", 5, 200, false},           {"0", 0, 0, true},   {"60", 60, 16, true},
      {"60", 60, 16, false}, {"60.9", 60, 16, false},        {"-7", 0, 0, true},  {"'30'", 30, 33, true},
      {"{}", 0, 0, true},    {"1e300", 2147483647, 0, true}, {"0/0", 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    // Removed for each row, so the file exists afterwards only if this row wrote it.
    std::filesystem::remove(dir.file("config.ini"));
    Run(std::string("Game.SetMaxFramerate(") + c.argument + ")");
    EXPECT_EQ(CallResults(L, "Game.GetMaxFramerate()"), std::to_string(c.limit));
    EXPECT_EQ(g_frame_limit_ms, c.intervalMs);
    if (c.written) {
      EXPECT_NE(Config().find("maxframerate=" + std::to_string(c.limit)), std::string::npos) << Config();
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir.file("config.ini")));
    }
  }
}

class FrameStatsTest : public FrameRateTest {
 protected:
  FrameStatsTest() : text("") {
    text.Show(false);
    g_frame_rate_text = &text;
    g_frame_time_graph = &graph;
    supervisor.SetGraphicsDriver(&driver);
    g_supervisor = &supervisor;
    driver.Answer("GetDrawCount", int64_t{10});
    driver.Answer("GetTriangleCount", int64_t{1000});
    driver.Answer("GetVertexCount", int64_t{3000});
  }
  ~FrameStatsTest() override { supervisor.SetGraphicsDriver(nullptr); }
  float LastGraphY() const {
    const GKPrimitive* samples = graph.Samples();
    // Three floats per position; + 1 picks the y of the last sample.
    return samples->positions[3 * (PerfGraph::kSampleCount - 1) + 1];
  }

  kestest::RecordingGKGL driver;
  Supervisor supervisor;
  CTextDraw text;
  PerfGraph graph{100.0f, 10.0f, 0.1f, 0.7f, 0.1f};
};

TEST_F(FrameStatsTest, EveryQuarterSecondTheTextGetsTheRatesAndCounts) {
  Run("Game.ShowFPS()");
  EXPECT_TRUE(text.IsShown());
  // 0.0625 is exact in binary: three frames make 0.1875 s, short of the period, and the fourth
  // reaches exactly 0.25 s.
  for (int i = 0; i < 3; ++i) UpdateFPSStats(0.0625f);
  EXPECT_EQ(text.text, "");
  UpdateFPSStats(0.0625f);
  EXPECT_EQ(text.text, "16.0 fps, 16.0 high, 16.0 low, 10 draws, 1000 polys, 3000 verts, 16000 polys/s, 62.5 ms/f");
  // The next period: frames of 0.1 and 0.05 s and 0.125 s.
  UpdateFPSStats(0.1f);
  UpdateFPSStats(0.05f);
  UpdateFPSStats(0.125f);
  // Three frames in 0.275 s give 10.9 fps and 91.7 ms each; high is 1 / 0.05 and low 1 / 0.125.
  EXPECT_EQ(text.text, "10.9 fps, 20.0 high, 8.0 low, 10 draws, 1000 polys, 3000 verts, 10909 polys/s, 91.7 ms/f");
}

TEST_F(FrameStatsTest, ShowFPSClearsAndRestartsButToggleKeepsTheNumbers) {
  Run("Game.ShowFPS()");
  for (int i = 0; i < 4; ++i) UpdateFPSStats(0.0625f);
  ASSERT_NE(text.text, "");
  Run("Game.ShowFPS('ignored')");
  EXPECT_EQ(text.text, "");
  // Half a period before hiding and half after showing; had the toggle restarted it, the text
  // would still be empty at the end.
  UpdateFPSStats(0.0625f);
  UpdateFPSStats(0.0625f);
  Run("Game.HideFPS()");
  EXPECT_FALSE(text.IsShown());
  Run("Game.ToggleFPS()");
  EXPECT_TRUE(text.IsShown());
  UpdateFPSStats(0.0625f);
  UpdateFPSStats(0.0625f);
  // The four frames count together: the toggle did not restart the period.
  EXPECT_EQ(text.text.substr(0, 9), "16.0 fps,");
  Run("Game.ToggleFPS()");
  EXPECT_FALSE(text.IsShown());
}

TEST_F(FrameStatsTest, TheGraphSwitchesAndItsSamples) {
  const float before = LastGraphY();
  UpdateFPSStats(0.0625f);
  EXPECT_EQ(LastGraphY(), before);  // off
  const struct {
    const char* call;
    int32_t flag;
  } switches[] = {{"Game.ShowFPSgraph()", 1},
                  {"Game.ToggleFPSgraph()", 0},
                  {"Game.ToggleFPSgraph()", 1},
                  {"Game.HideFPSgraph(5)", 0},
                  {"Game.ShowFPSgraph({})", 1}};
  for (const auto& s : switches) {
    Run(s.call);
    EXPECT_EQ(g_show_frame_rate_graph, s.flag) << s.call;
  }
  UpdateFPSStats(0.0625f);
  // A frame of 0.0625 s is 16 fps, so y is (2 - 0.16) * 0.5 = 0.92.
  EXPECT_FLOAT_EQ(LastGraphY(), (2.0f - 16.0f / 100.0f) * 0.5f);
  // A frame of no time adds no sample.
  UpdateFPSStats(0.5f);
  const float half = LastGraphY();
  UpdateFPSStats(0.0f);
  EXPECT_EQ(LastGraphY(), half);
}

TEST_F(FrameRateTest, WithoutTheSessionsTextTheSwitchesDoNothing) {
  for (const char* call : {"Game.ShowFPS()", "Game.HideFPS()", "Game.ToggleFPS()"}) Run(call);
  // A full quarter second, so the period ends with no text to write to.
  UpdateFPSStats(0.25f);
}

}  // namespace
