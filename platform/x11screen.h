#pragma once
// The screen as the X11 back end reports it: the size of the primary output
// and of the whole screen, the number of outputs lit, and the primary
// output's display modes, from XRandR when the server has it, else from
// the screen's size. Read from any thread; refreshed on the X thread when
// the server reports a change.
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/window.h"
#include "platform/x11xlib.h"

namespace plat::x11 {

class X11Connection;

class X11Screen {
 public:
  void Refresh(X11Connection& connection);
  // SM_* screen metrics; 0 for the frame metrics (the window manager's
  // frame lies outside the client area the program asked for).
  int32_t Metric(int index) const;
  std::vector<DisplayMode> Modes() const;
  // The primary output's rectangle on the screen.
  Rect Primary() const;

 private:
  mutable std::mutex m_lock;
  Rect m_primary;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_outputs = 1;
  std::vector<DisplayMode> m_modes;
};

}  // namespace plat::x11
