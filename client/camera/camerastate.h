#pragma once
// What the camera modes work on: the view camera placed each frame, the
// current mode, the frames and springs the modes keep between frames, the
// anchor object, and the small object helpers they share. Kept apart from
// the mode switch and the per-frame dispatch (camera.h) so the world frame,
// the station camera, the turret and the cinematics can read and write it
// without including the dispatcher that calls them. Game thread only.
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

// The player's ship while it is in the world, else null.
Object* CameraShip();
// The object's scene node (its command 57), or null.
GK3DObject* SceneNodeOf(Object* object);
// Shows or hides the object's model (its command 1).
void ShowObjectModel(Object* object, bool shown);
// The radius by which the chase views keep their distance from the ship:
// its collision radius. A ship without a collision model has none; then the
// bounding sphere of its scene node serves, else kMinChaseRadius, so that
// the camera never sits in the ship's centre looking at nothing.
inline constexpr float kMinChaseRadius = 5.0f;
float ChaseRadius(Object* ship);
// The frame with row 2 = direction, row 0 = normalise(up x direction), row 1
// = normalise(direction x row 0).
Matrix3 LookFrame(const Float3& direction, const Float3& up);
