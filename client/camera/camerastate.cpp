/*
 * Finds the ship and its scene node for the camera modes, sizes the chase distance and builds look
 * frames. The helpers that take an object accept null.
 */
#include "client/camera/camerastate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "client/camera/controlledship.h"
#include "gk/scene/gk3dobject.h"
#include "objects/object.h"

Object* CameraShip() {
  Object* ship = ControlledShipObject();
  return ship && ship->IsValid() ? ship : nullptr;
}

GK3DObject* SceneNodeOf(Object* object) {
  GK3DObject* node = nullptr;
  if (object && !object->Do(57, &node)) return nullptr;
  return node;
}

float ChaseRadius(Object* ship) {
  if (!ship) return kMinChaseRadius;
  if (ship->radius > 0.0f && std::isfinite(ship->radius)) return ship->radius;
  if (const GK3DObject* node = SceneNodeOf(ship)) {
    // The largest absolute axis scale keeps the bound positive for mirrored nodes: scale (1, -3,
    // 2) with radius 4 gives 12.
    const float scale = std::max({std::fabs(node->m_scale.x), std::fabs(node->m_scale.y), std::fabs(node->m_scale.z)});
    const float bound = node->m_radius * scale;
    if (bound > 0.0f && std::isfinite(bound)) return bound;
  }
  return kMinChaseRadius;
}

void ShowObjectModel(Object* object, bool shown) {
  if (object) object->Do(1, reinterpret_cast<void*>(static_cast<intptr_t>(shown ? 1 : 0)));
}

Matrix3 LookFrame(const Float3& direction, const Float3& up) {
  Float3 right = Cross(up, direction);
  NormalizeVector3(right);
  Float3 newUp = Cross(direction, right);
  NormalizeVector3(newUp);
  // direction goes in unchanged, so the caller must pass a unit vector, and one not parallel to
  // up, or right has no direction.
  return Matrix3{{{right.x, right.y, right.z}, {newUp.x, newUp.y, newUp.z}, {direction.x, direction.y, direction.z}}};
}
