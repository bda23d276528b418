#pragma once
// Presenting to an X window through memory shared with the X server: each
// frame is read from the back buffer into a segment the server has mapped
// too, and the server copies it into the window. A window surface instead
// sends every frame's pixels down the connection (at 1280x720 some 3.7 MB a
// frame, in pieces, each waiting for the server).
#include <memory>

#include "platform/d3d11/presenttarget.h"

namespace kd3d11 {

// False, with nothing logged, when the server cannot share memory with the
// program (another machine's, or without the extension) or its windows'
// pixels are not 32-bit blue-green-red words: the caller then presents
// another way.
bool MakeX11SharedMemoryTarget(const std::shared_ptr<DeviceCore>& core, HWND window, unsigned long xwin,
                               std::unique_ptr<PresentTarget>& out);

}  // namespace kd3d11
