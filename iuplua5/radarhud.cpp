#include "iuplua5/radarhud.h"

#include "client/flightcontrol.h"
#include "gk/gkassert.h"
#include "gk/scene/gk3dobject.h"
#include "gk/standins.h"
#include "objects/object.h"

namespace {

constexpr int kCmdGetSceneNode = 57;

}  // namespace

RadarHUD::RadarHUD() {
  NoteStandInCall("RadarHUD::RadarHUD");
  g_radar_hud = this;
}

RadarHUD::~RadarHUD() {
  NoteStandInCall("RadarHUD::~RadarHUD");
  if (g_radar_hud == this) g_radar_hud = nullptr;
}

Float3 RadarHUD::ViewForward() const {
  const Matrix3& m = m_viewOrientation;
  return {m.m[2][0], m.m[2][1], m.m[2][2]};
}

Float3 RadarHUD::GetShipPosition() const {
  Object* ship = ControlledShipObject();
  if (!ship || !ship->IsValid()) return m_viewPosition;
  GK3DObject* node = nullptr;
  if (!ship->Do(kCmdGetSceneNode, &node) || !node) {
    // A ship in the world always has its scene object; without one the
    // ship's own position is the best there is.
    GKAssertReport("radar", __LINE__, "shipobj!=NULL");
    return ship->position;
  }
  Float3 position;
  node->GetWorldTransform(&position, nullptr);
  return position;
}

void RadarHUD::UpdateTargetScale(float) { NoteStandInCall("RadarHUD::UpdateTargetScale"); }
void RadarHUD::Draw3D(GKGL*) { NoteStandInCall("RadarHUD::Draw3D"); }
void RadarHUD::Update(float) { NoteStandInCall("RadarHUD::Update"); }
void RadarHUD::UpdateLockonSounds(float) { NoteStandInCall("RadarHUD::UpdateLockonSounds"); }
