#pragma once
// Stand-in for the camera state that the flight control, the turret and the
// session read: the view camera, the view frame, the look input the camera
// accumulates for the flight control, the free-fly flag, the object the
// station, mount and demo cameras anchor on, and the mount point. Each holds
// its start value; nothing moves them yet. The camera work replaces this
// header.
#include <cstdint>

#include "gk/gkmatrix.h"
#include "gk/gkquat.h"
#include "gk/gkvector.h"

class Object;

// The camera the frame is drawn from.
struct ViewCamera {
  Float3 position;
  Float3 listenerPosition;
  // Rows: right, up and view direction, in world space.
  Matrix3 orientation = Matrix3::Identity();
  Float3 shakeOffset;
  float fieldOfView = 75.0f;
};
inline ViewCamera TheViewCamera;

// The current camera mode, 0-8.
inline int32_t g_camera_mode = 5;
// The frame the cockpit, chase and orbit modes steer (rows right, up,
// forward); the flight control turns the ship to face it.
inline Matrix3 g_view_frame = Matrix3::Identity();
// Look input gathered while mouse look is off; the flight control consumes
// and clears it.
inline float g_look_yaw_delta = 0.0f;
inline float g_look_pitch_delta = 0.0f;
// 1 while the free-fly mode is set up: the ship gets no steering.
inline int32_t g_free_camera = 0;

// Holds one reference while set; null when there is no anchor.
inline Object* g_camera_anchor = nullptr;
// The mount point in the anchor's frame, and the mount's rotation.
inline Float3 g_mount_offset;
inline Quat g_mount_orientation;

// The "ViewToggle" action: steps the flight camera modes.
void CycleCameraMode();
