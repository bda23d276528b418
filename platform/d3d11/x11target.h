#pragma once
// Presenting to an X window: through memory shared with the X server where
// it has that, else an EGL window surface on the device's X11 display, which
// the back buffer is blitted to (turned upright) and swapped.
#include <memory>

#include "platform/d3d11/presenttarget.h"

namespace kd3d11 {

// E_FAIL (logged) when no window surface can be made for the X window.
HRESULT MakeX11Target(const std::shared_ptr<DeviceCore>& core, HWND window, unsigned long xwin,
                      std::unique_ptr<PresentTarget>& out);

}  // namespace kd3d11
