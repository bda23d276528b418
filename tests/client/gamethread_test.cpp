// The session run, single-threaded and with the game thread: start-up and
// teardown in their order, the main loop, and the ways a run ends.
#include "client/gamethread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "client/base/commands.h"
#include "client/base/luaevents.h"
#include "client/input/inputactions.h"
#include "client/input/inputmanager.h"
#include "client/mainloop.h"
#include "client/mainwindowproc.h"
#include "client/session/clientengine.h"
#include "gk/fx/fxinfo.h"
#include "gk/gamelog.h"
#include "gk/progressticker.h"
#include "gk/runcontrol.h"
#include "gk/startupglobals.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/gmouse.h"
#include "iuplua5/radarhud.h"
#include "lua/base/luapcall.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/threads.h"
#include "platform/windowinput.h"
#include "tests/client/sessiontest.h"
#include "tests/support/stdoutcapture.h"
#include "tests/support/tempdir.h"

namespace {

using sessiontest::CallTrace;
using sessiontest::TestWindow;
using sessiontest::WindowDriver;

int LuaTrace(lua_State* L) {
  CallTrace::Add(luaL_checkstring(L, 1));
  return 0;
}

// The window a script closes (CloseWindow()), as a player's click on its
// close box would.
plat::WindowHandle g_windowToClose = 0;

int LuaCloseWindow(lua_State*) {
  plat::InjectCloseRequest(g_windowToClose);
  return 0;
}

// The loop a modal popup runs, nested in the script's call, as the
// toolkit's popup runs it.
int LuaNestedLoop(lua_State*) {
  MainLoop();
  return 0;
}

int LuaFireNilEvent(lua_State*) {
  FireLuaEvent(nullptr);
  return 0;
}

// The trace without the loading screens' drawing (all of it comes before
// the session's start of the benchmark mode).
std::vector<std::string> WithoutLoadingScreens(const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  bool loading = true;
  for (const std::string& name : names) {
    if (name == "ProcessEvent STARTBENCHMARKMODE") loading = false;
    if (loading && name == "CTextDraw::Draw") continue;
    kept.push_back(name);
  }
  return kept;
}

// The driver's calls after the last frame of a loading screen (the frames
// that clear only colour and depth).
std::vector<std::string> AfterLoadingScreens(const std::vector<std::string>& calls) {
  auto last = std::find(calls.rbegin(), calls.rend(), "Clear(3)");
  if (last == calls.rend()) return calls;
  auto present = std::find(last.base(), calls.end(), "Present()");
  return std::vector<std::string>(present == calls.end() ? present : present + 1, calls.end());
}

// A session run in a folder of its own whose "wgaf.cfg" holds one "set"
// line: the test's "set" command runs during the run's quiet first run of
// the file, on the thread that runs the session, with the session's Lua state
// made. There the test's script part is loaded and the test's hook runs. The
// session's full run of the file only leaves its mark in the trace.
class SessionRun : public testing::Test {
 protected:
  SessionRun() : in(dir.path()) {
    dir.write("wgaf.cfg", "set hook 1\n");
    // An interface script the run can load: a run without one ends at once.
    dir.write("ko/ko.lua", "");
    DeleteCommandList();
    LinkCommand(new CommandFunc("set", &SessionRun::Set, reinterpret_cast<intptr_t>(this)));
    g_game_log = new GameLog;
    g_fxinfo = new FXInfo;
    ResetStartupGlobals();
  }
  ~SessionRun() override {
    DeleteCommandList();
    g_supervisor = nullptr;
    delete g_fxinfo;
    g_fxinfo = nullptr;
    delete g_game_log;
    g_game_log = nullptr;
    g_stop_requested.store(0);
    g_player_char_id = 0;
    ResetStartupGlobals();
  }

