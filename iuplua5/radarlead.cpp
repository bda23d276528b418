// Where the weapon at a port must aim to meet the HUD's target: the target's
// offset, led by its velocity relative to the shooter over the shot's time
// to get there. The shooter is the player's ship, or while the player mans
// a turret, the turret riding on its carrier.
#include <cmath>

#include "gk/scene/gk3dobject.h"
#include "iuplua5/radarhud.h"
#include "iuplua5/radarobjects.h"
#include "iuplua5/shellview.h"
#include "objects/addon.h"
#include "objects/shipitem.h"
#include "objects/shiptypes.h"

Float3 RadarInterceptPoint(const Float3& offset, const Float3& gunOffset, const Float3& relativeVelocity, float speed) {
  const Float3 m = offset - gunOffset;
  if (!(speed > 0)) return m;
  const Float3 w = relativeVelocity * (1.0f / speed);
  // Each step measures the distance to where the target will be after the
  // shot's time to the former guess.
  const float c = std::sqrt(LengthSquared(w * std::sqrt(LengthSquared(offset)) + m));
  const float d = std::sqrt(LengthSquared(w * c + m));
  return w * d + m;
}

float RadarHUD::GetPortWeaponSpeed(int32_t port) const {
  ShellView& shell = TheShellView();
  if (shell.TurretManned()) return shell.TurretAddOn()->GetValue(ADDON_VELOCITY);
  ShipItem* ship = shell.ControlledShipItem();
  const ShipPortList* ports = ship ? ship->m_aop_array : nullptr;
  if (!ports || port < 0 || static_cast<size_t>(port) >= ports->size()) return 0;
  const AddOn* addOn = (*ports)[static_cast<size_t>(port)].addOn;
  return addOn ? addOn->m_shotSpeed : 0;
}

Float3 RadarHUD::GetOwnVelocity() const {
  ShellView& shell = TheShellView();
  if (shell.TurretManned()) {
    // The turret moves with its mount on the carrier, which may turn.
    Object* carrier = shell.CameraAnchor();
    if (!carrier) return {};
    const Matrix3& r = carrier->GetRotationMatrix();
    const Float3 offset = shell.MountOffset();
    const Float3 mount = offset.x * MatrixRow(r, 0) + offset.y * MatrixRow(r, 1) + offset.z * MatrixRow(r, 2);
    return carrier->GetPointVelocity(carrier->position + mount);
  }
  Object* ship = shell.ControlledShipObject();
  return ship && ship->IsValid() ? ship->velocity : Float3{};
}

int RadarHUD::GetLeadPoint(Float3& out, int32_t port) {
  Object* target = m_target != 0 ? FindObject(m_target) : nullptr;
  if (!target) return 0;
  Float3 position = target->position;
  GK3DObject* node = nullptr;
  if (target->Do(kCmdGetSceneNode, &node) && node) node->GetWorldTransform(&position, nullptr);
  // A turret fires from its mount: no gun port of a ship of the player's.
  float gun[3] = {0, 0, 0};
  ShellView& shell = TheShellView();
  if (ShipItem* ship = shell.ControlledShipItem(); ship && port >= 0 && !shell.TurretManned())
    ship->GetGunPortPosition(static_cast<uint32_t>(port), gun);
  out = RadarInterceptPoint(position - m_viewPosition, Float3{gun[0], gun[1], gun[2]},
                            target->velocity - GetOwnVelocity(), GetPortWeaponSpeed(port));
  return 1;
}
