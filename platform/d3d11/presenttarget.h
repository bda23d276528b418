#pragma once
// Where a swap chain's frames go. Without a display a frame is only counted;
// a window surface blits the back buffer to the window and swaps.
#include <memory>

#include "platform/d3d11/comtypes.h"

namespace kd3d11 {

class DeviceCore;
class Texture;

class PresentTarget {
 public:
  virtual ~PresentTarget() = default;
  // Shows the back buffer (single-sampled, row 0 at the top).
  virtual HRESULT Show(DeviceCore& core, Texture& backBuffer) = 0;
};

// The target for a window: headless until the platform has real windows.
std::unique_ptr<PresentTarget> MakePresentTarget(HWND window);

}  // namespace kd3d11