  static void Set(const CommandArgs&, intptr_t fixed) {
    auto* self = reinterpret_cast<SessionRun*>(fixed);
    // The session's full run of the file comes after its loading.
    if (!CommandQuietMode) {
      CallTrace::Add("wgaf.cfg set, full run");
      return;
    }
    CallTrace::Add("wgaf.cfg set");
    lua_register(LuaState, "trace", LuaTrace);
    lua_register(LuaState, "FireNilEvent", LuaFireNilEvent);
    lua_register(LuaState, "CloseWindow", LuaCloseWindow);
    lua_register(LuaState, "NestedLoop", LuaNestedLoop);
    if (luaL_dostring(LuaState, self->script.c_str()) != 0) ADD_FAILURE() << lua_tostring(LuaState, -1);
    if (self->hook) self->hook();
  }

  // Everything stays equal from frame to frame on a frozen clock.
  struct FrozenClock {
    FrozenClock() { plat::FreezeClock(50000); }
    ~FrozenClock() { plat::ThawClock(); }
  } frozen;
  kestest::TempDir dir;
  kestest::ScopedChdir in;
  std::string script;
  std::function<void()> hook;
  CallTrace trace;
};

// Lua reports events and frames into the trace and quits in its third frame.
constexpr const char* kThreeFrames = R"(
  frames = 0
  function ProcessEvent(name) trace('ProcessEvent ' .. tostring(name)) end
  function OnIdle()
    frames = frames + 1
    trace('OnIdle ' .. frames)
    if frames == 1 then FireNilEvent() end
    if frames == 2 then Game.SetPlayerCharId('12') end
    if frames == 3 then Game.Quit() end
  end)";

TEST_F(SessionRun, SingleThreadedTheSessionStartsRunsItsFramesAndIsTakenDownInOrder) {
  kestest::RecordingGKGL driver;
  driver.SetMode(0, "test");
  Supervisor supervisor;
  supervisor.SetGraphicsDriver(&driver);
  g_supervisor = &supervisor;
  script = kThreeFrames;

  ASSERT_EQ(OpenGameWindow(), 0);
  EXPECT_EQ(RunGame(), 0);

  // The loading screens' drawing is theirs to check: left out here.
  std::vector<std::string> expected = {
      // Rendering starts on the game thread.
      "wgaf.cfg set",
      // This run has no materials or effect components files: each
      // missing file is reported to the console, which the scripts see.
      "ProcessEvent CHAT_MSG_PRINT", "ProcessEvent CHAT_MSG_PRINT",
      // Nor the images the game thread's loading screen and the HUD
      // show (a logo, the HUD's aim and navigation marks): each missing
      // image is reported once.
      "ProcessEvent CHAT_MSG_PRINT", "ProcessEvent CHAT_MSG_PRINT", "ProcessEvent CHAT_MSG_PRINT",
      // The session's Init.
      "wgaf.cfg set, full run",
      //
      "ProcessEvent STARTBENCHMARKMODE",
      // The gamepad keys' defaults name five commands this run lacks: each
      // is reported to the console, which the scripts see at the first
      // frame's script step; so is the loading screen's next missing
      // picture.
      "ProcessEvent CHAT_MSG_PRINT", "ProcessEvent CHAT_MSG_PRINT", "ProcessEvent CHAT_MSG_PRINT",
      "ProcessEvent CHAT_MSG_PRINT", "ProcessEvent CHAT_MSG_PRINT", "ProcessEvent CHAT_MSG_PRINT"};
  // A frame shows as its OnIdle.
  for (int frame = 1; frame <= 3; ++frame) {
    expected.push_back("OnIdle " + std::to_string(frame));
    if (frame == 1) expected.push_back("ProcessEvent nil");
  }
  // The engine objects were not made here: the game's end frees only the
  // effects database the test made.
  EXPECT_EQ(WithoutLoadingScreens(trace.Take()), expected);
  EXPECT_EQ(g_radar_hud, nullptr);

  // The driver was pumped and replayed by the loop itself and drew three frames.
  const auto loop = AfterLoadingScreens(driver.Calls());
  EXPECT_EQ(std::count(loop.begin(), loop.end(), "PumpMessages(0)"), 4);
  EXPECT_EQ(std::count(loop.begin(), loop.end(), "Present()"), 3);
  EXPECT_EQ(driver.Count("Query"), 1u);
  EXPECT_EQ(g_player_char_id, 12);
  EXPECT_STREQ(g_demo_name, "loop");
  // Everything the session made or published is gone, the console log too.
  EXPECT_EQ(LuaState, nullptr);
  EXPECT_EQ(g_client_engine, nullptr);
  EXPECT_EQ(g_game_clock, nullptr);
  EXPECT_EQ(g_current_ticker, nullptr);
  EXPECT_EQ(g_mouse_cursor, nullptr);
  EXPECT_EQ(g_frame_rate_text, nullptr);
  EXPECT_EQ(g_fxinfo, nullptr);
  EXPECT_EQ(g_game_log, nullptr);
}

