#include "platform/d3d11/presenttarget.h"

#include "platform/d3d11/devicecore.h"
#include "platform/d3d11/glapi.h"
#include "platform/d3d11/log.h"
#include "platform/d3d11/x11target.h"
#include "platform/x11native.h"

namespace kd3d11 {
namespace {

// Nothing is shown, but the frame is handed to the driver as a swap hands it
// over: unflushed, the commands of frame after frame piled up in the driver
// (a software rasteriser held on to some 30 KB a frame at 50 draws, without
// bound, and each frame's drawing took fresh memory).
class HeadlessTarget final : public PresentTarget {
 public:
  HRESULT Show(DeviceCore&, Texture&, UINT, bool) override {
    glFlush();
    return S_OK;
  }
};

}  // namespace

HRESULT MakePresentTarget(const std::shared_ptr<DeviceCore>& core, HWND window, std::unique_ptr<PresentTarget>& out) {
  plat::X11NativeWindow native;
  if (!plat::GetX11NativeWindow(window, &native)) {
    out = std::make_unique<HeadlessTarget>();
    return S_OK;
  }
  if (core->Display()->X11Display() != native.display) {
    // Made before the windows were X windows, or on another connection:
    // its context cannot draw into this window.
    Log("CreateSwapChain: the device was not made on the window's X display");
    return E_FAIL;
  }
  return MakeX11Target(core, window, native.window, out);
}

}  // namespace kd3d11
