#include "client/camera/camerastate.h"

#include <cstdint>

#include "client/camera/controlledship.h"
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

void ShowObjectModel(Object* object, bool shown) {
  if (object) object->Do(1, reinterpret_cast<void*>(static_cast<intptr_t>(shown ? 1 : 0)));
}

Matrix3 LookFrame(const Float3& direction, const Float3& up) {
  Float3 right = Cross(up, direction);
  NormalizeVector3(right);
  Float3 newUp = Cross(direction, right);
  NormalizeVector3(newUp);
  return Matrix3{{{right.x, right.y, right.z}, {newUp.x, newUp.y, newUp.z}, {direction.x, direction.y, direction.z}}};
}