// A run without a sound driver says in its log (standard output) that the
// game has no sound.
TEST_F(SessionRun, WithoutASoundDriverTheLogSaysTheGameRunsWithoutSound) {
  kestest::RecordingGKGL driver;
  driver.SetMode(0, "test");
  Supervisor supervisor;
  supervisor.SetGraphicsDriver(&driver);
  g_supervisor = &supervisor;
  script = kThreeFrames;

  kestest::StdoutCapture output;
  ASSERT_EQ(OpenGameWindow(), 0);
  const std::string said = output.Take();
  EXPECT_EQ(RunGame(), 0);
  EXPECT_NE(said.find("No sound driver was found; the game runs without sound.\n"), std::string::npos) << said;
}

TEST_F(SessionRun, WithoutADriverTheWindowDoesNotOpen) {
  Supervisor supervisor;
  g_supervisor = &supervisor;
  testing::internal::CaptureStdout();
  EXPECT_EQ(OpenGameWindow(), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Fatal Error: Couldn't open window.\n"), std::string::npos);
  EXPECT_EQ(g_game_log, nullptr);
  EXPECT_EQ(g_fxinfo, nullptr);
}

// Single-threaded the loading screen pumps the window while the session
// loads: it sees the close, the session's Init stops at its next progress
// check, and the run goes to the teardown without a frame.
TEST_F(SessionRun, SingleThreadedAWindowClosedWhileLoadingEndsTheRunAfterLoading) {
  TestWindow window;
  WindowDriver driver(window.handle);
  Supervisor supervisor;
  supervisor.SetGraphicsDriver(&driver);
  g_supervisor = &supervisor;
  hook = [&] { plat::InjectCloseRequest(window.handle); };

  ASSERT_EQ(OpenGameWindow(), 0);
  EXPECT_EQ(RunGame(), 0);

  const auto names = trace.Take();
  EXPECT_STRNE(g_demo_name, "loop");
  EXPECT_EQ(std::count(names.begin(), names.end(), "RegisterBuiltinCommands"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "SampleBenchmarkFrame"), 0);
  EXPECT_EQ(g_radar_hud, nullptr);
  EXPECT_FALSE(plat::IsWindow(window.handle));
  EXPECT_EQ(g_game_log, nullptr);
}

// The run with the game thread: the test's thread is the first thread.
class SessionThreads : public SessionRun {
 protected:
  int Start() {
    testing::internal::CaptureStdout();
    const int result = StartGameThread();
    std::fflush(stdout);
    output = testing::internal::GetCapturedStdout();
    return result;
  }
  std::string output;
};

// Closing the window while the game thread loads: loading ends (at the
// loading screen's first tick that sees the quit, or by itself when the
// quit reaches the game thread after the last one), the main loop ends at
// once (also when the driver's pump answers 1 again once the quit has been
// taken), the teardown runs while the first thread still replays, and the
// game thread is joined.
TEST_F(SessionThreads, AWindowClosedWhileLoadingLetsLoadingFinishAndTheTeardownRun) {
  TestWindow window;
  WindowDriver driver(window.handle);
  Supervisor supervisor;
  supervisor.SetGraphicsDriver(&driver);
  g_supervisor = &supervisor;
  hook = [&] {
    // On the game thread, in the middle of loading.
    plat::InjectCloseRequest(window.handle);
    ASSERT_TRUE(driver.m_pumpedAfterQuit.Wait(60000));
  };

  EXPECT_EQ(Start(), 0);

  const auto names = trace.Take();
  EXPECT_EQ(std::count(names.begin(), names.end(), "SampleBenchmarkFrame"), 0);
  EXPECT_EQ(g_radar_hud, nullptr);
  EXPECT_EQ(g_game_thread_finished.load(), 1);
  EXPECT_EQ(g_window_gone.load(), 1);
  const size_t start = output.find("Starting game thread.\n");
  EXPECT_NE(start, std::string::npos) << output;
  EXPECT_NE(output.find("Ending game thread.\n", start), std::string::npos) << output;
  EXPECT_FALSE(plat::IsWindow(window.handle));
  EXPECT_EQ(g_game_log, nullptr);
}

// A run that the script ends: every frame the game thread records is
// replayed on the first thread, the last one after the game thread ended.
TEST_F(SessionThreads, FramesRecordedOnTheGameThreadAreReplayedOnTheFirstThread) {
  TestWindow window;
  WindowDriver driver(window.handle);
  Supervisor supervisor;
  supervisor.SetGraphicsDriver(&driver);
  g_supervisor = &supervisor;
  script = kThreeFrames;

  EXPECT_EQ(Start(), 0);

  const auto names = trace.Take();
  EXPECT_EQ(std::count(names.begin(), names.end(), "OnIdle 3"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "ProcessEvent nil"), 1);
  EXPECT_EQ(g_player_char_id, 12);
  EXPECT_NE(supervisor.MainProxy(), nullptr);
  EXPECT_EQ(supervisor.CurrentGKGL(), supervisor.MainProxy());
  // The real driver drew the three frames on this thread.
  const auto calls = driver.Calls();
  const auto threads = driver.CallThreads();
  std::vector<std::string> frames;
  const size_t loopStart = calls.size() - AfterLoadingScreens(calls).size();
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i] == "BeginScene()" || calls[i] == "Clear(7)" || calls[i] == "EndScene()" || calls[i] == "Present()") {
      if (i >= loopStart) frames.push_back(calls[i]);
      EXPECT_EQ(threads[i], plat::CurrentThreadId()) << calls[i];
    }
  }
  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i)
    for (const char* call : {"BeginScene()", "Clear(7)", "EndScene()", "Present()"}) expected.push_back(call);
  EXPECT_EQ(frames, expected);
  EXPECT_TRUE(plat::IsWindow(window.handle));
  EXPECT_FALSE(driver.m_quitTaken);
  EXPECT_NE(output.find("Ending game thread.\n"), std::string::npos) << output;
  // Between hand-overs the first thread sleeps: it pumps once for each
  // buffer replayed or message taken, plus one for each bounded wait that
  // ran out, not in a spin.
  const ReplayLoopTimes times = LastReplayLoopTimes();
  EXPECT_GT(times.replays, 0u);
  // (A wake that comes while it replays ends its next wait at once: a
  // turn more for each hand-over at most.)
  const uint64_t bound = 4 * times.replays + times.wallNs / 50000000u + 100;
  EXPECT_LE(driver.m_pumps, bound) << times.replays << " replays in " << times.wallNs / 1000000 << " ms";
}

