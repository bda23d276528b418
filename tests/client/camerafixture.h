#pragma once
// Fixtures of the camera tests: the flight fixture's controlled ship with a
// scene node of its own, plain world objects that answer the show, scene
// node and radar blip commands, a supervisor for the listener, and every
// camera, station and cockpit global back at its start value afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "client/camera/camera.h"
#include "client/camera/cockpit.h"
#include "client/camera/stationcamera.h"
#include "client/camera/worldframe.h"
#include "gk/gkgeometry.h"
#include "gk/scene/background.h"
#include "gk/scene/gafman.h"
#include "gk/scene/gkmeshobject.h"
#include "iuplua5/radarhud.h"
#include "objects/stdship.h"
#include "tests/client/flightfixture.h"

namespace cameratest {

inline Float3 RowOf(const Matrix3& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

inline void ExpectNear(const Float3& got, const Float3& want, const char* what = "") {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

inline void ExpectNear(const Matrix3& got, const Matrix3& want, const char* what = "") {
  for (int r = 0; r < 3; ++r) ExpectNear(RowOf(got, r), RowOf(want, r), what);
}

inline float Length(const Float3& v) { return std::sqrt(LengthSquared(v)); }

inline Float3 Unit(Float3 v) { return NormalizeVector3(v); }

// The rotation of angle radians about a unit axis, as a quaternion.
inline Quat AxisAngle(const Float3& axis, float angle) {
  const float s = std::sin(angle / 2);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
}

inline Matrix3 MatrixOf(const Quat& q) {
  Matrix3 m;
  QuatToMatrix3(m, q);
  return m;
}

// A world object that answers the commands the camera uses: show (1),
// scene node (57) and radar blip (84).
class FakeBody : public Object {
 public:
  bool Do(int command, void* data) override {
    switch (command) {
      case 1:
        shows.push_back(data != nullptr);
        return true;
      case 57:
        if (!data) return false;
        *static_cast<GK3DObject**>(data) = node.get();
        return true;
      case 84:
        if (!data) return false;
        *static_cast<int32_t*>(data) = blip;
        return blip != -1;
      default:
        return false;
    }
  }
  std::unique_ptr<GK3DObject> node;
  int32_t blip = -1;
  std::vector<bool> shows;
};

class CameraTest : public flighttest::FlightTest {
 protected:
  static constexpr uint16_t kRemote = 9;

  CameraTest() { g_supervisor = &supervisor; }
  ~CameraTest() override {
    // The bodies' scene nodes go with them; the anchor first.
    ReplaceCameraAnchor(nullptr, false);
    for (ObjectKey key : bodyKeys) engine.RemoveObject(key, false);
    FreeCockpitModel();
    FreeAllMeshes();
    g_camera_mode = kCameraFreeFly;
    g_ship_frame = Matrix3::Identity();
    g_view_forward = g_view_up = g_chase_offset = g_chase_offset_velocity = {};
    g_free_fly_orientation = Quat{};
    g_prev_look_press = 0;
    g_shake_timer = 0;
    g_shake_vector = {};
    g_shake_fade = 1;
    g_mount_offset = {};
    g_mount_orientation = Quat{};
    g_world_frame = g_station_frame = Matrix3::Identity();
    g_world_frame_changed = 0;
    g_recompute_world_frame = 0;
    g_keep_world_frame = 0;
    g_station_eye = g_station_target = {};
    g_cockpit_enabled = 0;
    g_background = nullptr;
    g_cvars.flightCameraMode = 0;
    g_cvars.fov = 75.0f;
    FocusTarget = nullptr;
    // The ships' scene nodes leave the supervisor's lists while it is
    // still published.
    ReleaseControlledShip();
    engine.Clear();
    items.clear();
    g_supervisor = nullptr;
  }

  // The controlled ship (radius 10) with a scene node at position, turned
  // by orientation.
  StdShip* ShipAt(const Float3& position, const Quat& orientation = Quat{}) {
    Control(FlyShip(40));
    ship->radius = 10;
    ship->orientation = orientation;
    ship->rotationValid = 0;
    if (!ship->mesh) ship->mesh = new GKMeshObject();
    ship->mesh->m_pos = position;
    ship->mesh->m_orient = orientation;
    return ship;
  }
  GKMeshObject& ShipNode() { return *ship->mesh; }

  // A remote object in the world, with a scene node unless told otherwise.
  FakeBody* Body(uint16_t serial, const Float3& position, const Quat& orientation, float radius, bool withNode = true) {
    auto* body = new FakeBody;
    body->id = MakeObjectKey(kRemote, serial);
    body->position = position;
    body->orientation = orientation;
    body->radius = radius;
    body->inOctree = 0;
    if (withNode) {
      body->node = std::make_unique<GK3DObject>();
      body->node->m_pos = position;
      body->node->m_orient = orientation;
    }
    engine.AddObject(body, false);
    bodyKeys.push_back(body->id);
    return body;
  }

  // A body that becomes the camera anchor.
  FakeBody* Anchor(const Float3& at, const Quat& orientation, float radius = 20) {
    FakeBody* body = Body(3, at, orientation, radius);
    ReplaceCameraAnchor(body, false);
    return body;
  }

  std::vector<ObjectKey> bodyKeys;
};

}  // namespace cameratest
