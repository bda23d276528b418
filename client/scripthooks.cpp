#include "client/scripthooks.h"

#include "client/camera/camera.h"
#include "client/camera/cinematics.h"
#include "client/camera/flightcontrol.h"
#include "client/camera/turretproxy.h"
#include "client/camera/worldframe.h"
#include "client/input/inputmanager.h"
#include "client/session/sessionscript.h"
#include "iuplua5/shellview.h"
#include "iuplua5/toolkitextensions.h"
#include "lua/clientqueries.h"
#include "lua/scriptextensions.h"

namespace {

// The HUD's view of the shell: the program-wide objects it keeps.
class ClientShellView final : public ShellView {
 public:
  ShipItem* ControlledShipItem() override { return ::ControlledShipItem(); }
  Object* ControlledShipObject() override { return ::ControlledShipObject(); }
  bool TurretManned() override { return ::TurretManned(); }
  AddOn* TurretAddOn() override { return ::TurretAddOn(); }
  Object* TurretProxy() override { return g_turret_proxy; }
  Object* CameraAnchor() override { return g_camera_anchor; }
  Float3 MountOffset() override { return g_mount_offset; }
  Float3 ViewCameraPosition() override { return TheViewCamera.position; }
  bool MouseLook() override { return TheInputManager && TheInputManager->m_mouseLook; }
  bool FixedCockpitLook() override {
    return g_fixed_orientation_look && !g_current_cinematic && g_camera_mode == kCameraCockpit;
  }
};

}  // namespace

void RegisterScriptHooks() {
  ScriptExtensions extensions;
  extensions.resetIup = LuaResetIup;
  AddToolkitScriptExtensions(extensions);
  SetScriptExtensions(&extensions);

  static ClientShellView view;
  SetShellView(&view);

  // InitLua installs the scripts' answers to the object model as well; the
  // shell's states made without it (tests, tools) get them here.
  RegisterClientQueryHooks();
}