// The window closed in the middle of the frames, with no quit from the
// script: the close posted on the game thread is taken by the first thread's
// next pump, and the run ends within a frame of it, single-threaded and with
// the game thread alike.
constexpr const char* kCloseInFrameTwo = R"(
  frames = 0
  function OnIdle()
    frames = frames + 1
    trace('OnIdle ' .. frames)
    if frames == 2 then CloseWindow() end
    -- A bound, should the close be lost.
    if frames == 50 then Game.Quit() end
  end)";

int LastFrame(const std::vector<std::string>& names) {
  int last = 0;
  for (const std::string& name : names)
    if (name.rfind("OnIdle ", 0) == 0) last = std::stoi(name.substr(7));
  return last;
}

TEST_F(SessionRun, SingleThreadedAWindowClosedDuringTheFramesEndsTheRunAtTheNextPump) {
  TestWindow window;
  WindowDriver driver(window.handle);
  Supervisor supervisor;
  supervisor.SetGraphicsDriver(&driver);
  g_supervisor = &supervisor;
  g_windowToClose = window.handle;
  script = kCloseInFrameTwo;

  ASSERT_EQ(OpenGameWindow(), 0);
  EXPECT_EQ(RunGame(), 0);

  const auto names = trace.Take();
  // The frame that closed was the last: the next pump took the close.
  EXPECT_EQ(LastFrame(names), 2);
  EXPECT_TRUE(driver.m_quitTaken);
  EXPECT_EQ(g_radar_hud, nullptr);
  EXPECT_FALSE(plat::IsWindow(window.handle));
}

