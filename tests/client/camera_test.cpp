// Camera modes: choosing a mode (scripts, toggle, cvar), the set-ups, the
// per-frame updates and what UpdateCamera hands the listener and the
// background.
#include "client/camera/camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "client/base/cvars.h"
#include "client/camera/cinematics.h"
#include "client/input/inputmanager.h"
#include "client/screens/camerascript.h"
#include "gk/scene/background.h"
#include "gk/scene/backgroundsettings.h"
#include "platform/crt.h"
#include "tests/client/camerafixture.h"

namespace {

using cameratest::AxisAngle;
using cameratest::CameraTest;
using cameratest::ExpectNear;
using cameratest::Length;
using cameratest::MatrixOf;
using cameratest::RowOf;
using cameratest::Unit;

// Checks the view camera against positions and frames worked out separately from the ship's or
// mount's own rotation. A typical test places a ship, enters a mode with EnterCameraMode, steps
// that mode's update with a chosen time step and compares TheViewCamera. Modes carry their state
// from frame to frame in globals such as g_chase_offset, g_view_forward and g_shake_vector, so
// entering the mode has to come before the updates, and the number of updates matters. In the
// matrices, row 1 is up and row 2 is forward.
constexpr float kPi = 3.14159265f;

// Adds a Lua state with the camera functions, for the tests that choose modes through
// Game.SetCameraMode; the other tests call the C++ functions directly.
class CameraModeTest : public CameraTest {
 protected:
  CameraModeTest() {
    Lua();
    RegisterCameraScriptFunctions(L);
  }
};

TEST_F(CameraModeTest, ScriptsChooseTheModeAndTheFocus) {
  struct Case {
    const char* call;
    int flightCameraMode;
    int mode;
    bool focus;
  };
  // A request for mode 1 is shifted by the cvar: with flightCameraMode 2 it gives 1 + 2 = 3.
  // Numbers are truncated (1.9 becomes 1), numeric strings are converted, and a table counts as 0.
  // The out-of-range 9 becomes plain 1 even though the cvar is 2. Modes 1 to 3 take the focus
  // unless the third argument is false; the string 'no' is true in Lua.
  const Case cases[] = {
      {"Game.SetCameraMode(1)", 2, 3, true},
      {"Game.SetCameraMode(1)", 1, 2, true},
      {"Game.SetCameraMode(1.9)", 0, 1, true},
      {"Game.SetCameraMode(9)", 2, 1, true},
      {"Game.SetCameraMode('4')", 0, 4, false},
      {"Game.SetCameraMode({})", 0, 0, false},
      {"Game.SetCameraMode(2, nil, false)", 0, 2, false},
      {"Game.SetCameraMode(3, nil, 'no')", 0, 3, true},
      {"Game.SetCameraMode(6)", 0, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Cleared for each case, so that focus left by an earlier one cannot satisfy the check.
    FocusTarget = nullptr;
    g_cvars.flightCameraMode = c.flightCameraMode;
    Run(c.call);
    EXPECT_EQ(g_camera_mode, c.mode);
    EXPECT_EQ(Eval("Game.GetCameraMode()"), std::to_string(c.mode));
    EXPECT_EQ(FocusTarget == input.get(), c.focus);
  }
}

TEST_F(CameraModeTest, KeepFrameHoldsTheWorldFrameOnlyDuringTheCall) {
  ShipAt({1, 2, 3}, AxisAngle({0, 1, 0}, 0.5f));
  g_fixed_orientation_look = 1;
  // A quarter turn about the up axis, unlike the ship's turn of 0.5, so a kept frame and a
  // recomputed one cannot be confused.
  const Matrix3 marker{{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}};
  g_world_frame = marker;
  Run("Game.SetCameraMode(1, true)");
  ExpectNear(g_world_frame, marker, "kept");
  // The keep flag is back to 0 once the call returns, which is why the next call without the
  // argument recomputes the frame.
  EXPECT_EQ(g_keep_world_frame, 0);
  Run("Game.SetCameraMode(1)");
  // The ship is turned about the up axis only, so its levelled frame equals its own matrix.
  ExpectNear(g_world_frame, MatrixOf(AxisAngle({0, 1, 0}, 0.5f)), "recomputed level frame");
  // A recompute request overrides the keep flag once.
  g_world_frame = marker;
  g_recompute_world_frame = 1;
  Run("Game.SetCameraMode(1, true)");
  ExpectNear(g_world_frame, MatrixOf(AxisAngle({0, 1, 0}, 0.5f)), "requested");
  EXPECT_EQ(g_recompute_world_frame, 0);
}

TEST_F(CameraTest, TheToggleStepsTheFlightViewsAndTheCVarFollows) {
  struct Case {
    int from, to, flightCameraMode;
  };
  // Modes 1 to 5 form a ring. Arriving at 2 or 3 stores the mode less one in the cvar, and
  // arriving at 4, 5 or 1 stores 0. Modes outside the ring change neither value; the 7 is a marker
  // that shows the cvar was not written.
  const Case cases[] = {{1, 2, 1}, {2, 3, 2}, {3, 4, 0}, {4, 5, 0}, {5, 1, 0},
                        {0, 0, 7}, {6, 6, 7}, {7, 7, 7}, {8, 8, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    g_camera_mode = c.from;
    g_cvars.flightCameraMode = 7;
    CycleCameraMode();
    EXPECT_EQ(g_camera_mode, c.to);
    EXPECT_EQ(g_cvars.flightCameraMode, c.flightCameraMode);
  }
}

TEST_F(CameraTest, ChangingTheFlightCameraCVarSwitchesOnlyTheFlightViews) {
  CreateCVarRegistries();
  RegisterCVars();
  struct Case {
    int from;
    const char* value;
    int to;
  };
  // Only modes 1 to 3 follow the cvar, to its value plus one: "2" set in mode 2 leads to 3. Modes
  // 0, 4 and 5 stay as they are.
  const Case cases[] = {{4, "1", 4}, {2, "2", 3}, {3, "0", 1}, {1, "1", 2}, {5, "2", 5}, {0, "2", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    g_camera_mode = c.from;
    FocusTarget = nullptr;
    ASSERT_EQ(SetCVar(g_session_cvars, "flightCameraMode", c.value), 1);
    EXPECT_EQ(g_camera_mode, c.to);
    // Unlike the script call, a change through the cvar leaves the focus alone.
    EXPECT_EQ(FocusTarget, nullptr);
  }
  DeleteCVarRegistries();
}

TEST_F(CameraTest, ChaseSetUpAndSpring) {
  const Quat turn = AxisAngle(Unit({1, 1, 0}), 0.7f);
  ShipAt({10, 20, 30}, turn);
  // Hidden beforehand, so that the check below proves the chase set-up shows the ship again.
  ShipNode().m_visible = 0;
  ship->velocity = {0, 0, 50};
  EnterCameraMode(kCameraChase, false);
  const Matrix3 m = MatrixOf(turn);
  const float r = 20;  // twice the radius
  const Float3 offset = RowOf(m, 1) * (r / 3) - RowOf(m, 2) * r;
  ExpectNear(g_chase_offset, offset, "offset");
  ExpectNear(g_chase_offset_velocity, {}, "velocity");
  EXPECT_EQ(ShipNode().m_visible, 1);

  UpdateChaseCamera(0.1f, false);
  // The first step moves nothing: the velocity was 0.
  ExpectNear(g_chase_offset, offset, "after one step");
  // The target trails against the ship's velocity: 0.02 * 0.1 * 20 = 0.04, times 50, is 2 units.
  // The offset is moved with the old velocity before the spring updates it, so after one step only
  // the velocity has changed, to (0, 0, -2) * 2.5 = (0, 0, -5).
  const Float3 target = RowOf(m, 2) * -r + RowOf(m, 1) * (r / 3) - ship->velocity * (0.02f * 0.1f * r);
  ExpectNear(g_chase_offset_velocity, (target - offset) * 2.5f, "spring");
  ExpectNear(TheViewCamera.position, Float3{10, 20, 30} + offset, "eye");
  ExpectNear(TheViewCamera.listenerPosition, TheViewCamera.position, "listener");
  // The view aims at a point r / 3 above the ship's centre. As the offset has not moved yet, this
  // direction is exactly the ship's forward.
  const Float3 look = Unit(RowOf(m, 1) * (r / 3) - offset);
  ExpectNear(TheViewCamera.orientation, LookFrame(look, RowOf(m, 1)), "looks over the ship");

  // Looking at the HUD's aim point instead.
  RadarHUD hud;
  hud.m_aimOffset = RowOf(m, 2) * 300;
  UpdateChaseCamera(0.1f, true);
  // The aim point is relative to the ship, so subtracting the offset gives the direction from the
  // eye. The offset is read after the update, because this second step has moved it.
  ExpectNear(RowOf(TheViewCamera.orientation, 2), Unit(hud.m_aimOffset - g_chase_offset), "aims");
}

// A ship without a collision model has no radius: the chase views keep
// their distance by its scene node's bounding sphere instead, else by a
// small fixed one, and look ahead over the ship rather than at nothing.
TEST_F(CameraTest, ChaseViewsOfAShipWithoutARadiusStillLookOverIt) {
  const struct {
    float nodeRadius;
    float scale;
    float distance;  // the radius the views keep, before the factor 2
  } cases[] = {{6, 1, 6}, {4, 3, 12}, {0, 1, kMinChaseRadius}};
  // The node's radius counts with its scale, so 4 at scale 3 keeps a distance of 12, doubled to 24
  // below. With both radii 0 the distance is kMinChaseRadius.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nodeRadius);
    ShipAt({10, 20, 30}, Quat{});
    ship->radius = 0;
    ShipNode().m_radius = c.nodeRadius;
    ShipNode().m_scale = {c.scale, c.scale, c.scale};
    for (const bool aim : {false, true}) {
      EnterCameraMode(aim ? kCameraChaseAim : kCameraChase, false);
      const float r = 2 * c.distance;
      ExpectNear(g_chase_offset, Float3{0, r / 3, -r}, "offset");
      UpdateChaseCamera(0.1f, aim);
      for (int row = 0; row < 3; ++row) {
        // Normalising a look direction of zero length would put NaN into these rows, which the
        // comparison with 0.9 alone would report less clearly.
        const Float3 axis = RowOf(TheViewCamera.orientation, row);
        EXPECT_TRUE(std::isfinite(axis.x) && std::isfinite(axis.y) && std::isfinite(axis.z)) << row;
      }
      // Ahead, along the ship's own forward.
      EXPECT_GT(RowOf(TheViewCamera.orientation, 2).z, 0.9f) << aim;
    }
  }
}

TEST_F(CameraTest, OrbitKeepsFortyUnitsAndTurnsOneRadianPerSecond) {
  const Float3 centre{100, 0, -50};
  ShipAt(centre, AxisAngle({0, 0, 1}, 0.3f));
  EnterCameraMode(kCameraOrbit, false);
  // A step of no time places the camera without turning it, which gives the loop its starting
  // point.
  UpdateOrbitCamera(0.0f);
  Float3 last = TheViewCamera.position - centre;
  EXPECT_NEAR(Length(last), 40, 1e-4f);
  for (int frame = 0; frame < 5; ++frame) {
    // The axis is the up row the last frame left.
    const Float3 axis = g_view_up;
    // The axis has to be read before this call, since the update leaves a new up row behind.
    UpdateOrbitCamera(0.25f);
    const Float3 now = TheViewCamera.position - centre;
    EXPECT_NEAR(Length(now), 40, 1e-3f);
    // Turned about the up axis by dt: the component along it stays put.
    EXPECT_NEAR(Dot(now, axis), Dot(last, axis), 1e-3f);
    // Removing the part along the axis leaves the vectors in the plane of rotation, where the
    // angle between them is the turn itself: 0.25 for a step of 0.25 s.
    const Float3 a = Unit(last - axis * Dot(last, axis));
    const Float3 b = Unit(now - axis * Dot(now, axis));
    // Rounding can push the dot product just past 1, where acos returns NaN, hence the clamp.
    EXPECT_NEAR(std::acos(std::clamp(Dot(a, b), -1.0f, 1.0f)), 0.25f, 1e-3f);
    ExpectNear(RowOf(TheViewCamera.orientation, 2), Unit(centre - TheViewCamera.position), "looks at the ship");
    last = now;
  }
}

TEST_F(CameraTest, FreeFlyWithoutInputStaysAndTheOriginModeResets) {
  const Matrix3 start = MatrixOf(AxisAngle(Unit({1, 2, 3}), 1.1f));
  TheViewCamera.orientation = start;
  TheViewCamera.position = {4, 5, 6};
  EnterCameraMode(kCameraFreeFly, false);
  EXPECT_EQ(g_free_camera, 1);
  // Several frames rather than one, so that any drift without input would add up.
  for (int frame = 0; frame < 3; ++frame) UpdateCamera(0.016f);
  ExpectNear(TheViewCamera.position, {4, 5, 6}, "still");
  ExpectNear(TheViewCamera.orientation, start, "unturned");

  // Thrust moves it along its view direction.
  Set(7, 1000);
  // The update takes no time step: full thrust moves the camera 0.5 units per call.
  UpdateFreeFlyCamera();
  ExpectNear(TheViewCamera.position, Float3{4, 5, 6} + RowOf(start, 2) * 0.5f, "thrust");
  ExpectNear(TheViewCamera.listenerPosition, TheViewCamera.position, "listener");

  EnterCameraMode(kCameraOrigin, false);
  UpdateCamera(0.016f);
  ExpectNear(TheViewCamera.position, {}, "origin");
  ExpectNear(TheViewCamera.listenerPosition, {}, "origin listener");
  ExpectNear(TheViewCamera.orientation, Matrix3::Identity(), "identity");
}

TEST_F(CameraTest, MountAimStaysInTheDiscAndLookPressRecentres) {
  const Quat anchorTurn = AxisAngle({0, 1, 0}, 0.4f);
  Anchor({5, 0, 0}, anchorTurn);
  g_mount_offset = {0, 2, 4};
  EnterCameraMode(kCameraMount, false);
  const Matrix3 m = MatrixOf(anchorTurn);
  Set(1, 1001);  // "+TurnLeft" held
  // 200 frames of 0.064 s make 12.8 s of turning, long enough to push the aim against its limit.
  for (int frame = 0; frame < 200; ++frame) UpdateMountCamera(0.064f);
  // In the mount view g_view_forward is not a direction: x and y hold an aim point inside the unit
  // disc, and a point on the rim stands for 1.3 radians away from the mount's forward.
  const float aim = std::sqrt(g_view_forward.x * g_view_forward.x + g_view_forward.y * g_view_forward.y);
  EXPECT_LE(aim, 1.0f + 1e-6f);
  const float aside = std::acos(std::clamp(Dot(RowOf(TheViewCamera.orientation, 2), RowOf(m, 2)), -1.0f, 1.0f));
  EXPECT_LE(aside, 1.3f + 1e-4f);
  // The upper bound alone would also pass for a view that never turned; this shows that the limit
  // was reached.
  EXPECT_NEAR(aside, 1.3f, 1e-3f);
  // The eye: the anchor, the mount point in its frame, 1.5 along the mount.
  const Float3 eye = Float3{5, 0, 0} + RowOf(m, 1) * 2 + RowOf(m, 2) * 4 + RowOf(m, 2) * 1.5f;
  ExpectNear(TheViewCamera.position, eye, "eye");

  Set(1, 0);
  Set(46, 1001);
  UpdateMountCamera(0.064f);
  Set(46, 0);
  // With nothing held any more, the view has to stay centred after the press.
  UpdateMountCamera(0.064f);
  ExpectNear(g_view_forward, {}, "recentred");
  ExpectNear(TheViewCamera.orientation, m, "looks along the mount");
  ExpectNear(g_ship_frame, m, "the ship frame without mouse look");
}

TEST_F(CameraTest, WithoutAShipTheFlightViewsLeaveTheCamera) {
  const Matrix3 start = MatrixOf(AxisAngle({1, 0, 0}, 0.2f));
  // These modes need a ship. The camera is set again for each one, so that a change made by one
  // mode cannot hide in the next.
  for (int mode : {1, 2, 3, 4}) {
    SCOPED_TRACE(mode);
    TheViewCamera.orientation = start;
    TheViewCamera.position = {1, 1, 1};
    EnterCameraMode(mode, false);
    UpdateCamera(0.1f);
    ExpectNear(TheViewCamera.position, {1, 1, 1}, "position");
    ExpectNear(TheViewCamera.orientation, start, "orientation");
  }
  // The cockpit still follows the world frame when it is in use.
  g_fixed_orientation_look = 1;
  g_world_frame = MatrixOf(AxisAngle({0, 1, 0}, 1.0f));
  // Without a ship the cockpit still takes its orientation from g_world_frame, because
  // g_fixed_orientation_look is set.
  EnterCameraMode(kCameraCockpit, false);
  UpdateCamera(0.1f);
  ExpectNear(TheViewCamera.orientation, g_world_frame, "world frame");
  ExpectNear(g_view_frame, g_world_frame, "view frame");
  ExpectNear(g_view_forward, RowOf(g_world_frame, 2), "forward");
}

TEST_F(CameraTest, CockpitFollowsTheNodeAndLookInput) {
  const Quat turn = AxisAngle(Unit({0, 1, 1}), 0.6f);
  ShipAt({7, 8, 9}, turn);
  EnterCameraMode(kCameraCockpit, false);
  EXPECT_EQ(ShipNode().m_visible, 0);
  Set(36, 250);
  Set(37, -100);
  UpdateCockpitCamera(0.1f);
  // Both inputs scale by 0.002 here: 250 gives 0.5 and -100 gives -0.2. The sign is kept.
  EXPECT_FLOAT_EQ(g_look_yaw_delta, 0.5f);
  EXPECT_FLOAT_EQ(g_look_pitch_delta, -0.2f);
  // Without mouse look the input ends up in the look deltas only, and the camera stays in line
  // with the ship.
  ExpectNear(TheViewCamera.orientation, MatrixOf(turn), "ship frame");
  ExpectNear(TheViewCamera.position, {7, 8, 9}, "eye");

  // With mouse look the same input turns the view frame instead.
  input->m_mouseLook = 1;
  // Cleared so that the zero below shows the input no longer reaches the delta.
  g_look_yaw_delta = 0;
  const Float3 before = g_view_forward;
  UpdateCockpitCamera(0.1f);
  EXPECT_EQ(g_look_yaw_delta, 0.0f);
  EXPECT_GT(Length(g_view_forward - before), 0.01f);
  // The forward vector has to keep unit length while it is turned.
  EXPECT_NEAR(Length(g_view_forward), 1.0f, 1e-5f);
  ExpectNear(RowOf(TheViewCamera.orientation, 2), g_view_forward, "looks along the turned forward");
}

TEST_F(CameraTest, CockpitShakeIsRenewedFadedAndReset) {
  ShipAt({}, Quat{});
  EnterCameraMode(kCameraCockpit, false);
  probe->values[ADDON_TURBO] = 1;
  // The shake direction is random; a fixed seed makes the renewed vector, and the check that it
  // differs, repeatable.
  plat::CrtSrand(11);
  const float dt = 0.004f;
  UpdateCockpitCamera(dt);
  const Float3 first = g_shake_vector;
  EXPECT_NEAR(Length(first), 0.005f, 1e-6f);
  // The vector keeps its full length of 0.005 and the fade is applied to the offset only, so one
  // frame leaves a factor of 1 - 0.004 = 0.996.
  ExpectNear(TheViewCamera.shakeOffset, first * (1 - dt), "faded once");
  // Held for 0.01 s (three more frames), then renewed.
  for (int frame = 0; frame < 3; ++frame) UpdateCockpitCamera(dt);
  ExpectNear(g_shake_vector, first, "held");
  UpdateCockpitCamera(dt);
  EXPECT_GT(Length(g_shake_vector - first), 1e-6f) << "seed 11";
  EXPECT_NEAR(Length(g_shake_vector), 0.005f, 1e-6f);
  // 300 frames of 0.004 s are 1.2 s, more than the one second the fade needs, so it ends at
  // exactly 0 instead of going negative.
  for (int frame = 0; frame < 300; ++frame) UpdateCockpitCamera(dt);
  EXPECT_EQ(g_shake_fade, 0.0f);
  ExpectNear(TheViewCamera.shakeOffset, {}, "faded out");

  probe->values[ADDON_TURBO] = 0;
  UpdateCockpitCamera(dt);
  ExpectNear(g_shake_vector, {}, "reset");
  // The fade returns to 1 once the turbo is off, so the next burst starts at full strength.
  EXPECT_EQ(g_shake_fade, 1.0f);
  EXPECT_EQ(g_shake_timer, 0.0f);
}

TEST_F(CameraTest, UpdateCameraFeedsTheListenerAndTheBackground) {
  ShipAt({3, 4, 5}, AxisAngle({0, 1, 0}, kPi / 2));
  ship->velocity = {1, 2, 3};
  Background background(0, false);
  g_background = &background;
  // A changed fog-blob setting reaches the background within the frame.
  const BackgroundSettings settings = g_background_settings;
  g_background_settings.rDoFogBlobs = 1;
  // Set opposite to the setting, so that the 1 below can only come from the update.
  background.m_fogblobs = 0;
  EnterCameraMode(kCameraCockpit, false);
  UpdateCamera(0.02f);
  EXPECT_EQ(background.m_fogblobs, 1);
  // The settings are global, so the copy taken above is put back.
  g_background_settings = settings;
  ExpectNear(supervisor.m_listenerPosition, {3, 4, 5}, "listener");
  ExpectNear(supervisor.m_listenerVelocity, {1, 2, 3}, "ship velocity");
  ExpectNear(supervisor.m_listenerOrientation, TheViewCamera.orientation, "orientation");
  ExpectNear(background.m_center, {3, 4, 5}, "background centre");

  // A running cinematic: no mode update, a still listener.
  Cinematic running;
  g_current_cinematic = &running;
  // Away from the ship at (3, 4, 5), so a mode update during the cinematic would show as a jump.
  TheViewCamera.position = TheViewCamera.listenerPosition = {9, 9, 9};
  UpdateCamera(0.02f);
  ExpectNear(TheViewCamera.position, {9, 9, 9}, "untouched");
  ExpectNear(supervisor.m_listenerPosition, {9, 9, 9}, "listener at the cinematic's camera");
  // The ship still moves at (1, 2, 3), yet the listener gets no velocity while a cinematic runs.
  ExpectNear(supervisor.m_listenerVelocity, {}, "still");
  // The cinematic is a local, so the global is cleared before it goes out of scope.
  g_current_cinematic = nullptr;
}

}  // namespace
