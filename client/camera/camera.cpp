// The camera modes: choosing a mode, the set-ups that run when one is
// entered, and the per-frame update with the listener and background.
#include "client/camera/camera.h"

#include <cstdint>

#include "client/base/sessioncvars.h"
#include "client/camera/cinematics.h"
#include "client/camera/framerows.h"
#include "client/camera/stationcamera.h"
#include "client/camera/worldframe.h"
#include "client/input/inputmanager.h"
#include "gk/gameclock.h"
#include "gk/scene/background.h"
#include "gk/scene/gk3dobject.h"
#include "gk/supervisor/supervisor.h"
#include "objects/object.h"

namespace {

// Entering a mode and updating it are two steps that meet in shared state. EnterCameraMode stores
// the mode and runs its set-up, which seeds the view frame, the forward vector, the chase offset
// or the free-fly orientation; the per-frame updates then carry on from those values. UpdateCamera
// gives a cinematic the first turn, runs the mode's update only when none ran, and last hands the
// placed camera to the sound listener and the background.
constexpr int kLookPressAction = 46;

void SetFieldOfViewFromCVar() {
  if (g_supervisor) g_supervisor->SetFieldOfView(g_cvars.fov);
}

// The mode the "flightCameraMode" cvar chooses among the flight views.
int32_t FlightCameraModeChoice() {
  // Values other than 1 and 2 fall to the cockpit, so whatever number the cvar holds gives a valid
  // flight view.
  switch (g_cvars.flightCameraMode) {
    case 1:
      return kCameraChaseAim;
    case 2:
      return kCameraChase;
    default:
      return kCameraCockpit;
  }
}

bool IsFlightView(int32_t mode) { return mode >= kCameraCockpit && mode <= kCameraChase; }

}  // namespace

void SetupCockpitCamera() {
  g_free_camera = 0;
  SetFieldOfViewFromCVar();
  Object* ship = CameraShip();
  if (!ship || !SceneNodeOf(ship)) return;
  ShowObjectModel(ship, false);
  g_ship_frame = ship->GetRotationMatrix();
  if (g_fixed_orientation_look) {
    g_view_frame = g_ship_frame;
    // The request is cleared as it is read, so it forces one recomputation. Without a request the
    // world frame is still recomputed unless g_keep_world_frame is set.
    const bool requested = g_recompute_world_frame != 0;
    g_recompute_world_frame = 0;
    if (requested || !g_keep_world_frame) {
      g_world_frame = ComputeWorldReferenceFrame(g_view_frame);
      g_world_frame_changed = 1;
    }
  } else {
    g_view_frame = g_world_frame = g_ship_frame;
    g_world_frame_changed = 1;
  }
  g_view_forward = MatrixRow(g_view_frame, 2);
}

void SetupChaseCamera() {
  g_free_camera = 0;
  SetFieldOfViewFromCVar();
  Object* ship = CameraShip();
  if (!ship || !SceneNodeOf(ship)) return;
  ShowObjectModel(ship, true);
  const float r = 2 * ChaseRadius(ship);
  g_view_frame = ship->GetRotationMatrix();
  g_chase_offset_velocity = {};
  g_view_forward = MatrixRow(g_view_frame, 2);
  g_view_up = MatrixRow(g_view_frame, 1);
  // The camera starts r behind the ship and r/3 above it: a chase radius of 30 gives r = 60, so 60
  // back and 20 up. With the velocity zeroed above, no drift from an earlier chase carries over.
  g_chase_offset = g_view_up * (r / 3) - g_view_forward * r;
}

void SetupMountCamera() {
  if (Object* anchor = g_camera_anchor) g_view_frame = anchor->GetRotationMatrix();
  // The mount update uses x and y of this vector as its aim, so zero means looking straight along
  // the mount.
  g_view_forward = {};
  SetFieldOfViewFromCVar();
  // A held action: reading it consumes nothing.
  g_prev_look_press = GetInputValue(kLookPressAction);
  ShowObjectModel(CameraShip(), true);
}

void EnterCameraMode(int32_t mode, bool takeFocus) {
  // Only the upper end is corrected: a negative mode is stored as given and matches no case here
  // or in UpdateCamera.
  if (mode > kCameraOrigin) mode = kCameraCockpit;
  g_camera_mode = mode;
  if (IsFlightView(mode) && takeFocus && TheInputManager) TheInputManager->SetFocus();
  switch (mode) {
    case kCameraCockpit:
      SetupCockpitCamera();
      break;
    case kCameraChaseAim:
    case kCameraChase:
    case kCameraOrbit:
      SetupChaseCamera();
      break;
    case kCameraFreeFly:
      g_free_camera = 1;
      ShowObjectModel(CameraShip(), true);
      // Free flight starts from the current view's rotation, and the position is left alone, so
      // the picture does not jump on entry.
      Matrix3ToQuat(g_free_fly_orientation, TheViewCamera.orientation);
      break;
    case kCameraMount:
      SetupMountCamera();
      break;
    case kCameraStation:
      g_free_camera = 0;
      break;
    default:
      break;
  }
}

void CycleCameraMode() {
  const int32_t mode = g_camera_mode;
  if (mode < kCameraCockpit || mode > kCameraFreeFly) return;
  // From free flight (5) the next number is the mount's (6), which needs an anchor, so the toggle
  // goes back to the cockpit.
  const int32_t next = mode + 1 == kCameraMount ? kCameraCockpit : mode + 1;
  // The cvar names the flight view; the orbit and free views count as the
  // cockpit's.
  g_cvars.flightCameraMode = next == kCameraChaseAim ? 1 : next == kCameraChase ? 2 : 0;
  EnterCameraMode(next, true);
}

void ApplyFlightCameraMode() {
  if (!IsFlightView(g_camera_mode)) return;
  // The set-up runs even when the chosen view is already the current one, so the chase offset
  // starts over.
  EnterCameraMode(FlightCameraModeChoice(), false);
}

void UpdateCamera(float dt) {
  // This runs in every mode, and its answer decides whether the mode may place the camera this
  // frame.
  const bool cinematicRan = UpdateCinematic(g_game_clock ? g_game_clock->time : 0);
  if (!cinematicRan) {
    switch (g_camera_mode) {
      case kCameraCockpit:
        UpdateCockpitCamera(dt);
        break;
      case kCameraChaseAim:
        UpdateChaseCamera(dt, true);
        break;
      case kCameraChase:
        UpdateChaseCamera(dt, false);
        break;
      case kCameraOrbit:
        UpdateOrbitCamera(dt);
        break;
      case kCameraFreeFly:
        UpdateFreeFlyCamera();
        break;
      case kCameraMount:
        UpdateMountCamera(dt);
        break;
      case kCameraStation:
        UpdateStationCamera();
        break;
      case kCameraOrigin:
        TheViewCamera.position = TheViewCamera.listenerPosition = {};
        TheViewCamera.orientation = Matrix3::Identity();
        break;
      default:
        break;
    }
  }
  // From here on TheViewCamera is read, so this must follow the placement or sound and background
  // would trail by a frame.
  if (g_supervisor) {
    Object* ship = CameraShip();
    g_supervisor->m_listenerPosition = TheViewCamera.listenerPosition;
    g_supervisor->m_listenerOrientation = TheViewCamera.orientation;
    g_supervisor->m_listenerVelocity = cinematicRan || !ship ? Float3{} : ship->velocity;
  }
  if (Background* background = g_background) {
    background->ApplyDetailSettings();
    background->SetCenter(TheViewCamera.position);
  }
}
