#include "client/mainloop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "client/base/commandfile.h"
#include "client/base/luaevents.h"
#include "client/base/lualog.h"
#include "client/base/sessioncvars.h"
#include "client/frame/benchmark.h"
#include "client/frame/framelimiter.h"
#include "client/input/configsave.h"
#include "client/input/inputmanager.h"
#include "client/session/demoplayback.h"
#include "gk/event.h"
#include "gk/gameclock.h"
#include "gk/gamelog.h"
#include "gk/runcontrol.h"
#include "gk/supervisor/supervisor.h"
#include "include/driverdescriptor.h"
#include "lua/base/luapcall.h"
#include "lua/luastate.h"
#include "objectengine/oe.h"
#include "platform/clock.h"
#include "tests/client/sessiontest.h"
#include "tests/support/postedquit.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/tempdir.h"

namespace {

using kestest::RecordingGKGL;
using sessiontest::CallTrace;

int LuaTrace(lua_State* L) {
  CallTrace::Add(luaL_checkstring(L, 1));
  return 0;
}

void RunLua(lua_State* L, const char* code) { ASSERT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1); }

// A session's pieces for the frame: a driver behind the supervisor, the
// session clock on a frozen platform clock, and the object engine at the
// session's step of 64 ms.
class FrameTest : public testing::Test {
 protected:
  FrameTest() : m_frozen((plat::FreezeClock(100000), true)) {
    supervisor.SetGraphicsDriver(&driver);
    g_supervisor = &supervisor;
    g_game_clock = &clock;
    engine.m_StepMs = 64;
    engine.m_StepSeconds = 0.064f;
    g_object_engine = &engine;
    g_simulated_seconds = 0;
  }
  ~FrameTest() override {
    if (LuaState) {
      lua_close(LuaState);
      LuaState = nullptr;
    }
    g_supervisor = nullptr;
    g_game_clock = nullptr;
    g_object_engine = nullptr;
    g_stop_requested.store(0);
    g_pending_video_driver = nullptr;
    g_demo_playing = 0;
    plat::ThawClock();
  }

  // A bare Lua state with the global trace(name).
  lua_State* OpenLua() {
    LuaState = luaL_newstate();
    luaL_openlibs(LuaState);
    lua_register(LuaState, "trace", LuaTrace);
    return LuaState;
  }

  bool m_frozen;
  RecordingGKGL driver;
  Supervisor supervisor;
  GameClock clock;
  ObjectEngine engine;
  CallTrace trace;
};

TEST_F(FrameTest, TheSimulationCatchesTheEngineUpInItsOwnStepsOrJumps) {
  struct Case {
    int32_t clock;
    int32_t engine;
    size_t steps;
    int32_t engineAfter;
  };
  const Case cases[] = {
      {100010, 40000, 1, 100064},                           // more than 50000 ms behind: jump to 100000
      {41000, 40000, 16, 41024},                            // 1000 ms behind: 16 steps, 24 ms ahead
      {40000, 40000, 1, 40064},                             // equal: one step
      {40000, 40001, 0, 40001},                             // already ahead: none
      {150000, 100000, 782, 150048},                        // 50000 ms behind is still caught up
      {100010, 160000, 1, 100064},                          // far ahead: jump back
      {INT32_MIN + 10, INT32_MAX - 53, 2, INT32_MIN + 74},  // across the wrap
  };
  for (const Case& c : cases) {
    clock.time = c.clock;
    engine.m_TimeMs = c.engine;
    const double before = g_simulated_seconds;
    trace.Take();
    RunSimulation();
    // Each step adds its length to the simulated time.
    EXPECT_EQ(engine.m_TimeMs, c.engineAfter) << c.clock;
    EXPECT_NEAR(g_simulated_seconds - before, 0.064 * c.steps, 1e-3) << c.clock;
  }
  // The step length is the engine's.
  engine.m_StepMs = 32;
  clock.time = 1000;
  engine.m_TimeMs = 1000 - 96;
  RunSimulation();
  EXPECT_EQ(engine.m_TimeMs, 1032);
}

// Observes the reactor's pass and the saving of "wgaf.cfg" in the trace.
struct TracedPoll : Poll_Event {
  void Poll() override { CallTrace::Add("ProcessEvents"); }
};
struct TracedInput : InputManager {
  int SaveBindings(FILE*) override {
    CallTrace::Add("SaveConfigIfDirty");
    return 1;
  }
};

