/*
 * Stretches short frames to the limit by sleeping: with a limit of 16 ms and 10 ms elapsed it
 * sleeps 6.
 */
#include "client/frame/framelimiter.h"

#include "gk/gameclock.h"

void FrameLimiter::EndFrame(const GameClock& clock, int32_t limitMs) {
  if (limitMs == 0) return;
  const int32_t now = clock.Now();
  if (!m_started) {
    m_started = true;
    m_previous = now;
  }
  // Subtracting as unsigned keeps the difference right when the millisecond count wraps, where
  // signed subtraction would overflow.
  const int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(m_previous));
  if (elapsed >= 0 && elapsed < limitMs) m_sleep(static_cast<uint32_t>(limitMs - elapsed));
  // Read again after the sleep, so that the wait isn't counted as part of the next frame.
  m_previous = clock.Now();
}
