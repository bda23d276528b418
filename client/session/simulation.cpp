#include "client/session/simulation.h"

#include <cstdint>

#include "client/camera/flightcontrol.h"
#include "gk/gameclock.h"
#include "objectengine/oe.h"

double g_simulated_seconds = 0;

namespace {

// More than this far between the engine and the clock, the engine jumps to
// the clock instead of catching up step by step.
constexpr uint32_t kMaxCatchUpMs = 50000;

}  // namespace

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
