#pragma once
// The frame-rate limit: the end of a frame waits until the frame has lasted
// the limit, measured on the session clock from the end of the frame before.
#include <cstdint>

#include "platform/clock.h"

struct GameClock;

class FrameLimiter {
 public:
  using Sleeper = void (*)(uint32_t milliseconds);
  explicit FrameLimiter(Sleeper sleeper = plat::SleepMs) : m_sleep(sleeper) {}

  // At the end of a frame with the limit in ms (0: none); the first frame is
  // measured from its own end. A frame shorter than the limit sleeps the rest; a
  // clock that went back (a reset or a jump of the server sync) waits for
  // nothing, so a jump can never stall the game.
  void EndFrame(const GameClock& clock, int32_t limitMs);

 private:
  Sleeper m_sleep;
  bool m_started = false;
  int32_t m_previous = 0;
};