TEST_F(SessionThreads, AWindowClosedDuringTheFramesEndsTheRunWithinAFrameOfTheFirstThreadsPump) {
  TestWindow window;
  WindowDriver driver(window.handle);
  Supervisor supervisor;
  supervisor.SetGraphicsDriver(&driver);
  g_supervisor = &supervisor;
  g_windowToClose = window.handle;
  script = kCloseInFrameTwo;

  EXPECT_EQ(Start(), 0);

  const auto names = trace.Take();
  // The first thread takes the close when it pumps after replaying the
  // closing frame; the game thread, which records ahead of the replay,
  // ends a few frames later, how many depends on the machine's load, but
  // long before the script's own quit.
  const int last = LastFrame(names);
  EXPECT_GE(last, 2);
  EXPECT_LT(last, 20) << "frames after the close";
  EXPECT_TRUE(driver.m_quitTaken);
  EXPECT_EQ(g_radar_hud, nullptr);
  EXPECT_EQ(g_game_thread_finished.load(), 1);
  EXPECT_FALSE(plat::IsWindow(window.handle));
  EXPECT_NE(output.find("Ending game thread.\n"), std::string::npos) << output;
}

// A driver whose window is closed at the first frame the loading screen
// draws once nothing loads any more: while the loading picture is held to
// its end (the first thread's, before the game starts).
class CloseWhileHeldDriver : public WindowDriver {
 public:
  using WindowDriver::WindowDriver;
  int32_t Present() override {
    if (!g_current_ticker && !m_closed) {
      m_closed = true;
      plat::InjectCloseRequest(m_hwnd);
    }
    return WindowDriver::Present();
  }
  bool m_closed = false;
};

// The close is not the loading screen's to keep: the start ends as one the
// close stopped while the shaders loaded does, and the quit stays posted
// for whatever pumps the window after.
TEST_F(SessionRun, AWindowClosedWhileTheLoadingPictureIsHeldEndsTheStartAsAStoppedLoadDoes) {
  TestWindow window;
  CloseWhileHeldDriver driver(window.handle);
  Supervisor supervisor;
  supervisor.SetGraphicsDriver(&driver);
  g_supervisor = &supervisor;

  EXPECT_EQ(OpenGameWindow(), 1);
  EXPECT_TRUE(driver.m_closed);
  EXPECT_TRUE(driver.m_quitTaken);
  EXPECT_FALSE(plat::IsWindow(window.handle));
  EXPECT_EQ(supervisor.ProcessInput(), 0) << "the quit was dropped";
}

