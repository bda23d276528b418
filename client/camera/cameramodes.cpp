// The per-frame updates of the cockpit, chase, orbit, free-fly and mount
// cameras, and the free-look turn several of them share.
#include <cmath>
#include <cstdint>

#include "client/camera/camera.h"
#include "client/camera/framerows.h"
#include "client/camera/worldframe.h"
#include "client/input/inputactions.h"
#include "client/input/inputmanager.h"
#include "gk/gkgeometry.h"
#include "gk/scene/gk3dobject.h"
#include "iuplua5/radarhud.h"
#include "objects/object.h"

namespace {

using namespace inputaction;

// Each update reads the inputs and an object's scene node, advances the state kept between frames
// and writes TheViewCamera. The cockpit, chase and orbit views treat the look axes alike: with
// mouse look they turn g_view_frame, without it they are added up for the flight control. Some
// shared variables change meaning with the mode: g_view_forward is a direction in the flight views
// but a two-part aim on the mount, and g_chase_offset is relative to the ship in the chase views
// but a world point in orbit. A mode's set-up therefore has to run before its first update.
constexpr int kShakeCommand = 118;
constexpr float kShakeLength = 0.005f;
constexpr float kShakeInterval = 0.01f;
constexpr float kOrbitDistance = 40.0f;
constexpr float kMountReach = 1.3f;

float In(int action) { return static_cast<float>(GetInputValue(action)); }

bool MouseLook() { return TheInputManager && TheInputManager->m_mouseLook; }

Float3 Turned(const Float3& v, const Float3& axis, float angle) {
  Float3 out;
  RotateAroundAxis(out, v, axis, angle);
  return out;
}

// a.x row 0 + a.y row 1 + a.z row 2: a vector of the frame in world space.
Float3 FromFrame(const Matrix3& m, const Float3& a) {
  return MatrixRow(m, 0) * a.x + MatrixRow(m, 1) * a.y + MatrixRow(m, 2) * a.z;
}

// Rolls the frame about its forward row by the roll inputs, rebuilding the
// other rows square to it.
void FreeLookRoll(Matrix3& frame, float dt) {
  const float roll = (In(kRoll) + In(kRotateCCW) - In(kRotateCW)) / 750.0f;
  // The forward row stays fixed while right is rebuilt from up and forward, then up from forward
  // and right; up (0,1,0) and forward (0,0,1) give right (1,0,0). After the roll turns up, right
  // has to be derived once more.
  SetRow(frame, 0, Normalised(Cross(MatrixRow(frame, 1), MatrixRow(frame, 2))));
  SetRow(frame, 1, Cross(MatrixRow(frame, 2), MatrixRow(frame, 0)));
  SetRow(frame, 1, Normalised(Turned(MatrixRow(frame, 1), MatrixRow(frame, 2), -roll * dt)));
  SetRow(frame, 0, Normalised(Cross(MatrixRow(frame, 1), MatrixRow(frame, 2))));
}

// The view frame turned by the look axes (yaw about its up row, pitch
// about its right row), then rolled.
void FreeLookTurn(Matrix3& frame, float dt) {
  // The turn starts from g_view_forward, not from the frame's third row, so the two must agree on
  // entry. Look amounts are not scaled by dt: 400 on an axis turns by 0.1.
  const Float3 yawed = Turned(g_view_forward, MatrixRow(frame, 1), In(kLookX) / 4000.0f);
  g_view_forward = Normalised(Turned(yawed, MatrixRow(frame, 0), In(kLookY) / 4000.0f));
  SetRow(frame, 2, g_view_forward);
  // Replacing the forward row leaves the other two out of square; this call rebuilds them even
  // when no roll input is given.
  FreeLookRoll(frame, dt);
}

// Without mouse look the look axes steer the ship through the flight
// control instead.
void AccumulateLookDeltas() {
  g_look_yaw_delta += In(kLookX) / 500.0f;
  g_look_pitch_delta += In(kLookY) / 500.0f;
}

void LookOrAccumulate(const Matrix3& nodeFrame, float dt) {
  if (MouseLook()) {
    FreeLookTurn(g_view_frame, dt);
  } else {
    AccumulateLookDeltas();
    // Following the node here lets mouse look, once switched on, start from the ship's own
    // heading.
    g_view_frame = nodeFrame;
    g_view_forward = MatrixRow(nodeFrame, 2);
  }
}

void PlaceCamera(const Float3& position, const Matrix3& orientation) {
  TheViewCamera.orientation = orientation;
  TheViewCamera.position = TheViewCamera.listenerPosition = position;
}

void UpdateShake(Object& ship, float dt) {
  float shake = 0;
  // The answer only switches the shake on or off; its size does not scale the movement.
  if (ship.Do(kShakeCommand, &shake) && shake != 0) {
    // A vector is held until the timer has run out. With dt 0.02 one frame picks it, the next
    // takes the timer from 0.01 to -0.01, and the third picks again.
    if (g_shake_timer > 0) {
      g_shake_timer -= dt;
    } else {
      g_shake_timer = kShakeInterval;
      RandomPointOnSphereZone(g_shake_vector, kShakeLength, -1, 1);
    }
    // The fade runs from 1 to 0 in one second of unbroken shaking and then stays at 0; a frame
    // without shake sets it back to 1.
    if (g_shake_fade > 0) {
      g_shake_fade -= dt;
      if (g_shake_fade < 0) g_shake_fade = 0;
    }
  } else {
    g_shake_timer = 0;
    g_shake_vector = {};
    g_shake_fade = 1;
  }
}

// The ship and its scene node's world position and own rotation; false
// without either.
struct ShipPose {
  Object* ship = nullptr;
  Float3 position;
  Matrix3 rotation;
};

// Besides filling the pose this applies the look input and shows the model, so call it once per
// frame: a second call would count the same look input twice.
bool ChasePose(ShipPose& pose, float dt) {
  pose.ship = CameraShip();
  GK3DObject* node = SceneNodeOf(pose.ship);
  if (!pose.ship || !node) return false;
  node->GetWorldTransform(&pose.position, nullptr);
  QuatToMatrix3(pose.rotation, node->m_orient);
  LookOrAccumulate(pose.rotation, dt);
  ShowObjectModel(pose.ship, true);
  return true;
}

}  // namespace

