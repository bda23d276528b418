#include "iuplua5/shellview.h"

namespace {

// The HUD without a shell: nothing to fly, nothing to man.
class EmptyShellView final : public ShellView {
 public:
  ShipItem* ControlledShipItem() override { return nullptr; }
  Object* ControlledShipObject() override { return nullptr; }
  bool TurretManned() override { return false; }
  AddOn* TurretAddOn() override { return nullptr; }
  Object* TurretProxy() override { return nullptr; }
  Object* CameraAnchor() override { return nullptr; }
  Float3 MountOffset() override { return {}; }
  Float3 ViewCameraPosition() override { return {}; }
  bool MouseLook() override { return false; }
  bool FixedCockpitLook() override { return false; }
};

EmptyShellView s_empty;
ShellView* s_view = nullptr;

}  // namespace

void SetShellView(ShellView* view) { s_view = view; }

// Chosen anew on each call: a reference kept across SetShellView still names the earlier view.
ShellView& TheShellView() { return s_view ? *s_view : s_empty; }