// A popup's loop that takes the window's close hands it on: the popup
// returns, and the loop outside it ends at its next pump.
constexpr const char* kCloseInAPopup = R"(
  frames = 0
  function OnIdle()
    frames = frames + 1
    trace('OnIdle ' .. frames)
    if frames == 2 then
      CloseWindow()
      NestedLoop()
      trace('popup returned')
    end
    -- A bound, should the close be lost.
    if frames == 50 then Game.Quit() end
  end)";

TEST_F(SessionRun, SingleThreadedAWindowClosedInAPopupEndsThePopupAndTheRun) {
  TestWindow window;
  WindowDriver driver(window.handle);
  Supervisor supervisor;
  supervisor.SetGraphicsDriver(&driver);
  g_supervisor = &supervisor;
  g_windowToClose = window.handle;
  script = kCloseInAPopup;

  ASSERT_EQ(OpenGameWindow(), 0);
  EXPECT_EQ(RunGame(), 0);

  const auto names = trace.Take();
  EXPECT_EQ(std::count(names.begin(), names.end(), "popup returned"), 1);
  EXPECT_EQ(LastFrame(names), 2);
  EXPECT_FALSE(plat::IsWindow(window.handle));
}

// A command that notes the values it gets and the thread it runs on.
class ThreadProbe : public BaseEvent {
 public:
  ThreadProbe() : BaseEvent("+probe", kCommand) {}
  void Invoke(int value, const CommandArgs&) override {
    std::lock_guard<std::mutex> hold(lock);
    values.push_back(value);
    threads.push_back(plat::CurrentThreadId());
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock);
    return values.size();
  }
  std::mutex lock;
  std::vector<int> values;
  std::vector<uint64_t> threads;
};

ThreadProbe* Probe = nullptr;
plat::WindowHandle ProbeWindow = 0;

int LuaPressF1(lua_State*) {
  plat::InjectKey(ProbeWindow, 0x70, true);
  plat::InjectKey(ProbeWindow, 0x70, false);
  return 0;
}

int LuaProbed(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(Probe->Count()));
  return 1;
}

// Taps of Space in the window, as many as the script asks for, all of them
// before the next frame.
int LuaTapSpace(lua_State* L) {
  const lua_Integer taps = luaL_checkinteger(L, 1);
  for (lua_Integer i = 0; i < taps && i < 16; ++i) {
    plat::InjectKey(ProbeWindow, plat::VK_SPACE, true);
    plat::InjectKey(ProbeWindow, plat::VK_SPACE, false);
  }
  return 0;
}

// The fire action as the flight reads it in a step.
int LuaReadFire(lua_State* L) {
  lua_pushinteger(L, GetInputValue(inputaction::kShoot2));
  return 1;
}

