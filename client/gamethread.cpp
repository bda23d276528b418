#include "client/gamethread.h"

#include <time.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "client/engineobjects.h"
#include "client/frame/frametargets.h"
#include "client/frame/introprogressticker.h"
#include "gk/cputopology.h"
#include "gk/fx/fxinfo.h"
#include "gk/gamelog.h"
#include "gk/runcontrol.h"
#include "gk/sound/supersound.h"
#include "gk/supervisor/currentdriver.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/shaderregistry.h"
#include "gk/supervisor/supervisor.h"
#include "gk/wincore.h"
#include "include/gkgl.h"
#include "platform/message.h"
#include "platform/msgqueue.h"
#include "platform/threads.h"

std::atomic<int32_t> g_game_thread_finished{0};
std::atomic<int32_t> g_window_gone{0};

namespace {

// A bound on each wait, so that a hand-over whose wake went astray costs a
// late frame rather than the session.
constexpr uint32_t kWaitBoundMs = 100;

uint64_t ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

uint64_t WallNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

ReplayLoopTimes g_replay_loop_times;

}  // namespace

int32_t RunReplayLoop(const std::atomic<int32_t>& finished, bool stopWhenWindowGone, ReplayLoopTimes* times) {
  const uint64_t cpu0 = ThreadCpuNs(), wall0 = WallNs();
  int32_t running = 1;
  while (!finished.load(std::memory_order_acquire)) {
    GKGL* gl = CurrentDriver();
    if (!gl) {
      running = 0;
      if (stopWhenWindowGone) break;
      plat::WaitForWindowMessage(kWaitBoundMs);
      continue;
    }
    running = gl->PumpMessages(0);
    const uint64_t before = times ? ThreadCpuNs() : 0;
    const bool replayed = gl->ProcessCommands() != 0;
    if (replayed && times) {
      times->replayCpuNs += ThreadCpuNs() - before;
      ++times->replays;
    }
    if (running == 0 && stopWhenWindowGone) break;
    if (replayed) continue;
    // Nothing handed over: sleep until the game thread hands a buffer over
    // (the proxy wakes this thread), a window message or a send arrives, or
    // the game thread ends (it wakes this thread as its last act).
    plat::WaitForWindowMessage(kWaitBoundMs);
  }
  if (times) {
    times->loopCpuNs += ThreadCpuNs() - cpu0;
    times->wallNs += WallNs() - wall0;
  }
  return running;
}

ReplayLoopTimes LastReplayLoopTimes() { return g_replay_loop_times; }

int OpenGameWindow() {
  if (!g_supervisor || !g_supervisor->SetInitialMode()) {
    // A machine that ran short of memory is not told it lacks a feature.
    const bool memory = g_supervisor && g_supervisor->DeviceOutOfMemory();
    std::fprintf(stderr, "Fatal Error: Couldn't open window.\n");
    std::printf("Fatal Error: Couldn't open window.\n");
    if (memory) {
      std::fprintf(stderr, "The graphics device ran out of memory.\n");
      std::printf("The graphics device ran out of memory.\n");
    }
    std::fflush(stdout);
    ShutdownGame();
    delete g_game_log;
    g_game_log = nullptr;
    return memory ? kOutOfMemoryResult : -1;
  }
  if (g_supervisor->SoundDriver()) {
    InitSound();
  } else {
    // A player who hears nothing is told why in the run's log.
    std::printf("No sound driver was found; the game runs without sound.\n");
    std::fflush(stdout);
  }
  GKGL* gl = CurrentDriver();
  const char* pvrtc = gl ? gl->Query("GL_IMG_texture_compression_pvrtc") : nullptr;
  if (g_fxinfo)
    g_fxinfo->LoadFile(pvrtc && std::strcmp(pvrtc, "YES") == 0 ? "dat/effects.pvr.dat" : "dat/effects.dds.dat");
  CreateFrameTargets(gl);

  auto ticker = std::make_unique<IntroPart1ProgressTickerRT>(180);
  g_current_ticker = ticker.get();
  ticker->Tick("dogame", 4499);
  const int loaded = ReloadShaders();
  g_current_ticker = nullptr;
  // The loading picture is held to its end before the game starts. A close
  // meanwhile ends the start as a close while the shaders load does: the
  // quit it took is not the game's to lose. The log says when this begins,
  // so that a close can be told from one while the shaders load.
  std::printf("Holding the loading picture to its end.\n");
  std::fflush(stdout);
  const bool windowKept = ticker->PlayToEnd();
  ticker.reset();
  if (!loaded || !windowKept) return 1;
  // The session run makes them anew on its own thread.
  DestroyFrameTargets(gl);
  return 0;
}

uint32_t GameThreadProc() {
  std::printf("Starting game thread.\n");
  std::fflush(stdout);
  SetThreadName("Game Thread");
  const int result = RunGame();
  std::printf("Ending game thread.\n");
  std::fflush(stdout);
  if (GKGL* gl = CurrentDriver()) gl->Flush();
  g_game_thread_finished.store(1, std::memory_order_release);
  return static_cast<uint32_t>(result);
}

int StartGameThread() {
  const int opened = OpenGameWindow();
  if (opened != 0) return opened;
  g_supervisor->CreateProxies();

  g_game_thread_finished.store(0, std::memory_order_release);
  g_window_gone.store(0, std::memory_order_release);
  // Hand-overs wake this thread, which otherwise sleeps between them.
  // (Its queue exists before anything can wake it.)
  plat::OpenMessageQueue();
  const std::thread::id first = std::this_thread::get_id();
  if (GKGL_Proxy* proxy = g_supervisor->MainProxy()) proxy->SetReplayThread(first);
  g_replay_loop_times = ReplayLoopTimes{};
  const int core = NextCpuCore();
  plat::Thread game;
  game.Start(
      [core, first] {
        RaiseAndPinCurrentThread(core);
        const uint32_t result = GameThreadProc();
        plat::WakeThread(first);
        return result;
      },
      "Game Thread");

  if (RunReplayLoop(g_game_thread_finished, true, &g_replay_loop_times) == 0)
    g_window_gone.store(1, std::memory_order_release);
  g_stop_requested.store(1, std::memory_order_release);
  // The game thread finishes its frame and its teardown through the proxy,
  // which may wait for a replay: keep replaying until it has ended, also when
  // the window is gone.
  RunReplayLoop(g_game_thread_finished, false, &g_replay_loop_times);
  game.Join();
  // What the game thread handed over as it ended.
  if (GKGL* gl = CurrentDriver()) gl->ProcessCommands();
  return 0;
}
