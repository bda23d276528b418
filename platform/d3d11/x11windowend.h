#pragma once
// The end of the window a present target draws into, seen by the target.
// A window's end on its thread may meet the swap chain's release on the
// device's, so the watch never points at a target directly: it holds the
// target's end object, which both sides share.
#include <memory>

#include "platform/d3d11/comtypes.h"

namespace kd3d11 {

class WindowEnd {
 public:
  virtual ~WindowEnd() = default;
  // On the window's thread when the window goes (the X window is destroyed
  // right after): nothing may be drawn into it from then on.
  virtual void Ended() = 0;
};

// False when the window is gone already.
bool WatchWindowEnd(HWND window, const std::shared_ptr<WindowEnd>& end);
void UnwatchWindowEnd(HWND window, WindowEnd* end);

}  // namespace kd3d11
