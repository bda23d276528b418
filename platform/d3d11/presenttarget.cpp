#include "platform/d3d11/presenttarget.h"

namespace kd3d11 {
namespace {

class HeadlessTarget final : public PresentTarget {
 public:
  HRESULT Show(DeviceCore&, Texture&) override { return S_OK; }
};

}  // namespace

std::unique_ptr<PresentTarget> MakePresentTarget(HWND) { return std::make_unique<HeadlessTarget>(); }

}  // namespace kd3d11
