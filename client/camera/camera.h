#pragma once
// The view camera and its modes. Each frame one camera is placed: where the
// eye is, how it is turned, where the sound listener sits. The camera mode
// (chosen by the scripts, the camera toggle and the demo player) decides
// where it comes from: the cockpit, two chase views, an orbit, a free-flying
// spectator, a mount point on an anchor object, a station view (see
// stationcamera.h) or the origin. A running cinematic overrides every mode.
// Game thread only.
#include <cstdint>

#include "gk/gkmatrix.h"
#include "gk/gkquat.h"
#include "gk/gkvector.h"

class GK3DObject;
class Object;

// The camera the frame is drawn from.
struct ViewCamera {
  Float3 position;
  Float3 listenerPosition;
  // Rows: right, up and view direction, in world space.
  Matrix3 orientation = Matrix3::Identity();
  // Only the cockpit mode sets it; the frame renderer clears it first.
  Float3 shakeOffset;
  float fieldOfView = 75.0f;
};
inline ViewCamera TheViewCamera;

enum CameraMode : int32_t {
  kCameraExternal = 0,
  kCameraCockpit = 1,
  kCameraChaseAim = 2,
  kCameraChase = 3,
  kCameraOrbit = 4,
  kCameraFreeFly = 5,
  kCameraMount = 6,
  kCameraStation = 7,
  kCameraOrigin = 8,
};

// The current camera mode, 0-8.
inline int32_t g_camera_mode = kCameraFreeFly;
// The frame the cockpit, chase and orbit modes steer (rows right, up,
// forward); the flight control turns the ship to face it.
inline Matrix3 g_view_frame = Matrix3::Identity();
// The last orientation taken from the ship's scene node, or built by the
// mount mode without mouse look.
inline Matrix3 g_ship_frame = Matrix3::Identity();
// The view frame's forward direction; the mount mode keeps its aim offset in
// x and y (z 0).
inline Float3 g_view_forward;
// The up axis the chase set-up remembers; the orbit turns about it.
inline Float3 g_view_up;
// Chase modes: the camera's offset from the ship and its spring velocity;
// orbit mode: the camera point itself.
inline Float3 g_chase_offset;
inline Float3 g_chase_offset_velocity;
// The free-fly spectator's orientation.
inline Quat g_free_fly_orientation;
// Look input gathered while mouse look is off; the flight control consumes
// and clears it.
inline float g_look_yaw_delta = 0.0f;
inline float g_look_pitch_delta = 0.0f;
// 1 while the free-fly mode is set up: the ship gets no steering.
inline int32_t g_free_camera = 0;
// The "+LookPress" value the mount mode saw last.
inline int32_t g_prev_look_press = 0;
// The cockpit shake.
inline float g_shake_timer = 0.0f;
inline Float3 g_shake_vector;
inline float g_shake_fade = 1.0f;

// The object the mount and station cameras ride on. Holds one reference
// while set; null when there is no anchor.
inline Object* g_camera_anchor = nullptr;
// The mount point in the anchor's frame, and the mount's rotation.
inline Float3 g_mount_offset;
inline Quat g_mount_orientation;

// Sets the mode (above 8 becomes 1) and runs its set-up; modes 1-3 first
// give the input manager the keyboard focus when asked.
void EnterCameraMode(int32_t mode, bool takeFocus);
// The camera toggle: steps modes 1-5 (6 wraps to 1), the "flightCameraMode"
// cvar following; nothing in the other modes.
void CycleCameraMode();
// After "flightCameraMode" changed: modes 1-3 switch to the chosen flight
// view without taking the focus.
void ApplyFlightCameraMode();
// Once per frame: the cinematic or the mode's update, then the listener and
// the background.
void UpdateCamera(float dt);

// The mode set-ups and per-frame updates.
void SetupCockpitCamera();
void SetupChaseCamera();
void SetupMountCamera();
void UpdateCockpitCamera(float dt);
void UpdateChaseCamera(float dt, bool aim);
void UpdateOrbitCamera(float dt);
void UpdateFreeFlyCamera();
void UpdateMountCamera(float dt);

// The player's ship while it is in the world, else null.
Object* CameraShip();
// The object's scene node (its command 57), or null.
GK3DObject* SceneNodeOf(Object* object);
// Shows or hides the object's model (its command 1).
void ShowObjectModel(Object* object, bool shown);
// The frame with row 2 = direction, row 0 = normalise(up x direction), row 1
// = normalise(direction x row 0).
Matrix3 LookFrame(const Float3& direction, const Float3& up);
