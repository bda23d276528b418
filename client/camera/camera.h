#pragma once
// The view camera and its modes. Each frame one camera is placed: where the
// eye is, how it is turned, where the sound listener sits. The camera mode
// (chosen by the scripts, the camera toggle and the demo player) decides
// where it comes from: the cockpit, two chase views, an orbit, a free-flying
// spectator, a mount point on an anchor object, a station view (see
// stationcamera.h) or the origin. A running cinematic overrides every mode.
// Game thread only.
#include <cstdint>

// The state the modes share sits below in camerastate.h; the callers that
// switch modes and then read the camera see both through this header.
#include "client/camera/camerastate.h"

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