void UpdateCockpitCamera(float dt) {
  Object* ship = CameraShip();
  GK3DObject* node = SceneNodeOf(ship);
  if (!ship || !node) {
    Matrix3 world;
    // With no ship to sit in, the world frame can still turn the view, while the position stays
    // where it was.
    if (!MouseLook() && GetWorldReferenceFrame(world)) {
      g_view_frame = TheViewCamera.orientation = world;
      g_view_forward = MatrixRow(world, 2);
    }
    return;
  }
  if (MouseLook()) {
    FreeLookTurn(g_view_frame, dt);
  } else {
    AccumulateLookDeltas();
    QuatToMatrix3(g_ship_frame, node->m_orient);
    if (!GetWorldReferenceFrame(g_view_frame)) {
      g_view_frame = g_ship_frame;
      g_view_forward = MatrixRow(ship->GetRotationMatrix(), 2);
    }
  }
  UpdateShake(*ship, dt);
  // The shake is handed over apart from the position, which stays at the node's own point.
  TheViewCamera.shakeOffset = g_shake_vector * g_shake_fade;
  PlaceCamera(node->m_pos, g_view_frame);
  ShowObjectModel(ship, false);
}

void UpdateChaseCamera(float dt, bool aim) {
  ShipPose pose;
  if (!ChasePose(pose, dt)) return;
  const Matrix3& m = pose.rotation;
  // The offset moves by the velocity found last frame, and the new velocity is then 2.5 times the
  // remaining gap. At dt 0.02 a step covers 5% of that gap, so the camera trails smoothly.
  g_chase_offset = g_chase_offset + g_chase_offset_velocity * dt;
  const float r = 2 * ChaseRadius(pose.ship);
  // The last term pushes the camera against the ship's motion. With r = 60 the resting point is 60
  // behind and 20 above; flying forward at 100 adds 100 * 0.12 = 12, so 72 behind.
  const Float3 target = MatrixRow(m, 2) * -r + MatrixRow(m, 1) * (r / 3) - pose.ship->velocity * (0.02f * 0.1f * r);
  g_chase_offset_velocity = (target - g_chase_offset) * 2.5f;
  Float3 look;
  if (aim) {
    // Both points are relative to the ship, so their difference runs from the camera to the aim
    // point. Without a radar HUD the camera looks at the ship's centre.
    look = (g_radar_hud ? g_radar_hud->m_aimOffset : Float3{}) - g_chase_offset;
  } else {
    // The point looked at is as high above the ship as the resting camera, so a settled view runs
    // parallel to the ship's forward row.
    look = MatrixRow(m, 1) * (r / 3) - g_chase_offset;
  }
  PlaceCamera(pose.position + g_chase_offset, LookFrame(Normalised(look), MatrixRow(m, 1)));
}

void UpdateOrbitCamera(float dt) {
  ShipPose pose;
  if (!ChasePose(pose, dt)) return;
  const Float3 n = pose.position;
  // Here the offset holds the camera point itself.
  const Float3 c = n + Turned(Normalised(g_chase_offset - n) * kOrbitDistance, g_view_up, dt);
  g_chase_offset = c;
  const Matrix3 frame = LookFrame(Normalised(n - c), g_view_up);
  // The up row is kept as the axis of the next frame's turn, so it stays square to the view.
  g_view_up = MatrixRow(frame, 1);
  PlaceCamera(c, frame);
}

