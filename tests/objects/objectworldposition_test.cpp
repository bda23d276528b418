// Where a world object is, through its scene node and the node's ancestors.
#include <gtest/gtest.h>

#include <cmath>

#include "gk/scene/gk3dobject.h"
#include "gk/sound/gk3dsoundobject.h"
#include "objects/object.h"

namespace {

// An object whose scene node is given (its command 57).
class NodeObject : public Object {
 public:
  explicit NodeObject(GK3DObject* node) : m_node(node) {}
  bool Do(int command, void* data) override {
    if (command != 57) return Object::Do(command, data);
    *static_cast<GK3DObject**>(data) = m_node;
    return true;
  }
  GK3DObject* m_node;
};

// How the program asks an object for its scene node (registered at start-up).
GK3DObject* SceneNode(Object* object) {
  GK3DObject* node = nullptr;
  return object->Do(57, &node) ? node : nullptr;
}

TEST(ObjectWorldPosition, CarriesTheNodeThroughEachAncestor) {
  SetObjectSceneNode(&SceneNode);
  EXPECT_EQ(ObjectWorldPosition(nullptr).x, 0.0f);
  NodeObject without(nullptr);
  const Float3 none = ObjectWorldPosition(&without);
  EXPECT_EQ(none.x, 0.0f);
  EXPECT_EQ(none.y, 0.0f);
  EXPECT_EQ(none.z, 0.0f);

  // root: scaled by 2 (its flag set), a quarter turn about y, at (100, 0, 0);
  // middle: scale 3 without the flag, at (0, 10, 0); the node at (1, 0, 0).
  auto* root = new GK3DObject;
  root->m_scale = {2, 2, 2};
  root->m_flags |= GK3DObject::kScaled;
  const float h = std::sqrt(0.5f);
  root->m_orient = Quat{0, h, 0, h};
  root->m_pos = {100, 0, 0};
  auto* middle = new GK3DObject;
  middle->m_scale = {3, 3, 3};
  middle->m_pos = {0, 10, 0};
  auto* node = new GK3DObject;
  node->m_pos = {1, 0, 0};
  node->m_scale = {5, 5, 5};
  node->m_flags |= GK3DObject::kScaled;  // its own scale is not applied
  root->AddChild(middle);
  middle->AddChild(node);

  // (1, 0, 0) + (0, 10, 0) = (1, 10, 0); scaled (2, 20, 0); a quarter turn
  // about y takes x to -z: (0, 20, -2); then + (100, 0, 0).
  NodeObject object(node);
  const Float3 p = ObjectWorldPosition(&object);
  EXPECT_NEAR(p.x, 100.0f, 1e-4);
  EXPECT_NEAR(p.y, 20.0f, 1e-4);
  EXPECT_NEAR(p.z, -2.0f, 1e-4);
  // With no query registered the object's place is not known.
  SetObjectSceneNode(nullptr);
  EXPECT_EQ(ObjectWorldPosition(&object).x, 0.0f);
  delete root;
}

}  // namespace
