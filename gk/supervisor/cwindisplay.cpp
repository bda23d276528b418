// Pointer motion on the window of a registered driver.
#include "include/cwindisplay.h"

#include <type_traits>

#include "platform/cursor.h"
#include "platform/window.h"

static_assert(std::is_same_v<GKWindowHandle, plat::WindowHandle>, "drivers name windows as the platform does");

namespace {

// Truncation toward zero that stays defined for positions no window has.
int32_t Truncate(float v) {
  if (!(v > -2147483520.0f && v < 2147483520.0f)) return 0;
  return static_cast<int32_t>(v);
}

}  // namespace

void CWinDisplay::HandleMouseMove(float x, float y, int32_t flags) {
  if (!m_mouseCaptured) {
    m_lastKnown = false;
    if (m_motionCallback) m_motionCallback(x, y, 0, 0, flags, m_motionUser);
    return;
  }
  const int32_t centreX = m_width / 2, centreY = m_height / 2;
  const int32_t xi = Truncate(x), yi = Truncate(y);
  const int32_t dx = xi - m_lastX, dy = yi - m_lastY;
  const bool atCentre = xi == centreX && yi == centreY;
  if (m_lastKnown && !atCentre && (dx != 0 || dy != 0)) {
    if (m_motionCallback)
      m_motionCallback(static_cast<float>(dx), static_cast<float>(dy), 0, 0, flags | kMotionRelative, m_motionUser);
    // Back to the centre; the motion that the warp produces is at the centre
    // and is swallowed above.
    plat::Point screen{centreX, centreY};
    plat::ClientToScreen(m_hwnd, &screen);
    plat::SetCursorPosition(screen.x, screen.y);
    m_lastX = centreX;
    m_lastY = centreY;
  } else {
    m_lastX = xi;
    m_lastY = yi;
  }
  m_lastKnown = true;
}
