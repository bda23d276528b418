#include "client/mainloop.h"

#include <unistd.h>

#include <cstdio>

#include "client/base/commandfile.h"
#include "client/base/luaevents.h"
#include "client/benchmark.h"
#include "client/configsave.h"
#include "client/demoplayback.h"
#include "client/flightcontrol.h"
#include "client/framelimiter.h"
#include "client/inputdispatch.h"
#include "client/inputmanager.h"
#include "client/renderframe.h"
#include "gk/event.h"
#include "gk/gameclock.h"
#include "gk/gamelog.h"
#include "gk/runcontrol.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "objectengine/oe.h"

double g_simulated_seconds = 0;

namespace {

// More than this far between the engine and the clock, the engine jumps to
// the clock instead of catching up step by step.
constexpr uint32_t kMaxCatchUpMs = 50000;

// The end of the previous frame survives from loop to loop.
FrameLimiter& TheFrameLimiter() {
  static FrameLimiter limiter;
  return limiter;
}

// A failed switch ends the process at once, from the game thread: the log
// is flushed and the session is not torn down. _exit, because a normal exit
// would destroy the program's objects under the first thread, which is still
// replaying.
void SwitchToPendingVideoDriver() {
  if (!g_supervisor || !g_supervisor->ChangeVideoDriver()) {
    LogPrintf(g_game_log, "Can't set video driver!\n");
    std::fflush(nullptr);
    _exit(-1);
  }
  g_pending_video_driver = nullptr;
}

}  // namespace

void MainLoop() {
  for (;;) {
    GKGL* gl = g_supervisor ? g_supervisor->CurrentGKGL() : nullptr;
    int32_t running = gl ? gl->ProcessInput(0) : 0;
    // Single-threaded nobody else pumps the window or replays.
    if (gl && !g_supervisor->MainProxy()) {
      running = gl->PumpMessages(0);
      gl->ProcessCommands();
    }
    if (running == 0 || g_leave_main_loop || g_stop_requested.load(std::memory_order_acquire)) break;
    RunFrame();
  }
  g_leave_main_loop = 0;
}

void RunFrame() {
  GameClock* clock = g_game_clock;
  SampleBenchmarkFrame();
  if (clock) clock->Tick();
  if (TheInputManager) TheInputManager->Poll();
  DesiredSpeedUpdate();
  RunSimulation();
  RenderFrame();
  if (EventManager* events = g_event_manager.load(std::memory_order_acquire)) events->ProcessEvents();
  if (g_demo_playing && DemoPlaybackStep(GetGameTimeMs()) != 0) StopDemoPlayback(false);
  SaveConfigIfDirty();
  const float seconds = clock ? clock->frameSeconds : 0.0f;
  UpdateLookInput(seconds);
  CallOnIdle(seconds);
  if (g_pending_video_driver) SwitchToPendingVideoDriver();
  if (clock) TheFrameLimiter().EndFrame(*clock, g_frame_limit_ms);
}

void RunSimulation() {
  GameClock* clock = g_game_clock;
  ObjectEngine* engine = g_object_engine;
  if (!clock || !engine) return;
  // Times compare by their 32-bit difference, so they may wrap.
  auto behind = [&] { return static_cast<uint32_t>(clock->time) - static_cast<uint32_t>(engine->m_TimeMs); };
  if (behind() + kMaxCatchUpMs > 2 * kMaxCatchUpMs) engine->m_TimeMs = clock->time & ~31;
  while (static_cast<int32_t>(behind()) >= 0) {
    FlightControlStep();
    engine->Interact();
    engine->Update();
    WeaponFireStep();
    engine->m_TimeMs =
        static_cast<int32_t>(static_cast<uint32_t>(engine->m_TimeMs) + static_cast<uint32_t>(engine->m_StepMs));
    g_simulated_seconds += engine->m_StepSeconds;
    // Without a positive step length the engine would never get ahead.
    if (engine->m_StepMs <= 0) break;
  }
  engine->ProcessUpdateQueue();
}
