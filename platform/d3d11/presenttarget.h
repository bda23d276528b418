#pragma once
// Where a swap chain's frames go. Without a display a frame is only counted
// and handed to the driver; a window surface blits the back buffer to the
// window and swaps.
#include <memory>

#include "platform/d3d11/comtypes.h"

namespace kd3d11 {

class DeviceCore;
class Texture;

class PresentTarget {
 public:
  virtual ~PresentTarget() = default;
  // Shows the back buffer (row 0 at the top), waiting for syncInterval
  // vertical blanks where the display can: stretched over the window, or
  // with keepShape at its own shape in the window's middle with black bands
  // (a full-screen window covers its output whatever the mode's shape). On
  // the device's thread, its context current.
  virtual HRESULT Show(DeviceCore& core, Texture& backBuffer, UINT syncInterval, bool keepShape) = 0;
  // Whether frames reach the window through memory shared with its server.
  virtual bool SharesMemory() const { return false; }
};

// The target for a window: its X window when the platform shows it on X,
// else one that only counts. Fails (logged) when the window is an X window
// the device cannot draw into.
HRESULT MakePresentTarget(const std::shared_ptr<DeviceCore>& core, HWND window, std::unique_ptr<PresentTarget>& out);

}  // namespace kd3d11
