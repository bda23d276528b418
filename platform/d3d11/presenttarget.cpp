#include "platform/d3d11/presenttarget.h"

#include "platform/d3d11/devicecore.h"
#include "platform/d3d11/log.h"
#include "platform/d3d11/x11target.h"
#include "platform/x11native.h"

namespace kd3d11 {
namespace {

class HeadlessTarget final : public PresentTarget {
 public:
  HRESULT Show(DeviceCore&, Texture&, UINT) override { return S_OK; }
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