TEST_F(FrameTest, AFrameRunsItsStepsInTheirOrder) {
  // The playback's stop sets the cockpit view from the cvar other tests move.
  g_cvars.fov = 75.0f;
  kestest::TempDir dir;
  kestest::ScopedChdir in(dir.path());
  EventManager events;
  TracedPoll poll;
  events.AddPollEvent(&poll);
  TracedInput input;
  TheInputManager = &input;
  ConfigLoaded = true;
  ConfigDirty = true;
  g_demo_playing = 1;
  RunLua(OpenLua(), "function OnIdle(s) trace(string.format('OnIdle %.3f', s)) end");
  // The change asks for the driver already chosen: nothing to switch.
  DriverDescriptor wanted{};
  supervisor.SetGraphicsDriver(&driver, &wanted);
  g_pending_video_driver = &wanted;
  // The engine is one step ahead: only the clock's tick brings it a step.
  clock.Reset(5000);
  engine.m_TimeMs = 5064;
  plat::StepClock(64);
  driver.ClearCalls();
  g_warmup_frames = 1;

  RunFrame();

  EXPECT_EQ(g_warmup_frames, 0);  // the frame was the benchmark's first
  EXPECT_EQ(trace.Take(), (std::vector<std::string>{"ProcessEvents", "SaveConfigIfDirty", "OnIdle 0.064"}));
  // No recording was open: the step ended the playback.
  EXPECT_EQ(g_demo_playing, 0);
  EXPECT_EQ(engine.m_TimeMs, 5128);
  EXPECT_EQ(g_pending_video_driver, nullptr);
  EXPECT_FALSE(ConfigDirty);
  // The frame drew the scene into the back buffer (no frame target was made
  // here) and presented it.
  // The scene passes' own lines between are checked with the passes.
  const std::vector<std::string> calls = driver.Calls();
  ASSERT_GE(calls.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 5),
            (std::vector<std::string>{"SetFarPlane(20000)", "SetLookAt(0, (0 0 0), (0 0 1), (0 1 0))",
                                      "SetLookAt(2, (0 0 0), (0 0 1), (0 1 0))", "BeginScene()", "Clear(7)"}));
  // The playback's stop gives the input focus back and sets the cockpit
  // camera after the frame was presented.
  EXPECT_EQ(std::vector<std::string>(calls.end() - 7, calls.end()),
            (std::vector<std::string>{"Clear(6)", "SetRenderTarget(null, 0)", "GetDrawCount()", "EndScene()",
                                      "Present()", "SetMouseCapture(1)", "SetFieldOfView(75)"}));
  events.RemovePollEvent(&poll);
  TheInputManager = nullptr;
  // Installed without a descriptor, the driver stays the test's at the end.
  supervisor.SetGraphicsDriver(&driver);
  ConfigLoaded = false;
}

// A modal popup runs the main loop nested, with a leave request of its own:
// it ends that loop only, so an outer loop's request set while an inner one
// runs ends the outer once the inner has returned; a stop request ends
// every level.
TEST_F(FrameTest, NestedMainLoopsLeaveOnTheirOwnRequestAndAllStop) {
  LuaState = InitLua();
  lua_register(LuaState, "trace", LuaTrace);
  // The nested loops' leave requests, outermost first.
  static std::vector<LoopLeave*> running;
  running.clear();
  lua_register(LuaState, "RunModal", [](lua_State*) {
    LoopLeave leave;
    running.push_back(&leave);
    MainLoop(&leave);
    running.pop_back();
    CallTrace::Add("modal returned");
    return 0;
  });
  lua_register(LuaState, "LeaveModal", [](lua_State* L) {
    running.at(static_cast<size_t>(luaL_checkinteger(L, 1)) - 1)->requested = true;
    return 0;
  });
  lua_register(LuaState, "Depth", [](lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(running.size()) + 1);
    return 1;
  });
  RunLua(LuaState, R"(
    frames = 0
    function OnIdle()
      frames = frames + 1
      local frame = frames
      trace('frame ' .. frame .. ' at ' .. Depth())
      if frame == 2 or frame == 3 or frame == 7 then RunModal() end
      if frame == 4 then LeaveModal(1) end
      if frame == 6 then LeaveModal(2) end
      if frame == 8 then Game.Quit() end
    end)");
  trace.Take();

  MainLoop();

  std::vector<std::string> frames;
  for (const std::string& name : trace.Take())
    if (name.rfind("frame", 0) == 0 || name == "modal returned") frames.push_back(name);
  EXPECT_EQ(frames, (std::vector<std::string>{"frame 1 at 1", "frame 2 at 1", "frame 3 at 2", "frame 4 at 3",
                                              "frame 5 at 3", "frame 6 at 3", "modal returned", "modal returned",
                                              "frame 7 at 1", "frame 8 at 2", "modal returned"}));
  EXPECT_EQ(g_stop_requested.load(), 1);
  // Single-threaded the loop pumps the window and replays itself each turn:
  // the outer loop's four turns (frames 1, 2 and 7, and the stop), the
  // first popup's two (frame 3 and its leave), the second's four (frames 4
  // to 6 and its leave), the third's two (frame 8 and the stop).
  EXPECT_EQ(driver.Count("ProcessInput"), 12u);
  EXPECT_EQ(driver.Count("PumpMessages"), 12u);
  EXPECT_EQ(driver.Count("ProcessCommands"), 12u);
  ShutdownLua(LuaState);
  LuaState = nullptr;
}

