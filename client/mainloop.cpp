#include "client/mainloop.h"

#include "client/base/commandfile.h"
#include "client/base/luaevents.h"
#include "client/base/lualog.h"
#include "client/camera/flightcontrol.h"
#include "client/frame/benchmark.h"
#include "client/frame/framelimiter.h"
#include "client/frame/renderframe.h"
#include "client/input/configsave.h"
#include "client/input/inputdispatch.h"
#include "client/input/inputmanager.h"
#include "client/session/demoplayback.h"
#include "gk/event.h"
#include "gk/gameclock.h"
#include "gk/gamelog.h"
#include "gk/runcontrol.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "objectengine/oe.h"

namespace {

// The end of the previous frame survives from loop to loop.
FrameLimiter& TheFrameLimiter() {
  static FrameLimiter limiter;
  return limiter;
}

// A failed switch ends the process at once, from the game thread, with
// the log written and the session not torn down.
void SwitchToPendingVideoDriver() {
  if (!g_supervisor || !g_supervisor->ChangeVideoDriver()) EndProcessNow("Can't set video driver!\n");
  g_pending_video_driver = nullptr;
}

}  // namespace

void MainLoop(const LoopLeave* leave) {
  for (;;) {
    GKGL* gl = g_supervisor ? g_supervisor->CurrentGKGL() : nullptr;
    int32_t running = gl ? gl->ProcessInput(0) : 0;
    // Single-threaded nobody else pumps the window or replays. A quit taken
    // here by a popup's loop stays posted for the loops outside it.
    if (gl && !g_supervisor->MainProxy()) running = g_supervisor->PumpWindow();
    if (running == 0 || (leave && leave->requested) || g_stop_requested.load(std::memory_order_acquire)) break;
    RunFrame();
  }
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