// Three taps of the fire key before one frame, then one more once the
// three are seen; each frame reads the fire action, as a slow frame's steps
// read it once each. The trace says in which frames it read a press. A
// second read in the same frame tells a press whose release has come (0)
// from a key still down: a frame that finds the key still down since the
// frame before reads no press of its own (the first thread may hand a
// tap's release over a frame or two after its press).
constexpr const char* kTapScript = R"(
    frames, seen, tappedAgain, downBefore = 0, {}, false, false
    function OnIdle()
      frames = frames + 1
      if frames == 1 then Game.SetInputMode(true) end
      local first, second = Fire(), Fire()
      if first ~= 0 and (not downBefore or second == 0) then seen[#seen + 1] = frames end
      downBefore = second ~= 0
      if frames == 2 then Tap(3) end
      if #seen == 3 and not tappedAgain then
        Tap(1)
        tappedAgain = true
      end
      if (#seen >= 4 and frames > seen[#seen] + 3) or frames == 20000 then
        trace('fire seen in frames ' .. table.concat(seen, ' '))
        Game.Quit()
      end
    end)";

// At a low frame rate several taps of the fire key come between two
// frames: each counts as a press of its own, one frame after another (so
// that a weapon that must recharge between two shots fires for each), not
// as one.
TEST_F(SessionRun, SingleThreadedEveryTapBetweenTwoFramesIsAPressOfItsOwn) {
  TestWindow window;
  WindowDriver driver(window.handle);
  Supervisor supervisor;
  supervisor.SetGraphicsDriver(&driver);
  g_supervisor = &supervisor;
  ProbeWindow = window.handle;
  dir.write("wgaf.cfg", "set hook 1\nbind Space +Shoot2\n");
  hook = [&] {
    lua_register(LuaState, "Tap", LuaTapSpace);
    lua_register(LuaState, "Fire", LuaReadFire);
  };
  script = kTapScript;

  ASSERT_EQ(OpenGameWindow(), 0);
  EXPECT_EQ(RunGame(), 0);

  const auto names = trace.Take();
  EXPECT_NE(std::find(names.begin(), names.end(), "fire seen in frames 3 4 5 6"), names.end())
      << ::testing::PrintToString(names);
}

// The same through the window's queue on the first thread and the rings to
// the game thread: however the taps fall on the game thread's frames, each
// is read as a press of its own.
TEST_F(SessionThreads, EveryTapBetweenTwoFramesIsAPressOfItsOwn) {
  TestWindow window;
  WindowDriver driver(window.handle);
  Supervisor supervisor;
  supervisor.SetGraphicsDriver(&driver);
  g_supervisor = &supervisor;
  ProbeWindow = window.handle;
  dir.write("wgaf.cfg", "set hook 1\nbind Space +Shoot2\n");
  hook = [&] {
    lua_register(LuaState, "Tap", LuaTapSpace);
    lua_register(LuaState, "Fire", LuaReadFire);
  };
  script = kTapScript;

  EXPECT_EQ(Start(), 0);

  const auto names = trace.Take();
  const auto line = std::find_if(names.begin(), names.end(),
                                 [](const std::string& name) { return name.rfind("fire seen in frames ", 0) == 0; });
  ASSERT_NE(line, names.end()) << ::testing::PrintToString(names);
  std::istringstream frames(line->substr(std::string("fire seen in frames ").size()));
  std::vector<int> seen;
  for (int frame = 0; frames >> frame;) seen.push_back(frame);
  ASSERT_EQ(seen.size(), 4u) << *line;
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]) << *line;
}

// F1 pressed and released in the window on this (the first) thread goes
// through the window's input queue to the game thread, where the input
// manager runs the binding "wgaf.cfg" gave the key while the game has the
// input.
TEST_F(SessionThreads, AKeyPressedInTheWindowReachesItsBindingOnTheGameThread) {
  TestWindow window;
  WindowDriver driver(window.handle);
  Supervisor supervisor;
  supervisor.SetGraphicsDriver(&driver);
  g_supervisor = &supervisor;
  ProbeWindow = window.handle;
  // The session's full run of the file binds the key to the probe, which
  // the quiet first run made.
  dir.write("wgaf.cfg", "set hook 1\nbind F1 +probe\n");
  uint64_t gameThread = 0;
  hook = [&] {
    gameThread = plat::CurrentThreadId();
    Probe = new ThreadProbe;
    LinkCommand(Probe);
    lua_register(LuaState, "PressF1", LuaPressF1);
    lua_register(LuaState, "Probed", LuaProbed);
  };
  // Bounded: a run that never sees the key ends after many frames.
  script = R"(
    frames = 0
    function OnIdle()
      frames = frames + 1
      if frames == 1 then Game.SetInputMode(true) PressF1() end
      if Probed() >= 2 or frames == 100000 then Game.Quit() end
    end)";

  EXPECT_EQ(Start(), 0);

  ASSERT_NE(Probe, nullptr);
  EXPECT_EQ(Probe->values, (std::vector<int>{kPressValue, 0}));
  for (uint64_t thread : Probe->threads) EXPECT_EQ(thread, gameThread);
  EXPECT_NE(gameThread, plat::CurrentThreadId());
  Probe = nullptr;  // the command list owned it
}

}  // namespace