TEST_F(FrameTest, TheLoopEndsWhenTheWindowIsGoneOrThereIsNoDriver) {
  driver.Answer("PumpMessages", int64_t{1});
  driver.Answer("PumpMessages", int64_t{0});
  MainLoop();
  EXPECT_EQ(driver.Count("PumpMessages"), 2u);
  // One frame ran: it drew once.
  EXPECT_EQ(driver.Count("BeginScene"), 1u);
  // Posted again for the loops outside this one.
  EXPECT_TRUE(kestest::TakePostedQuit());

  supervisor.SetGraphicsDriver(nullptr);
  MainLoop();
  EXPECT_EQ(driver.Count("BeginScene"), 1u);
  EXPECT_TRUE(trace.Take().empty());
}

TEST_F(FrameTest, OnIdleGetsTheFrameSecondsAndAMissingOneIsSkipped) {
  CallOnIdle(0.5f);  // no Lua state
  lua_State* L = OpenLua();
  CallOnIdle(0.5f);  // no OnIdle
  RunLua(L, "OnIdle = 3");
  CallOnIdle(0.5f);
  RunLua(L, "function OnIdle(s, extra) trace('OnIdle ' .. s .. ' ' .. tostring(extra)) end");
  CallOnIdle(0.25f);
  EXPECT_EQ(trace.Take(), std::vector<std::string>{"OnIdle 0.25 nil"});
}

TEST(FrameLimiter, PadsFramesToTheLimitOnASteppedClock) {
  plat::FreezeClock(1000);
  GameClock clock;
  static std::vector<uint32_t> slept;
  slept.clear();
  FrameLimiter limiter([](uint32_t ms) {
    slept.push_back(ms);
    plat::StepClock(ms);
  });
  const int32_t limit = 1000 / 50;  // "maxframerate" 50
  limiter.EndFrame(clock, limit);   // the first frame is measured from itself
  std::vector<int32_t> lengths;
  for (uint32_t work : {5u, 12u, 25u, 20u, 0u}) {
    const int32_t start = clock.Now();
    plat::StepClock(work);
    limiter.EndFrame(clock, limit);
    lengths.push_back(clock.Now() - start);
  }
  EXPECT_EQ(lengths, (std::vector<int32_t>{20, 20, 25, 20, 20}));
  EXPECT_EQ(slept, (std::vector<uint32_t>{20, 15, 8, 20}));

  // A clock that was set back waits for nothing; no limit, no waiting.
  slept.clear();
  clock.Reset(clock.time - 5000);
  limiter.EndFrame(clock, limit);
  limiter.EndFrame(clock, 0);
  EXPECT_TRUE(slept.empty());
  plat::ThawClock();
}

// The console log on a buffered stream of standard error: the line is seen
// only when the stream is flushed.
class BufferedLog : public GameLog {
 public:
  BufferedLog() : m_file(fdopen(dup(2), "w")) {
    static char buffer[4096];
    std::setvbuf(m_file, buffer, _IOFBF, sizeof buffer);
  }
  void Write(const char* text) override { std::fputs(text, m_file); }

 private:
  FILE* m_file;
};

TEST(RunFrameDeathTest, AFailedVideoDriverChangeEndsTheProcessWithTheLogFlushed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static BufferedLog log;
        g_game_log = &log;
        static DriverDescriptor wanted{};
        g_pending_video_driver = &wanted;
        g_supervisor = nullptr;
        RunFrame();
      },
      testing::ExitedWithCode(255), "Can't set video driver!\n");
}

// In the program the log is the scripts' one, which keeps lines until the
// frame's script step: a failed change ends the process before that step,
// and the lines waiting then (the reason among them) still reach the run's
// log, in order. Standard output is the log; the death test reads standard
// error, so the one is the other here.
TEST(RunFrameDeathTest, AFailedVideoDriverChangeWritesTheLinesWaitingForTheScripts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        LuaState = luaL_newstate();
        static LuaLog log;
        g_game_log = &log;
        LogPrintf(g_game_log, "a line from before the switch\n");
        static DriverDescriptor wanted{};
        g_pending_video_driver = &wanted;
        g_supervisor = nullptr;
        RunFrame();
      },
      testing::ExitedWithCode(255), "a line from before the switch\n[^!]*Can't set video driver!\n");
}

}  // namespace
