#pragma once
// The world reference frame: a fixed "level" frame that replaces the ship's
// own orientation as the basis of the cockpit view and of the flight
// controls while the fixed-orientation look mode is on. The scripts may ask
// for it to align with a small station or to follow the view instead.
// Game thread only.
#include <cstdint>

#include "gk/gkmatrix.h"

class Object;

// The fixed-orientation look mode (head/mouse-look mode 3) is on: the ship
// steers toward the view frame, and the world reference frame is in use.
inline uint8_t g_fixed_orientation_look = 0;
// The world reference frame (rows right, up, forward).
inline Matrix3 g_world_frame = Matrix3::Identity();
// Set whenever the frame is rewritten; the cockpit placement consumes it.
inline int32_t g_world_frame_changed = 0;
// Asks the next cockpit set-up to recompute the frame (the exit-station
// cinematic sets it when it ends).
inline uint8_t g_recompute_world_frame = 0;
// While set, the cockpit set-up keeps the frame as it is.
inline int32_t g_keep_world_frame = 0;

// When the frame is in use: out = the frame and true; else false.
bool GetWorldReferenceFrame(Matrix3& out);
// The frame for a source orientation, by the scripts' override: 0 level,
// 2 aligned with a small station, anything else the view frame.
Matrix3 ComputeWorldReferenceFrame(const Matrix3& source);
// When the frame is in use: recomputes it from the source and marks it
// changed.
void UpdateWorldReferenceFrame(const Matrix3& source);

// The scripts' "sandbox.OverrideFixedWorldOrientation": a boolean gives 0 or
// 1, a number or numeric string its integer value, anything else 0.
int32_t WorldFrameOverride();
// The first remote object whose radar blip is 11 and whose bounding radius
// is below 180, or null.
Object* FindSmallStation();
