#include "client/gamethread.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "client/engineobjects.h"
#include "client/frametargets.h"
#include "client/introprogressticker.h"
#include "gk/cputopology.h"
#include "gk/fx/fxinfo.h"
#include "gk/gamelog.h"
#include "gk/runcontrol.h"
#include "gk/sound/supersound.h"
#include "gk/supervisor/shaderregistry.h"
#include "gk/supervisor/supervisor.h"
#include "gk/wincore.h"
#include "include/gkgl.h"
#include "platform/threads.h"

std::atomic<int32_t> g_game_thread_finished{0};
std::atomic<int32_t> g_window_gone{0};

namespace {

GKGL* CurrentDriver() { return g_supervisor ? g_supervisor->CurrentGKGL() : nullptr; }

// One turn of the first thread: the window's messages, then a replay of
// what the game thread handed over. 0 when the window is gone.
int32_t PumpAndReplay() {
  GKGL* gl = CurrentDriver();
  if (!gl) return 0;
  const int32_t running = gl->PumpMessages(0);
  // Nothing was waiting: let the game thread have the core a while.
  if (!gl->ProcessCommands()) std::this_thread::yield();
  return running;
}

}  // namespace

int OpenGameWindow() {
  if (!g_supervisor || !g_supervisor->SetInitialMode()) {
    std::fprintf(stderr, "Fatal Error: Couldn't open window.\n");
    std::printf("Fatal Error: Couldn't open window.\n");
    std::fflush(stdout);
    ShutdownGame();
    delete g_game_log;
    g_game_log = nullptr;
    return -1;
  }
  if (g_supervisor->SoundDriver()) InitSound();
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
  ticker.reset();
  if (!loaded) return 1;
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
  const int core = NextCpuCore();
  plat::Thread game;
  game.Start(
      [core] {
        RaiseAndPinCurrentThread(core);
        return GameThreadProc();
      },
      "Game Thread");

  while (!g_game_thread_finished.load(std::memory_order_acquire)) {
    if (PumpAndReplay() == 0) {
      g_window_gone.store(1, std::memory_order_release);
      break;
    }
  }
  g_stop_requested.store(1, std::memory_order_release);
  // The game thread finishes its frame and its teardown through the proxy,
  // which may wait for a replay: keep replaying until it has ended, also when
  // the window is gone.
  while (!g_game_thread_finished.load(std::memory_order_acquire)) PumpAndReplay();
  game.Join();
  // What the game thread handed over as it ended.
  if (GKGL* gl = CurrentDriver()) gl->ProcessCommands();
  return 0;
}
