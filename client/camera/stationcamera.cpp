/*
 * Places a camera around an object, a station or a bare point, and writes its pose to
 * TheViewCamera on each update. SetupStationCamera swaps the anchor first, because the anchor
 * decides how the eye is computed and in which frame it is stored. UpdateStationCamera copies the
 * stored pose when there is no anchor, and otherwise carries the eye along with the anchor's scene
 * node.
 */
#include "client/camera/stationcamera.h"

#include <algorithm>
#include <cmath>

#include "client/camera/camerastate.h"
#include "client/camera/framerows.h"
#include "client/camera/worldframe.h"
#include "gk/random.h"
#include "gk/scene/gk3dobject.h"
#include "objects/object.h"

namespace {

constexpr float kDefaultDistance = 500.0f;
constexpr float kOverheadHeight = 200.0f;

// A uniform fraction in [0, 1) from the program's generator.
float RandomFraction() { return static_cast<float>(RandomU32() / 4294967296.0); }

// A random level-ish direction: y at most 0.3 before normalising.
Float3 RandomViewDirection() {
  const float u1 = RandomFraction();
  const float u2 = RandomFraction();
  const float u3 = RandomFraction();
  return Normalised({2 * u1 - 1, 0.3f * (2 * u3 - 1), 2 * u2 - 1});
}

}  // namespace

void ReplaceCameraAnchor(Object* next, bool showOld) {
  // Taken first: the new anchor may be the old one.
  if (next) next->AddRef();
  if (Object* old = g_camera_anchor) {
    if (showOld) ShowObjectModel(old, true);
    old->Release();
  }
  g_camera_anchor = next;
}

void SetupStationCamera(const Float3& position, uint16_t owner, uint16_t serial, bool overhead, const Float3* direction,
                        bool fixed) {
  ReplaceCameraAnchor(g_object_engine ? g_object_engine->GetObjectByID(MakeObjectKey(owner, serial)) : nullptr, true);

  float distance = kDefaultDistance;
  Float3 d;
  if (direction) {
    d = *direction;
    // The length must be read before the next line scales the vector to 1.
    distance = std::sqrt(LengthSquared(d));
    NormalizeVector3(d);
    if (fixed) {
      g_station_eye = position;
      g_station_frame = Matrix3::Identity();
      return;
    }
  } else {
    d = RandomViewDirection();
  }

  Float3 target;
  Float3 up;
  if (Object* anchor = g_camera_anchor) {
    // Everything from here on is in the anchor's frame.
    distance = std::max(distance, anchor->radius);
    up = MatrixRow(anchor->GetRotationMatrix(), 1);
  } else if (Object* station = FindSmallStation()) {
    const Matrix3& r = station->GetRotationMatrix();
    up = MatrixRow(r, 1);
    // From overhead the distance is 0, so the eye sits on the target itself and d only sets the
    // viewing direction. Otherwise d is read along the station's axes, and its forward part is
    // forced negative: 0.8 and -0.8 both give -0.8.
    if (overhead) {
      target = station->position + up * kOverheadHeight;
      d = MatrixRow(r, 2);
      distance = 0;
    } else {
      // From behind the station's forward axis.
      d = MatrixRow(r, 0) * d.x + MatrixRow(r, 1) * d.y - MatrixRow(r, 2) * std::fabs(d.z);
      target = station->position;
    }
  } else {
    target = position;
    // With nothing to take an up axis from, the last stored frame supplies it.
    up = MatrixRow(g_station_frame, 1);
  }
  g_station_target = target;
  g_station_eye = target + d * distance;
  g_station_frame = LookFrame(-d, up);
}

void UpdateStationCamera() {
  Object* anchor = g_camera_anchor;
  if (!anchor) {
    TheViewCamera.orientation = g_station_frame;
    TheViewCamera.position = TheViewCamera.listenerPosition = g_station_eye;
    return;
  }
  GK3DObject* node = SceneNodeOf(anchor);
  // Without a scene node the view camera keeps its last pose.
  if (!node) return;
  Float3 w;
  Quat q;
  node->GetWorldTransform(&w, &q);
  Matrix3 m;
  QuatToMatrix3(m, q);
  // Turns the stored eye from the node's axes into world axes; an eye of (0, 0, 500) lies 500
  // along the node's forward row.
  const Float3 e =
      MatrixRow(m, 0) * g_station_eye.x + MatrixRow(m, 1) * g_station_eye.y + MatrixRow(m, 2) * g_station_eye.z;
  TheViewCamera.position = TheViewCamera.listenerPosition = w + e;
  // Rides with the object and always looks at its origin.
  TheViewCamera.orientation = LookFrame(-Normalised(e), MatrixRow(m, 1));
}
