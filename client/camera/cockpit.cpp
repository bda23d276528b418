/*
 * Keeps one cockpit mesh, places it at the view camera and draws it. PlaceCockpitModel must run
 * after the camera has been written for the frame, since it copies the camera's position;
 * DrawCockpit then draws the mesh with the driver's light, or with a temporary one of its own.
 * IsCockpitVisible decides separately whether the cockpit should show, and DrawCockpit does not
 * ask it.
 */
#include "client/camera/cockpit.h"

#include <memory>

#include "client/camera/camera.h"
#include "client/camera/cinematics.h"
#include "client/camera/controlledship.h"
#include "client/camera/demoflag.h"
#include "client/camera/framerows.h"
#include "client/camera/worldframe.h"
#include "client/input/inputmanager.h"
#include "gk/colorconv.h"
#include "gk/scene/gafman.h"
#include "gk/scene/gklight.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "objects/object.h"

namespace {

std::unique_ptr<GKMeshObject> g_cockpit_model;
// Made on first use; lights the model while the driver has no light of
// its own in slot 0.
std::unique_ptr<GKLight> g_cockpit_light;

constexpr float kLightGrey = 0.4f;
constexpr float kCockpitAmbient = 0.3f;

}  // namespace

GKMeshObject* CockpitModel() { return g_cockpit_model.get(); }

bool LoadCockpitModel(const char* file, const char* meshName) {
  std::unique_ptr<GKMeshObject> model(LoadMeshObject(meshName, file, 0));
  // A new mesh takes over the old one's place, so a swap does not jump. If loading fails, the old
  // model is still dropped.
  if (model && g_cockpit_model) {
    model->m_pos = g_cockpit_model->m_pos;
    model->m_orient = g_cockpit_model->m_orient;
  }
  g_cockpit_model = std::move(model);
  return g_cockpit_model != nullptr;
}

void FreeCockpitModel() {
  g_cockpit_model.reset();
  g_cockpit_light.reset();
}

void PlaceCockpitModel(Object* ship) {
  if (!g_cockpit_enabled) return;
  // Loads the default on first need; after a failure each later call tries again.
  if (!g_cockpit_model && !LoadCockpitModel(kDefaultCockpitFile, kDefaultCockpitMesh)) return;
  GKMeshObject& model = *g_cockpit_model;
  model.m_pos = TheViewCamera.position;
  if (g_demo_playing || g_camera_mode != kCameraMount) {
    GK3DObject* node = ship && ship->IsValid() ? SceneNodeOf(ship) : nullptr;
    if (node) {
      model.m_orient = node->m_orient;
      return;
    }
    if (!g_fixed_orientation_look) return;
    Matrix3ToQuat(model.m_orient, g_ship_frame);
    return;
  }
  const bool inputHasFocus = TheInputManager && FocusTarget == TheInputManager;
  // In mount mode without input focus the cockpit turns only when the world frame has changed; the
  // flag is used up below, so one change gives one update.
  if (!inputHasFocus && g_world_frame_changed == 0) return;
  Matrix3ToQuat(model.m_orient, TheViewCamera.orientation);
  g_world_frame_changed = 0;
}

void DrawCockpit(GKGL* gl) {
  if (!g_cockpit_enabled || !g_cockpit_model || !gl) return;
  GKMeshObject& model = *g_cockpit_model;
  const bool ownLight = gl->GetLight(0) == nullptr;
  float saved[3] = {kCockpitAmbient, kCockpitAmbient, kCockpitAmbient};
  if (ownLight) {
    if (!g_cockpit_light) g_cockpit_light = std::make_unique<GKLight>(0);
    GKLight& light = *g_cockpit_light;
    Float3 direction{0, 0.5f, 1};
    NormalizeVector3(direction);
    Matrix3 turn;
    QuatToMatrix3(turn, model.m_orient);
    // A directional light keeps its direction as its position.
    light.m_pos =
        MatrixRow(turn, 0) * direction.x + MatrixRow(turn, 1) * direction.y + MatrixRow(turn, 2) * direction.z;
    float* colour = light.m_lightcolor;
    colour[0] = colour[1] = colour[2] = kLightGrey;
    if (LinearLighting()) SRGBToLinear(colour[0], colour[1], colour[2], colour[0], colour[1], colour[2]);
    gl->AddLight(&light);
    // The ambient colour has to be read before it is overwritten below, so that later drawing gets
    // it back.
    if (g_supervisor) {
      g_supervisor->AddLight(&light);
      for (int i = 0; i < 3; ++i) saved[i] = g_supervisor->m_ambient[i];
    } else {
      gl->GetAmbientColor(&saved[0], &saved[1], &saved[2]);
    }
    float ambient[3] = {kCockpitAmbient, kCockpitAmbient, kCockpitAmbient};
    if (LinearLighting()) SRGBToLinear(ambient[0], ambient[1], ambient[2], ambient[0], ambient[1], ambient[2]);
    gl->SetAmbientColor(ambient[0], ambient[1], ambient[2]);
  }
  model.RenderMesh(gl, 0, false);
  model.RenderMesh(gl, 1, false);
  // The light must leave both the supervisor and the driver here, because FreeCockpitModel may
  // later delete it. Slot 0 was found empty before the light went in.
  if (ownLight) {
    if (g_supervisor) g_supervisor->RemoveLight(g_cockpit_light.get());
    gl->RemoveLight(0);
    gl->SetAmbientColor(saved[0], saved[1], saved[2]);
  }
}

bool IsCockpitVisible() {
  if (!g_cockpit_enabled) return false;
  // A running cinematic hides the cockpit unless it overrides KeepsCockpit, whose base version
  // returns false.
  if (g_current_cinematic && !g_current_cinematic->KeepsCockpit()) return false;
  switch (g_camera_mode) {
    case kCameraExternal:
    case kCameraCockpit:
      return ControlledShipObject() != nullptr;
    case kCameraMount:
      return g_demo_playing && g_camera_anchor;
    default:
      return false;
  }
}

GKMeshObject* ShownCockpitModel() { return IsCockpitVisible() ? CockpitModel() : nullptr; }