void UpdateFreeFlyCamera() {
  float yaw, pitch, thrust;
  if (MouseLook()) {
    yaw = In(kLookX) / -200.0f;
    pitch = In(kLookY) / -200.0f;
    thrust = (In(kAccelerate) - In(kDecelerate)) / 2000.0f;
  } else {
    thrust = (In(kAccelerate) - In(kDecelerate)) * 0.0005f;
    yaw = (In(kTurnLeft) - In(kTurnRight)) * 0.0005f;
    pitch = (In(kTurnUp) - In(kTurnDown)) * 0.0005f;
  }
  Float3 point;
  ArcballPoint(point, yaw * 0.02f, pitch * -0.02f);
  Quat turn;
  QuatArc(turn, Float3{0, 0, 0.95f}, point);
  NormalizeQuaternion(turn);
  turn.Multiply(g_free_fly_orientation);
  // Each frame's result feeds the next, so without this rounding errors would build up in the
  // stored orientation.
  NormalizeQuaternion(turn);
  g_free_fly_orientation = turn;

  const float lateral = (In(kStrafeRight) - In(kStrafeLeft)) / 2000.0f;
  const float vertical = (In(kStrafeUp) - In(kStrafeDown)) / 2000.0f;
  Matrix3 r;
  QuatToMatrix3(r, g_free_fly_orientation);
  TheViewCamera.orientation = r;
  // The rows come from the orientation just turned, so movement follows the new heading. Steps are
  // per call, not per second: a strafe input of 1000 moves the camera by 0.5.
  TheViewCamera.position =
      TheViewCamera.position + MatrixRow(r, 1) * vertical + MatrixRow(r, 0) * lateral + MatrixRow(r, 2) * thrust;
  TheViewCamera.listenerPosition = TheViewCamera.position;
}

void UpdateMountCamera(float dt) {
  Object* anchor = g_camera_anchor;
  if (!anchor || !anchor->IsValid()) return;
  Float3 p;
  Matrix3 m = Matrix3::Identity();
  if (GK3DObject* node = SceneNodeOf(anchor)) {
    Quat world;
    node->GetWorldTransform(&p, &world);
    Matrix3 anchorFrame;
    QuatToMatrix3(anchorFrame, world);
    p = p + FromFrame(anchorFrame, g_mount_offset);
    Quat mount = g_mount_orientation;
    mount.Multiply(world);
    QuatToMatrix3(m, mount);
    // The eye sits 1.5 in front of the mount point, along the mount's own forward row.
    p = p + MatrixRow(m, 2) * 1.5f;
  }

  const bool mouseLook = MouseLook();
  // Dividing by h equals multiplying by -dt/500: an input of 500 at dt 0.02 changes the aim by
  // -0.02, or 1 in a second. A dt of zero makes h infinite, and finite inputs then add nothing.
  const float h = -500.0f / dt;
  float& aimX = g_view_forward.x;
  float& aimY = g_view_forward.y;
  g_view_forward.z = 0;
  if (mouseLook) {
    aimX += ((In(kTurnLeft) - In(kTurnRight)) + In(kTurn)) / h;
    aimY += ((In(kTurnUp) - In(kTurnDown)) + In(kPitch)) / h;
    aimX += In(kLookX) / 4000.0f;
    aimY += In(kLookY) / 4000.0f;
  } else {
    aimX += ((In(kTurnLeft) - In(kTurnRight)) + In(kHeadFlightTurn) + In(kTurn)) / h;
    aimY += ((In(kTurnUp) - In(kTurnDown)) + In(kHeadFlightPitch) + In(kPitch)) / h;
    const int32_t press = GetInputValue(kLookPress);
    // Letting go of the look press recentres the aim. It happens before the look axes are added,
    // so this frame's look movement still counts.
    if (g_prev_look_press != 0 && press == 0) aimX = aimY = 0;
    g_prev_look_press = press;
    aimX += In(kLookX) * 0.00025f;
    aimY += In(kLookY) * 0.00025f;
  }
  // A non-finite aim would stick in every later frame: recentre it.
  if (!std::isfinite(aimX) || !std::isfinite(aimY)) aimX = aimY = 0;
  // The aim is held inside the unit circle, (3, 4) becoming (0.6, 0.8), and stored that way, so
  // pushing past the edge builds up nothing to undo. The finite test has to come first, because a
  // NaN length would pass the comparison below.
  const float length = std::sqrt(aimX * aimX + aimY * aimY);
  if (length > 1) {
    aimX /= length;
    aimY /= length;
  }

  // The direction is built in the mount's own frame, yaw before pitch, and a full aim of 1 turns
  // by 1.3. FromFrame then takes it into world space.
  const Float3 d = Normalised(
      Turned(Turned(Float3{0, 0, 1}, Float3{0, 1, 0}, aimX * kMountReach), Float3{1, 0, 0}, aimY * kMountReach));
  const Matrix3 frame = LookFrame(FromFrame(m, d), MatrixRow(m, 1));
  if (mouseLook) {
    g_view_frame = frame;
    FreeLookRoll(g_view_frame, dt);
    TheViewCamera.orientation = g_view_frame;
  } else {
    g_ship_frame = frame;
    TheViewCamera.orientation = frame;
  }
  TheViewCamera.position = TheViewCamera.listenerPosition = p;
}
