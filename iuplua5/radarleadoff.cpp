// The radar control's lead-off indicator: the icon drawn where the weapon at
// the control's port must aim to meet the HUD's target, flat over the view,
// or in a dialog placed in 3-D as a billboard at that point in the world. It
// shows the "IMAGEOVER" look while auto-aim would take the shot.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "client/base/sessioncvars.h"
#include "gk/gkmatrix.h"
#include "include/gkgl.h"
#include "iuplua5/gkiupradar.h"
#include "iuplua5/radarhud.h"
#include "iuplua5/radarobjects.h"
#include "iuplua5/shellview.h"
#include "objects/addon.h"
#include "objects/shipitem.h"

namespace {

constexpr int kCmdAimConeCosine = 115;

// The cosine between two directions; false when either has no length.
bool Cosine(const Float3& a, const Float3& b, float& out) {
  const float lengths = std::sqrt(LengthSquared(a) * LengthSquared(b));
  if (!(lengths > 0)) return false;
  out = Dot(a, b) / lengths;
  return true;
}

// The cosine the lead must pass for auto-aim to take the shot: the manned
// turret's, else that of the weapon at the port of the player's ship item.
float AutoAimThreshold(int32_t port) {
  ShellView& shell = TheShellView();
  if (shell.TurretManned()) return shell.TurretAddOn()->GetValue(ADDON_AUTO_AIM);
  if (ShipItem* ship = shell.ControlledShipItem()) return ship->GetAutoAimThreshhold(static_cast<uint32_t>(port));
  return 0;
}

// Whether auto-aim would take the shot at the lead: it is on, the lead is
// close enough to the ship's forward axis, and for a turret to the turret's
// own and within the turret's aim cone.
bool AutoAimTakesLead(const RadarHUD& hud, const Float3& lead, int32_t port) {
  if (!g_cvars.autoaim) return false;
  float c1 = 0;
  if (!Cosine(lead, MatrixRow(hud.GetShipOrientation(), 2), c1) || !(c1 > AutoAimThreshold(port))) return false;
  ShellView& shell = TheShellView();
  float c2 = c1;
  if (shell.TurretManned()) {
    Matrix3 turret;
    QuatToMatrix3(turret, shell.TurretAddOn()->m_mountOrientation);
    if (!Cosine(lead, MatrixRow(turret, 2), c2)) return false;
  }
  float limit = -1;
  Object* proxy = shell.TurretProxy();
  if (!proxy || !proxy->Do(kCmdAimConeCosine, &limit)) limit = -1;
  return c2 > limit;
}

}  // namespace

void GKiupRadar::DrawLeadOff(GKGL* gl, RadarHUD& hud) {
  // A dialog placed in 3-D draws its children through its transform; the
  // indicator places itself.
  const int32_t option = gl->GetOption(kOption3D);
  if (option) gl->SetOption(kOption3D, 0);
  DrawLeadOffQuad(gl, hud, option != 0);
  if (option) gl->SetOption(kOption3D, option);
}

void GKiupRadar::DrawLeadOffQuad(GKGL* gl, RadarHUD& hud, bool inDialog3D) {
  Float3 lead;
  if (!hud.GetLeadPoint(lead, portId)) return;
  const Float3 fromCamera = hud.m_viewPosition + lead - TheShellView().ViewCameraPosition();
  if (!(Dot(fromCamera, MatrixRow(hud.m_viewOrientation, 2)) > 0)) return;
  const float f = width / 2;

  float cx = 0, cy = 0;
  Matrix4 axes = Matrix4::Identity();
  Float3 scale;
  if (!inDialog3D) {
    if (!hud.ScreenPoint(gl, fromCamera, RadarHUD::ScreenEdge::kPast, cx, cy)) return;
  } else {
    // Faces the camera, upright with the view.
    const float distance = std::sqrt(LengthSquared(fromCamera));
    const Float3 d = fromCamera * (1.0f / distance);
    const Float3 side = Cross(MatrixRow(hud.m_viewOrientation, 1), d);
    const float sideLength = std::sqrt(LengthSquared(side));
    if (!(sideLength > 0) || !std::isfinite(sideLength)) return;
    const Float3 right = side * (1.0f / sideLength);
    const Float3 up = Cross(d, right);
    const Float3 columns[3] = {right, up, d};
    for (int c = 0; c < 3; ++c) {
      axes.m[0][c] = columns[c].x;
      axes.m[1][c] = columns[c].y;
      axes.m[2][c] = columns[c].z;
    }
    const float k = kLeadOffScale * distance * f;
    // Screen y runs down, the billboard's up.
    scale = {k, -k, k};
  }

  const float corners[4][2] = {{cx - f, cy - f}, {cx + f, cy - f}, {cx - f, cy + f}, {cx + f, cy + f}};
  for (int i = 0; i < 4; ++i) {
    positions[3 * i] = corners[i][0];
    positions[3 * i + 1] = corners[i][1];
    positions[3 * i + 2] = 0;
  }
  quad.count = 4;

  SuperTexture* ownTexture = material.textures[kTextureBase];
  float ownColour[4];
  std::copy(std::begin(material.diffuse), std::end(material.diffuse), ownColour);
  const bool over = AutoAimTakesLead(hud, lead, portId);
  if (over) {
    material.textures[kTextureBase] = m_overTexture;
    std::copy(std::begin(overColour), std::end(overColour), material.diffuse);
  }
  material.LoadTextures();
  gl->SetMaterial(&material);
  if (inDialog3D) {
    const Float3 point = hud.m_viewPosition + lead;
    gl->SetOption(kOption3D, 1);
    gl->PushMatrix();
    gl->LoadIdentity();
    gl->Translate(&point);
    gl->MultMatrix(&axes);
    gl->Scale(&scale);
    gl->DrawPrimitive(&quad, 1);
    gl->PopMatrix();
    gl->SetOption(kOption3D, 0);
  } else {
    gl->DrawPrimitive(&quad, 1);
  }
  gl->SetMaterial(nullptr);
  if (over) {
    material.textures[kTextureBase] = ownTexture;
    std::copy(std::begin(ownColour), std::end(ownColour), material.diffuse);
  }
}
